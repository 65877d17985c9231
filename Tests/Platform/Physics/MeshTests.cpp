// Cooking, the cooked-data reader, and triangle meshes, hulls and height fields in scenes and queries.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include <LinearMath/btConvexHullComputer.h>

#include "Tests/Platform/Physics/KitTestSupport.h"

namespace
{
// A closed unit cube (±0.5) with outward winding, in 16-bit indices.
const PxVec3 kCubePoints[8] = {{-0.5f, -0.5f, -0.5f}, {0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, -0.5f}, {-0.5f, 0.5f, -0.5f},
                               {-0.5f, -0.5f, 0.5f},  {0.5f, -0.5f, 0.5f},  {0.5f, 0.5f, 0.5f},  {-0.5f, 0.5f, 0.5f}};
// Two triangles for each face. The first, 0 2 1, spans edges (1, 1, 0) and (1, 0, 0), whose cross
// product is (0, 0, -1): out of the z = -0.5 face.
const PxU16 kCubeTriangles[36] = {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4,
                                  3, 7, 6, 3, 6, 2, 0, 4, 7, 0, 7, 3, 1, 2, 6, 1, 6, 5};

// A 10 × 10 floor of two triangles facing up.
const PxVec3 kFloorPoints[4] = {{-5, 0, -5}, {5, 0, -5}, {5, 0, 5}, {-5, 0, 5}};
// The order 0 2 1 makes the normal point to +y. Swapping the last two corners would turn the floor
// over, and bodies and rays coming from above depend on its front side.
const PxU16 kFloorTriangles[6] = {0, 2, 1, 0, 3, 2};

// The descriptor only borrows the two arrays, so they must stay alive until the cooking call that
// reads it has returned.
PxTriangleMeshDesc TriangleDesc(const PxVec3* points, PxU32 pointCount, const PxU16* indices, PxU32 triangleCount)
{
    PxTriangleMeshDesc desc;
    desc.points.data = points;
    desc.points.stride = sizeof(PxVec3);
    desc.points.count = pointCount;
    desc.triangles.data = indices;
    // Three 2-byte indices a triangle. The stride has to agree with the 16-bit flag below, or the
    // indices would be read from the wrong places.
    desc.triangles.stride = 6;
    desc.triangles.count = triangleCount;
    desc.flags = PxMeshFlag::e16_BIT_INDICES;
    return desc;
}

// Gives points alone and leaves the faces to the cooking, which eCOMPUTE_CONVEX asks for. The
// vector is borrowed, so it must outlive the descriptor's use.
PxConvexMeshDesc ConvexDesc(const std::vector<PxVec3>& points)
{
    PxConvexMeshDesc desc;
    desc.points.data = points.data();
    desc.points.stride = sizeof(PxVec3);
    desc.points.count = PxU32(points.size());
    desc.flags = PxConvexFlag::eCOMPUTE_CONVEX;
    return desc;
}

// Adds cooking to the kit fixture. Its mesh helpers go the whole way from descriptor to cooked
// bytes to mesh object, so a test that uses them exercises the cooker and the reader together.
class MeshTest : public KitTest
{
protected:
    void SetUp() override
    {
        KitTest::SetUp();
        // The base set-up has to come first, because both the foundation and the tolerances scale
        // come from it.
        cooking = PxCreateCooking(PX_PHYSICS_VERSION, *foundation, PxCookingParams(physics->getTolerancesScale()));
    }
    void TearDown() override
    {
        // Released before the base tear-down, the reverse of SetUp, because it was created from
        // the base fixture's foundation.
        cooking->release();
        KitTest::TearDown();
    }
    // Null means that either the cooking or the reader refused the data. A mesh that is returned
    // belongs to the caller, who must release it.
    PxTriangleMesh* TriangleMesh(const PxTriangleMeshDesc& desc)
    {
        BytesOut out;
        if (!cooking->cookTriangleMesh(desc, out))
            return nullptr;
        // The input stream reads the bytes held by the local output stream, so the mesh has to be
        // created before this function returns.
        BytesIn in(out.bytes.data(), out.bytes.size());
        return physics->createTriangleMesh(in);
    }
    // The hull counterpart of TriangleMesh, with the same null result and the same ownership. The
    // points may include some that do not end up on the hull.
    PxConvexMesh* ConvexMesh(const std::vector<PxVec3>& points)
    {
        BytesOut out;
        if (!cooking->cookConvexMesh(ConvexDesc(points), out))
            return nullptr;
        BytesIn in(out.bytes.data(), out.bytes.size());
        return physics->createConvexMesh(in);
    }
    // Cooks afresh and returns a copy, so a test can cut or overwrite the bytes freely. The check
    // is an EXPECT because a fatal ASSERT cannot be used in a function that returns a value.
    std::vector<unsigned char> CookedCube()
    {
        BytesOut out;
        EXPECT_TRUE(cooking->cookTriangleMesh(TriangleDesc(kCubePoints, 8, kCubeTriangles, 12), out));
        return out.bytes;
    }
    PxCooking* cooking = nullptr;
};

TEST_F(MeshTest, TriangleCookingDropsDegenerateTrianglesAndRemapsTheRest)
{
    // The middle triangle, 1 1 3, uses vertex 1 twice and has no area. Triangles 0 and 2 survive,
    // so the remap table must read 0, 2.
    const PxU16 indices[9] = {0, 1, 2, 1, 1, 3, 0, 2, 3};
    PxTriangleMesh* mesh = TriangleMesh(TriangleDesc(kFloorPoints, 4, indices, 3));
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->getNbVertices(), 4u);
    ASSERT_EQ(mesh->getNbTriangles(), 2u);
    // The indices come back untyped. The cast relies on a mesh this small being stored with 16-bit
    // indices.
    const PxU16* t = static_cast<const PxU16*>(mesh->getTriangles());
    EXPECT_EQ(std::vector<PxU16>(t, t + 6), (std::vector<PxU16>{0, 1, 2, 0, 2, 3}));
    EXPECT_EQ(mesh->getTrianglesRemap()[0], 0u);
    EXPECT_EQ(mesh->getTrianglesRemap()[1], 2u);
    mesh->release();
}

TEST_F(MeshTest, FlipNormalsSwapsTheWinding)
{
    PxTriangleMeshDesc desc = TriangleDesc(kFloorPoints, 4, kFloorTriangles, 2);
    // Flipping exchanges the last two corners of each triangle: 0 2 1 becomes 0 1 2, and 0 3 2
    // becomes 0 2 3.
    desc.flags |= PxMeshFlag::eFLIPNORMALS;
    PxTriangleMesh* mesh = TriangleMesh(desc);
    ASSERT_NE(mesh, nullptr);
    const PxU16* t = static_cast<const PxU16*>(mesh->getTriangles());
    EXPECT_EQ(std::vector<PxU16>(t, t + 6), (std::vector<PxU16>{0, 1, 2, 0, 2, 3}));
    mesh->release();
}

TEST_F(MeshTest, InvalidDescriptorsAreRefused)
{
    // Four points allow indices 0 to 3, so 4 is the smallest one out of range.
    const PxU16 outside[3] = {0, 1, 4};
    // A degenerate triangle is normally just dropped. Here it is the only one, so nothing would be
    // left, and the cooking must fail instead of writing an empty mesh.
    const PxU16 degenerate[3] = {0, 0, 1};
    const PxVec3 notFinite[3] = {{0, 0, 0}, {1, 0, 0}, {0, NAN, 0}};
    const PxU16 triangle[3] = {0, 1, 2};
    BytesOut out;
    EXPECT_FALSE(cooking->cookTriangleMesh(TriangleDesc(kFloorPoints, 4, outside, 1), out));
    EXPECT_FALSE(cooking->cookTriangleMesh(TriangleDesc(kFloorPoints, 4, degenerate, 1), out));
    EXPECT_FALSE(cooking->cookTriangleMesh(TriangleDesc(notFinite, 3, triangle, 1), out));
    EXPECT_FALSE(cooking->cookTriangleMesh(TriangleDesc(kFloorPoints, 4, nullptr, 1), out));
    // All five points lie in the plane y = 0, so they enclose no volume and cannot form a hull.
    std::vector<PxVec3> flat = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}, {0.5f, 0, 0.5f}};
    EXPECT_FALSE(cooking->cookConvexMesh(ConvexDesc(flat), out));
    // The same stream went through all the refused calls, so its being empty shows that none of
    // them left partial output behind.
    EXPECT_TRUE(out.bytes.empty());
    EXPECT_TRUE(Reported(PxErrorCode::eINVALID_PARAMETER, "cookConvexMesh"));
}

TEST_F(MeshTest, TheReaderRefusesEveryTruncation)
{
    std::vector<unsigned char> bytes = CookedCube();
    // Tries each length from 0 to one byte short of the whole, so a cut inside the header, the
    // vertices or the triangles is covered.
    for (size_t size = 0; size < bytes.size(); ++size)
    {
        // Cleared in each round, so the single report expected below belongs to this length and
        // not to an earlier one.
        errors.reports.clear();
        BytesIn in(bytes.data(), size);
        EXPECT_EQ(physics->createTriangleMesh(in), nullptr) << size;
        ASSERT_EQ(errors.reports.size(), 1u) << size;
        EXPECT_EQ(errors.reports[0].code, PxErrorCode::eINVALID_PARAMETER);
    }
    // The uncut bytes must load, which shows that the refusals above came from the missing bytes
    // and not from bad data.
    BytesIn whole(bytes.data(), bytes.size());
    PxTriangleMesh* mesh = physics->createTriangleMesh(whole);
    ASSERT_NE(mesh, nullptr);
    mesh->release();
}

TEST_F(MeshTest, TheReaderChecksHeaderCountsAndIndices)
{
    // Header words: magic, version, kind, vertex count, triangle count, reserved; then the vertices
    // and the triangles.
    struct Damage
    {
        const char* what;
        size_t offset;
        PxU32 value;
    };
    // Six 4-byte header words make 24 bytes and eight vertices of 12 bytes make 96, so the first
    // index starts at byte 120.
    const size_t firstIndex = 24 + 8 * sizeof(PxVec3);
    // Each row overwrites one 4-byte word. Nine vertices is a plausible count that no longer fits
    // the data behind it, 0x7FFFFFFF triangles would overflow a 32-bit byte size, index 8 is one
    // past the cube's last vertex, and 0x7F800000 is the bit pattern of float infinity.
    const Damage cases[] = {{"magic", 0, 0x12345678},
                            {"version", 4, 2},
                            {"kind", 8, 2},
                            {"no vertices", 12, 0},
                            {"too many vertices", 12, 70000},
                            {"more vertices", 12, 9},
                            {"no triangles", 16, 0},
                            {"huge triangle count", 16, 0x7FFFFFFF},
                            {"reserved", 20, 1},
                            {"index past vertices", firstIndex, 0x00000008},
                            {"vertex not finite", 24, 0x7F800000}};
    for (const Damage& damage : cases)
    {
        // A fresh copy for each case, so exactly one word is wrong at a time and a refusal can be
        // put down to it.
        std::vector<unsigned char> bytes = CookedCube();
        std::memcpy(&bytes[damage.offset], &damage.value, 4);
        errors.reports.clear();
        BytesIn in(bytes.data(), bytes.size());
        EXPECT_EQ(physics->createTriangleMesh(in), nullptr) << damage.what;
        EXPECT_TRUE(Reported(PxErrorCode::eINVALID_PARAMETER, "createTriangleMesh")) << damage.what;
    }
    // Triangle data is not convex data.
    std::vector<unsigned char> bytes = CookedCube();
    // These bytes are undamaged, so only the kind of data can make the convex reader turn them
    // down.
    BytesIn in(bytes.data(), bytes.size());
    EXPECT_EQ(physics->createConvexMesh(in), nullptr);
}

TEST_F(MeshTest, HullDropsInnerPointsAndKeepsAtMost256Vertices)
{
    std::vector<PxVec3> cube(kCubePoints, kCubePoints + 8);
    // This point lies well inside the cube, so the hull must still have the eight corners only.
    cube.push_back(PxVec3(0.1f, 0.2f, 0.0f));
    PxConvexMesh* box = ConvexMesh(cube);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->getNbVertices(), 8u);
    PxReal mass, inertia[9];
    PxVec3 centre;
    box->getMassInformation(mass, inertia, centre);
    EXPECT_NEAR(mass, 1.0f, 1e-5f);
    // The unit cube at density 1 has mass 1 and a moment of (1 + 1) / 12 = 1/6 about each axis.
    // Symmetry makes the off-diagonal terms zero.
    EXPECT_NEAR(inertia[0], 1.0f / 6.0f, 1e-5f);
    EXPECT_NEAR(inertia[1], 0.0f, 1e-5f);
    EXPECT_NEAR(centre.magnitude(), 0.0f, 1e-5f);
    box->release();

    std::vector<PxVec3> sphere;
    for (int i = 0; i < 3000; ++i)
    {
        // Equal steps in y cover equal areas of a sphere, and turning by the golden angle spreads
        // the points around it. All of them lie on the unit sphere, far more than the 256 vertices
        // allowed.
        double y = 1.0 - 2.0 * (i + 0.5) / 3000, r = std::sqrt(1.0 - y * y), phi = i * 2.399963;
        sphere.push_back(PxVec3(PxReal(r * std::cos(phi)), PxReal(y), PxReal(r * std::sin(phi))));
    }
    PxConvexMesh* ball = ConvexMesh(sphere);
    ASSERT_NE(ball, nullptr);
    EXPECT_LE(ball->getNbVertices(), 256u);
    // Fewer than 256 is acceptable, since two directions may pick the same vertex, but a much
    // coarser hull is not.
    EXPECT_GE(ball->getNbVertices(), 200u);
    // Euler's formula for a closed surface made of triangles: 256 vertices, for example, give 508
    // triangles. A hole or a stray vertex would break the equality.
    EXPECT_EQ(ball->getNbTriangles(), 2 * ball->getNbVertices() - 4);
    ball->getMassInformation(mass, inertia, centre);
    // The exact ball has a volume of about 4.19. A hull with its corners on the sphere lies inside
    // it and comes out slightly smaller, hence the wide tolerance.
    EXPECT_NEAR(mass, 4.0f / 3.0f * 3.14159265f, 0.15f);
    ball->release();
}

// A hull of more than 256 vertices keeps those furthest along 256 directions spread over the sphere
// (a golden-angle spiral), found here by scanning every vertex of the full hull.
TEST_F(MeshTest, ACutHullKeepsTheVerticesFurthestAlongSpreadDirections)
{
    std::vector<PxVec3> cloud;
    // A fixed seed repeats the same sequence in each run, so a failure can be reproduced.
    uint32_t seed = 7;
    auto next = [&seed]
    {
        seed = seed * 1664525u + 1013904223u;
        // The upper 24 bits divided by 2^24 give a value from 0 up to but not including 1, which
        // is then stretched to the range -1 to 1.
        return PxReal(seed >> 8) / PxReal(1 << 24) * 2.0f - 1.0f;
    };
    while (cloud.size() < 4000)
    {
        PxVec3 p(next(), next(), next());
        // Keeping only points inside the unit ball avoids crowding towards the corners of the
        // cube, and the lower limit avoids dividing by a tiny length. The point is then pushed out
        // to the unit sphere and stretched to an ellipsoid with half-axes 2, 1 and 0.5.
        if (p.magnitudeSquared() > 0.01f && p.magnitudeSquared() <= 1.0f)
            cloud.push_back(PxVec3(2.0f * p.x, p.y, 0.5f * p.z) * (1.0f / p.magnitude()));
    }
    btConvexHullComputer full;
    // The two zeros turn off shrinking, so this is the plain hull of the cloud.
    full.compute(&cloud[0].x, sizeof(PxVec3), int(cloud.size()), 0, 0);
    // With 256 vertices or fewer nothing would be cut, and the comparison below would prove
    // nothing.
    ASSERT_GT(full.vertices.size(), 256);
    std::vector<PxVec3> expected;
    for (int k = 0; k < 256; ++k)
    {
        // These directions must be the ones the cooking uses, or other vertices would win. The
        // lower bound of 0 keeps rounding from putting a negative number under the root.
        double y = 1.0 - 2.0 * (k + 0.5) / 256, r = std::sqrt(std::max(0.0, 1.0 - y * y)), phi = k * 2.399963229728653;
        const btVector3 d(float(r * std::cos(phi)), float(y), float(r * std::sin(phi)));
        int best = 0;
        // The comparison is strict, so the earlier vertex wins a tie.
        for (int i = 1; i < full.vertices.size(); ++i)
            best = full.vertices[i].dot(d) > full.vertices[best].dot(d) ? i : best;
        const PxVec3 v(full.vertices[best].x(), full.vertices[best].y(), full.vertices[best].z());
        // Several directions can choose the same vertex, so it is listed once and the list may end
        // up shorter than 256. Exact comparison works because equal entries are copies of one hull
        // vertex.
        if (std::find(expected.begin(), expected.end(), v) == expected.end())
            expected.push_back(v);
    }

    PxConvexMesh* hull = ConvexMesh(cloud);
    ASSERT_NE(hull, nullptr);
    std::vector<PxVec3> kept(hull->getVertices(), hull->getVertices() + hull->getNbVertices());
    EXPECT_EQ(kept.size(), expected.size());
    // Bullet's hull works on integer coordinates: a point comes back within its rounding (under a
    // millimetre here), far closer than any two vertices of the hull.
    for (const PxVec3& v : expected)
    {
        // Matches by distance and not by position in the list, because the two hulls need not
        // order their vertices alike.
        PxReal nearest = 1e9f;
        for (const PxVec3& k : kept)
            nearest = std::min(nearest, (k - v).magnitude());
        EXPECT_LT(nearest, 2e-3f) << v.x << " " << v.y << " " << v.z;
    }
    hull->release();
}

TEST_F(MeshTest, RaysHitTheFrontOfTrianglesWithTheSourceFaceIndex)
{
    // The first source triangle is degenerate, so cooked triangle 0 is source triangle 1.
    const PxU16 indices[9] = {0, 0, 1, 0, 2, 1, 0, 3, 2};
    PxTriangleMesh* mesh = TriangleMesh(TriangleDesc(kFloorPoints, 4, indices, 3));
    ASSERT_NE(mesh, nullptr);
    // Doubling x widens the floor to -10..10, so the ray at x = 8 can hit only if the scale is
    // applied.
    PxTriangleMeshGeometry geometry(mesh, PxMeshScale(PxVec3(2, 1, 1), PxQuat()));
    PxRaycastHit hit;
    // The pose lifts the floor to y = 1 and the ray starts at y = 3, hence a distance of 2.
    ASSERT_EQ(PxGeometryQuery::raycast(PxVec3(8, 3, 1), PxVec3(0, -1, 0), geometry, PxTransform(PxVec3(0, 1, 0)), 10.0f,
                                       PxHitFlag::eDISTANCE, 1, &hit),
              1u);
    EXPECT_NEAR(hit.distance, 2.0f, 1e-4f);
    EXPECT_NEAR(hit.normal.y, 1.0f, 1e-4f);
    // (8, 1) lies in the half x > z of the scaled floor: cooked triangle 0, source triangle 1.
    EXPECT_EQ(hit.faceIndex, 1u);
    // Beyond the scaled floor, and from below: no hit.
    EXPECT_EQ(PxGeometryQuery::raycast(PxVec3(11, 3, 1), PxVec3(0, -1, 0), geometry, PxTransform(), 10.0f, 7, 1, &hit),
              0u);
    EXPECT_EQ(PxGeometryQuery::raycast(PxVec3(1, -3, 1), PxVec3(0, 1, 0), geometry, PxTransform(), 10.0f, 7, 1, &hit),
              0u);
    mesh->release();
}

TEST_F(MeshTest, RaysHitScaledHulls)
{
    PxConvexMesh* hull = ConvexMesh(std::vector<PxVec3>(kCubePoints, kCubePoints + 8));
    ASSERT_NE(hull, nullptr);
    // The scale stretches the hull to x = -2..2, so a ray from x = -5 meets it after 3.
    PxConvexMeshGeometry geometry(hull, PxMeshScale(PxVec3(4, 1, 1), PxQuat()));
    PxRaycastHit hit;
    ASSERT_EQ(PxGeometryQuery::raycast(PxVec3(-5, 0, 0), PxVec3(1, 0, 0), geometry, PxTransform(), 10.0f, 7, 1, &hit),
              1u);
    EXPECT_NEAR(hit.distance, 3.0f, 1e-4f);
    EXPECT_NEAR(hit.normal.x, -1.0f, 1e-4f);
    // x = 1.5 is inside the scaled hull but outside the unscaled one, whose side is at 0.5. A ray
    // that starts inside reports a hit at distance 0.
    ASSERT_EQ(PxGeometryQuery::raycast(PxVec3(1.5f, 0, 0), PxVec3(0, 1, 0), geometry, PxTransform(), 10.0f, 7, 1, &hit),
              1u);
    EXPECT_EQ(hit.distance, 0.0f);
    // The hull's top stays at y = 0.5, so a ray at 0.6 passes over it.
    EXPECT_EQ(
        PxGeometryQuery::raycast(PxVec3(-5, 0.6f, 0), PxVec3(1, 0, 0), geometry, PxTransform(), 10.0f, 7, 1, &hit), 0u);
    hull->release();
}

TEST_F(MeshTest, BodiesRestOnTriangleMeshesAndHullsFallOnFloors)
{
    PxScene* scene = CreateScene();
    PxTriangleMesh* floorMesh = TriangleMesh(TriangleDesc(kFloorPoints, 4, kFloorTriangles, 2));
    ASSERT_NE(floorMesh, nullptr);
    PxRigidStatic* floor = physics->createRigidStatic(PxTransform(PxVec3(0, 0, 0)));
    ASSERT_NE(floor->createShape(PxTriangleMeshGeometry(floorMesh), *material), nullptr);
    scene->addActor(*floor);
    // The floor keeps the mesh alive after its creator lets go.
    floorMesh->release();
    EXPECT_EQ(floorMesh->getReferenceCount(), 1u);

    // The box starts with its underside 0.5 above the floor. At rest its centre is half its height
    // up, at y = 0.5.
    PxRigidDynamic* box = AddBody(*scene, PxVec3(0, 1, 0), PxBoxGeometry(0.5f, 0.5f, 0.5f));
    PxConvexMesh* hullMesh = ConvexMesh(std::vector<PxVec3>(kCubePoints, kCubePoints + 8));
    PxRigidDynamic* hull = physics->createRigidDynamic(PxTransform(PxVec3(2, 1, 0)));
    hull->createShape(PxConvexMeshGeometry(hullMesh), *material);
    // Has to follow createShape, because the inertia is worked out from the shapes attached to the
    // body.
    PxRigidBodyExt::setMassAndUpdateInertia(*hull, 2.0f);
    scene->addActor(*hull);
    hullMesh->release();
    Step(*scene, 150);
    EXPECT_NEAR(box->getGlobalPose().p.y, 0.5f, 0.05f);
    EXPECT_NEAR(hull->getGlobalPose().p.y, 0.5f, 0.05f);
    EXPECT_NEAR(hull->getMass(), 2.0f, 1e-5f);

    // A triangle mesh on a simulated body touches nothing: it falls through the floor.
    PxTriangleMesh* loose = TriangleMesh(TriangleDesc(kCubePoints, 8, kCubeTriangles, 12));
    PxRigidDynamic* falling = physics->createRigidDynamic(PxTransform(PxVec3(-3, 2, 0)));
    falling->createShape(PxTriangleMeshGeometry(loose), *material);
    scene->addActor(*falling);
    loose->release();
    Step(*scene, 100);
    // The body started at y = 2 over the floor, which reaches from x = -5 to 5, so a height below
    // -1 means that it went through.
    EXPECT_LT(falling->getGlobalPose().p.y, -1.0f);
    scene->release();
}

// Treats all pairs alike and ignores its other parameters. The touch-found flag asks for the
// contact events that the test below reads.
PxFilterFlags TouchReportingShader(PxFilterObjectAttributes, PxFilterData, PxFilterObjectAttributes, PxFilterData,
                                   PxPairFlags& flags, const void*, PxU32)
{
    flags = PxPairFlag::eSOLVE_CONTACT | PxPairFlag::eDETECT_DISCRETE_CONTACT | PxPairFlag::eNOTIFY_TOUCH_FOUND;
    return PxFilterFlag::eDEFAULT;
}

TEST_F(MeshTest, TouchesOnAnOffsetTriangleMeshNameItsShape)
{
    PxScene* scene = CreateScene(PxVec3(0, -9.81f, 0), TouchReportingShader);
    // A grid of many triangles, so the touched triangle's index is rarely 0.
    std::vector<PxVec3> points;
    std::vector<PxU16> indices;
    // 9 × 9 points make 8 × 8 cells of two triangles each, which is the 128 passed to
    // TriangleDesc.
    for (int z = 0; z <= 8; ++z)
        for (int x = 0; x <= 8; ++x)
            points.push_back(PxVec3(x - 4.0f, 0, z - 4.0f));
    for (int z = 0; z < 8; ++z)
        for (int x = 0; x < 8; ++x)
        {
            // The four corners of a cell. The first cell has a = 0, b = 1, c = 9 and d = 10 and
            // gives triangles 0 9 1 and 1 9 10, both facing up.
            PxU16 a = PxU16(z * 9 + x), b = PxU16(a + 1), c = PxU16(a + 9), d = PxU16(c + 1);
            for (PxU16 i : {a, c, b, b, c, d})
                indices.push_back(i);
        }
    PxTriangleMesh* mesh = TriangleMesh(TriangleDesc(points.data(), PxU32(points.size()), indices.data(), 128));
    ASSERT_NE(mesh, nullptr);
    PxRigidStatic* floor = physics->createRigidStatic(PxTransform());
    PxShape* floorShape = floor->createShape(PxTriangleMeshGeometry(mesh), *material);
    // The offset makes the shape's pose differ from its actor's, so the contact must be traced
    // back to the shape with the offset in place.
    floorShape->setLocalPose(PxTransform(PxVec3(0.5f, 0, 0)));
    scene->addActor(*floor);
    mesh->release();
    // The underside of the box starts 0.1 above the floor, so it lands within the few steps taken.
    AddBody(*scene, PxVec3(1.3f, 0.6f, 1.7f), PxBoxGeometry(0.5f, 0.5f, 0.5f));
    Step(*scene, 20);
    ASSERT_FALSE(events.contacts.empty());
    const RecordingEvents::Contact& touch = events.contacts[0];
    // Either side of the pair may be the floor, so both are checked.
    EXPECT_TRUE(touch.shapes[0] == floorShape || touch.shapes[1] == floorShape);
    scene->release();
}

TEST_F(MeshTest, HeightFieldsCarryBodiesAndAnswerRays)
{
    // 3 × 3 samples, 1 m apart, rising along the rows: heights 0, 1, 2 (× 0.5 m).
    std::vector<PxHeightFieldSample> samples(9);
    // Samples are stored row by row. Rows run along x and columns along z, so the height depends
    // on x alone.
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            samples[row * 3 + column].height = int16_t(row);
    PxHeightFieldDesc desc;
    desc.nbRows = 3;
    desc.nbColumns = 3;
    desc.samples.data = samples.data();
    desc.samples.stride = sizeof(PxHeightFieldSample);
    PxHeightField* field = physics->createHeightField(desc);
    ASSERT_NE(field, nullptr);
    // The field itself answers in raw sample units. The 0.5 scale belongs to the geometry, so this
    // is 2 and not 1.
    EXPECT_EQ(field->getHeight(2, 0), 2.0f);
    PxHeightFieldGeometry geometry(field, 0, 0.5f, 1.0f, 1.0f);
    PxRaycastHit hit;
    ASSERT_EQ(
        PxGeometryQuery::raycast(PxVec3(1.5f, 5, 1), PxVec3(0, -1, 0), geometry, PxTransform(), 10.0f, 7, 1, &hit), 1u);
    // The scaled surface is y = 0.5 x, which is 0.75 at x = 1.5, so the ray from y = 5 travels
    // 4.25.
    EXPECT_NEAR(hit.distance, 5.0f - 0.75f, 1e-4f);
    // A slope of 0.5 has a normal with y = 1 / √1.25, about 0.89.
    EXPECT_GT(hit.normal.y, 0.8f);

    PxScene* scene = CreateScene();
    PxRigidStatic* ground = physics->createRigidStatic(PxTransform(PxVec3(0, 0, 0)));
    ground->createShape(geometry, *material);
    scene->addActor(*ground);
    field->release();
    PxRigidDynamic* ball = AddBody(*scene, PxVec3(0.5f, 2, 1), PxSphereGeometry(0.1f));
    // Strong damping slows the roll down the slope, so that the ball is still over the field, at x
    // > 0, when it is checked.
    ball->setLinearDamping(5.0f);
    Step(*scene, 30);
    // Resting on (or rolling down) the slope, never through it.
    PxVec3 at = ball->getGlobalPose().p;
    EXPECT_GT(at.x, 0.0f);
    // A ball of radius 0.1 touching this slope has its centre about 0.11 above the surface,
    // measured vertically. The limit of 0.05 leaves room for slight sinking.
    EXPECT_GT(at.y, 0.5f * at.x + 0.05f);

    // A single row has no neighbour to form cells with, so the otherwise valid descriptor must be
    // refused.
    desc.nbRows = 1;
    errors.reports.clear();
    EXPECT_EQ(physics->createHeightField(desc), nullptr);
    EXPECT_TRUE(Reported(PxErrorCode::eINVALID_PARAMETER, "createHeightField"));
    scene->release();
}
} // namespace

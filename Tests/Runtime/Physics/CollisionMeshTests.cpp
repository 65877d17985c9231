// The physics module: extracting and cooking a mesh's collision data, the memory stream, cooked data.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ManagedCollision.h"
#include "Runtime/Objects/ObjectDestruction.h"
#include "Runtime/Physics/CollisionMeshData.h"
#include "Runtime/Physics/CollisionReports.h"
#include "Runtime/Physics/MemoryStream.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Player/ModuleInterfaces.h"
#include "Tests/Runtime/Physics/PhysicsTestSupport.h"

namespace
{
// Makes a mesh with a single submesh, number 0. The name Rock turns up in the error texts checked
// below. The caller owns the result, and the tests hand it to Keep for that reason.
Mesh* MakeMesh(const std::vector<Vector3f>& positions, const std::vector<uint32_t>& indices,
               uint32_t topology = kPrimitiveTriangles)
{
    Mesh* mesh = static_cast<Mesh*>(ProduceObject(kClassMesh, 0, kMemBaseObject, kCreateObjectDefault));
    mesh->Awake(kAwakeAddedFromCode);
    mesh->SetName("Rock");
    mesh->SetVertices(positions.data(), uint32_t(positions.size()));
    mesh->SetTrianglesChecked(indices.data(), uint32_t(indices.size()), 0, topology);
    return mesh;
}

// A unit cube of 24 vertices (four per face, as with per-face normals), outward winding.
Mesh* MakeCube()
{
    const Vector3f c[8] = {{-0.5f, -0.5f, -0.5f}, {0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, -0.5f}, {-0.5f, 0.5f, -0.5f},
                           {-0.5f, -0.5f, 0.5f},  {0.5f, -0.5f, 0.5f},  {0.5f, 0.5f, 0.5f},  {-0.5f, 0.5f, 0.5f}};
    // Each row lists four corners of one face. A corner belongs to three faces and is stored once
    // for each, which makes 24 vertices out of 8 positions.
    const int faces[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {3, 7, 6, 2}, {0, 4, 7, 3}, {1, 2, 6, 5}};
    std::vector<Vector3f> positions;
    std::vector<uint32_t> indices;
    for (const auto& face : faces)
    {
        // The base is taken before the four corners are added, so the indices refer to this face's
        // own vertices. The second face starts at 4, and its triangles are 4, 5, 6 and 4, 6, 7.
        uint32_t base = uint32_t(positions.size());
        for (int corner : face)
            positions.push_back(c[corner]);
        for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u})
            indices.push_back(base + i);
    }
    return MakeMesh(positions, indices);
}

// Adds mesh ownership to the physics fixture. Meshes given to Keep are destroyed in TearDown, so a
// test that stops at a failed ASSERT does not leak them.
class CollisionMeshTest : public PhysicsTest
{
protected:
    void TearDown() override
    {
        // The meshes go first, while the base fixture has not yet taken the physics setup down.
        for (Mesh* mesh : m_Meshes)
            DestroyObjectImmediate(mesh);
        PhysicsTest::TearDown();
    }
    // Returns its argument, so a creation call can be wrapped in place.
    Mesh* Keep(Mesh* mesh)
    {
        m_Meshes.push_back(mesh);
        return mesh;
    }
    // Dereferences without a check and so is valid only while the module is published.
    IPhysics& Module() { return *GetPhysicsModule(); }
    std::vector<Mesh*> m_Meshes;
};

TEST_F(CollisionMeshTest, TheModuleIsPublishedWhileTheKitRuns)
{
    ASSERT_NE(GetPhysicsModule(), nullptr);
    EXPECT_EQ(Module().GetGravity(), Manager().GetGravity());
    // Null is ignored.
    Module().FreeCookedData(nullptr);
    // The block comes from the global operator new and is not deleted here, because FreeCookedData
    // takes it over.
    Module().FreeCookedData(::operator new(16));
}

TEST_F(CollisionMeshTest, ExtractionWeldsBitIdenticalPositions)
{
    Mesh* cube = Keep(MakeCube());
    CollisionMeshData data;
    ASSERT_TRUE(ExtractCollisionMeshData(*cube, data));
    // Welding shrinks the vertices from 24 to 8 but keeps the 12 triangles, hence 36 indices. The
    // remap has one entry for each source vertex and gives its welded number.
    EXPECT_EQ(data.vertices.size(), 8u);
    EXPECT_EQ(data.indices.size(), 36u);
    ASSERT_EQ(data.remap.size(), 24u);
    for (size_t i = 0; i < data.indices.size(); ++i)
        EXPECT_LT(data.indices[i], 8u);
    // The first vertex keeps its place; the first face's corners are the first four kept.
    EXPECT_EQ(data.remap[0], 0u);
    // Welded numbers follow the order of first appearance and not the corner table. The first face
    // adds corners 0, 3, 2, 1, and these become 0, 1, 2, 3.
    EXPECT_EQ(data.remap[3], 3u);
}

TEST_F(CollisionMeshTest, StripsLoseTheirDegenerateTriangles)
{
    std::vector<Vector3f> positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 0, 0}, {2, 1, 0}};
    // Six strip positions; the repeated 3 and the closing 4 make three of them degenerate.
    Mesh* strip = Keep(MakeMesh(positions, {0, 1, 2, 3, 3, 4, 5, 4}, kPrimitiveTriangleStrip));
    CollisionMeshData data;
    ASSERT_TRUE(ExtractCollisionMeshData(*strip, data));
    // The strip gives the triples 012, 123, 233, 334, 345 and 454. Those with a repeated index
    // have no area and are dropped, which leaves 012, 123 and 345.
    EXPECT_EQ(data.indices.size(), 3u * 3u);
}

TEST_F(CollisionMeshTest, UnsupportedTopologiesAreReportedWithTheMeshDescription)
{
    struct Case
    {
        uint32_t topology;
        const char* name;
        bool quadsHint;
    };
    const Case cases[] = {
        {kPrimitiveQuads, "Quads", true}, {kPrimitiveLines, "Lines", false}, {kPrimitivePoints, "Points", false}};
    std::vector<Vector3f> positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    for (const Case& c : cases)
    {
        // The log is cleared for each topology, so a message left by an earlier case cannot
        // satisfy this one.
        m_Log.Clear();
        Mesh* mesh = Keep(MakeMesh(positions, {0, 1, 2, 3}, c.topology));
        Matrix4x4f identity;
        identity.SetIdentity();
        EXPECT_EQ(Module().CreateCollisionMesh(*mesh, IPhysics::kTriangleCollisionMesh, identity, 0), nullptr);
        std::string expected =
            std::string("Failed to extract collision data: Submesh 0 uses unsupported primitive type \"") + c.name +
            "\". Please use either \"TriangleStrip\" or \"Triangles\".";
        // The advice about import settings belongs to quads alone. It comes between the general
        // text and the mesh description, so the pieces must be joined in this order.
        if (c.quadsHint)
            expected += " Please make sure you have unchecked \"Keep Quads\" on your model's Import Settings.";
        expected += " , Mesh asset path \"\" Mesh name \"Rock\"";
        EXPECT_NE(m_Log.Text().find(expected), std::string::npos) << m_Log.Text();
    }
}

TEST_F(CollisionMeshTest, CookedMeshesAreMadeFromTheirBytesAndBadBytesAreRefused)
{
    Mesh* cube = Keep(MakeCube());
    dynamic_array<uint8_t> triangles(kMemTempAlloc), convex(kMemTempAlloc);
    // The same cube is cooked once for each kind. The bytes carry their kind, and the checks below
    // depend on that.
    Module().CookCollisionMesh(*cube, IPhysics::kTriangleCollisionMesh, 0, triangles);
    Module().CookCollisionMesh(*cube, IPhysics::kConvexCollisionMesh, 0, convex);
    ASSERT_FALSE(triangles.empty());
    ASSERT_FALSE(convex.empty());
    PxBase* mesh =
        Module().CreateMeshFromCookedData(IPhysics::kTriangleCollisionMesh, triangles.data(), triangles.size());
    ASSERT_NE(mesh, nullptr);
    // The kind that was asked for decides the real type behind PxBase, which is what makes this
    // cast valid. It also decides which release call is the matching one.
    EXPECT_EQ(static_cast<PxTriangleMesh*>(mesh)->getNbVertices(), 8u);
    Module().ReleaseTriangleMesh(mesh);
    PxBase* hull = Module().CreateMeshFromCookedData(IPhysics::kConvexCollisionMesh, convex.data(), convex.size());
    ASSERT_NE(hull, nullptr);
    EXPECT_EQ(static_cast<PxConvexMesh*>(hull)->getNbVertices(), 8u);
    Module().ReleaseConvexMesh(hull);
    // Convex bytes are not triangle bytes, and a cut is refused.
    EXPECT_EQ(Module().CreateMeshFromCookedData(IPhysics::kTriangleCollisionMesh, convex.data(), convex.size()),
              nullptr);
    // One byte less is enough for a refusal, so the size is checked against the content. A null
    // pointer with size 0 is refused as well.
    EXPECT_EQ(Module().CreateMeshFromCookedData(IPhysics::kConvexCollisionMesh, convex.data(), convex.size() - 1),
              nullptr);
    EXPECT_EQ(Module().CreateMeshFromCookedData(IPhysics::kConvexCollisionMesh, nullptr, 0), nullptr);
}

// The cooked-mesh fuzz target starts from these; a change of the cooked format must renew them.
TEST_F(CollisionMeshTest, TheBuildersCookedSeedsAreAccepted)
{
    int files = 0;
    for (const std::filesystem::directory_entry& entry :
         std::filesystem::directory_iterator(ZENTU_COOKED_MESH_FIXTURES))
    {
        std::ifstream file(entry.path(), std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        // The file extension decides the kind: .convex is a hull, and any other extension is read
        // as a triangle mesh.
        const bool convex = entry.path().extension() == ".convex";
        PxBase* mesh = Module().CreateMeshFromCookedData(
            convex ? IPhysics::kConvexCollisionMesh : IPhysics::kTriangleCollisionMesh, bytes.data(), bytes.size());
        EXPECT_NE(mesh, nullptr) << entry.path();
        if (convex)
            Module().ReleaseConvexMesh(mesh);
        else
            Module().ReleaseTriangleMesh(mesh);
        ++files;
    }
    // The count keeps the test honest, since an empty directory would pass the loop without a
    // single check.
    EXPECT_EQ(files, 6);
}

TEST_F(CollisionMeshTest, AMirroringTransformFlipsTriangleMeshesOnly)
{
    Mesh* cube = Keep(MakeCube());
    Matrix4x4f mirror;
    mirror.SetIdentity();
    // Negating one axis turns the cube inside out: the positions are mirrored, so the old index
    // order now winds the other way.
    mirror.Get(0, 0) = -1;
    PxTriangleMesh* plain =
        static_cast<PxTriangleMesh*>(Module().CreateCollisionMesh(*cube, IPhysics::kTriangleCollisionMesh, mirror, 2));
    PxTriangleMesh* flipped = static_cast<PxTriangleMesh*>(
        Module().CreateCollisionMesh(*cube, IPhysics::kTriangleCollisionMesh, mirror, 2 | 4));
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(flipped, nullptr);
    // The cast relies on 16-bit indices, which hold for a mesh of 8 vertices.
    const PxU16* a = static_cast<const PxU16*>(plain->getTriangles());
    const PxU16* b = static_cast<const PxU16*>(flipped->getTriangles());
    // With option 4 the second and third index of a triangle change places and the first stays, so
    // the faces point outward again after the mirroring.
    EXPECT_EQ(a[0], b[0]);
    EXPECT_EQ(a[1], b[2]);
    EXPECT_EQ(a[2], b[1]);
    // The first corner has x = -0.5, so 0.5 shows that the transform reached the vertices even
    // without the flip.
    EXPECT_EQ(plain->getVertices()[0].x, 0.5f);
    Module().ReleaseTriangleMesh(plain);
    Module().ReleaseTriangleMesh(flipped);
    PxConvexMesh* hull =
        static_cast<PxConvexMesh*>(Module().CreateCollisionMesh(*cube, IPhysics::kConvexCollisionMesh, mirror, 2 | 4));
    ASSERT_NE(hull, nullptr);
    PxReal mass, inertia[9];
    PxVec3 centre;
    hull->getMassInformation(mass, inertia, centre);
    // PhysX gives the mass at density 1, which for the unit cube is its volume, 1. The value must
    // stay positive although the transform mirrors.
    EXPECT_NEAR(mass, 1.0f, 1e-5f);
    Module().ReleaseConvexMesh(hull);
}

TEST(MemoryStreamTest, AWriteReachingTheEndGrowsTheBuffer)
{
    struct Case
    {
        uint32_t initial;
        uint32_t first;
        uint32_t second;
        uint32_t sizeAfter;
    };
    // 8 + 8 fills 16 exactly: that grows (by 4096). 5000 grows by twice itself.
    const Case cases[] = {{16, 8, 7, 16}, {16, 8, 8, 16 + 4096}, {16, 8, 5000, 16 + 10000}, {0, 0, 1, 4096}};
    std::vector<uint8_t> source(5000);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = uint8_t(i * 7);
    for (const Case& c : cases)
    {
        MemoryStream stream(c.initial);
        EXPECT_EQ(stream.write(source.data(), c.first), c.first);
        EXPECT_EQ(stream.write(source.data(), c.second), c.second);
        EXPECT_EQ(stream.GetBufferSize(), c.sizeAfter) << c.initial << " " << c.first << " " << c.second;
        EXPECT_EQ(stream.GetBytesWritten(), c.first + c.second);
        // Ten bytes more than were written are asked for. The read must stop at the written count
        // and not at the buffer size, which can be far larger.
        std::vector<uint8_t> back(c.first + c.second + 10);
        EXPECT_EQ(stream.read(back.data(), uint32_t(back.size())), c.first + c.second);
        // Both writes start from source[0], so the second one must be found directly behind the
        // first, also when the buffer has grown in between.
        EXPECT_EQ(std::memcmp(back.data() + c.first, source.data(), c.second), 0);
    }
    // Caller memory is only read.
    uint8_t bytes[4] = {1, 2, 3, 4};
    MemoryStream reader(bytes, 4);
    EXPECT_EQ(reader.write(bytes, 1), 0u);
    uint8_t out[8];
    // Reading goes on where the last read stopped: three bytes, then the one that is left. That
    // byte, 4, lands in out[0].
    EXPECT_EQ(reader.read(out, 3), 3u);
    EXPECT_EQ(reader.read(out, 3), 1u);
    EXPECT_EQ(out[0], 4);
}
} // namespace

namespace
{
// Stand-ins for the scripting bridge: wrappers are the objects themselves, arrays and the collision
// live in static storage.
ManagedContactPoint g_Points[kMaxContactPointsPerReport];
// The count last asked for by the code under test. The array above is fixed, so it has room for
// one report's maximum and no more.
int32_t g_PointCount = 0;
ManagedCollisionFields g_Fields;

// The lambdas capture nothing and leave their results in the globals above, where the test reads
// them. With an object as its own wrapper, the collision's fields can be compared directly with
// the record's pointers.
ManagedCollisionServices FakeServices()
{
    ManagedCollisionServices services;
    services.getOrCreateWrapper = [](Object* object) -> void* { return object; };
    services.createContactPointArray = [](int32_t count, ManagedContactPoint** elements) -> void*
    {
        g_PointCount = count;
        *elements = g_Points;
        return g_Points;
    };
    services.createCollision = [](ManagedCollisionFields** fields) -> void*
    {
        *fields = &g_Fields;
        return &g_Fields;
    };
    return services;
}

TEST_F(CollisionMeshTest, CollisionsReachScriptsAsTheOtherSidesView)
{
    GameObject& a = MakeObject("A", {"Rigidbody", "BoxCollider"});
    GameObject& b = MakeObject("B", {"BoxCollider"});
    // The braces zero the record, so whatever is not filled in below, such as a body for side B,
    // stays null.
    ContactReportRecord record{};
    record.bodyA = &Get<Rigidbody>(a);
    record.colliderA = &Get<BoxCollider>(a);
    record.colliderB = &Get<BoxCollider>(b);
    record.relativeVelocity = Vector3f(0, -2, 0);
    record.impulse = Vector3f(0, 5, 0);
    record.pointCount = 1;
    record.points[0] = ContactPointRecord{record.colliderA, record.colliderB, Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
    const ManagedCollisionServices services = FakeServices();
    SetManagedCollisionServices(&services);
    void* collision = Module().CollisionToScripting(record);
    // The services are a local variable, so the pointer is withdrawn before the first ASSERT. A
    // failure there returns at once and would otherwise leave it pointing to a dead object.
    SetManagedCollisionServices(nullptr);
    ASSERT_EQ(collision, &g_Fields);
    // Side A receives it: the other side is B, which has no body.
    EXPECT_EQ(g_Fields.collider, record.colliderB);
    EXPECT_EQ(g_Fields.body, nullptr);
    EXPECT_EQ(g_Fields.impulse, Vector3f(0, 5, 0));
    ASSERT_EQ(g_PointCount, 1);
    EXPECT_EQ(g_Points[0].point, Vector3f(1, 0, 0));
}
} // namespace

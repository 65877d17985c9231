// Sweeps and overlaps of spheres, capsules and boxes against triangle meshes and height fields, checked
// against a brute-force reference that marches the geometry along its path and measures its distance
// to every triangle.
#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "Tests/Platform/Physics/KitTestSupport.h"

namespace
{
struct SoupTriangle
{
    PxVec3 v[3];
    PxVec3 Normal() const
    {
        PxVec3 n = (v[1] - v[0]).cross(v[2] - v[0]);
        return n * (1.0f / n.magnitude());
    }
};

// The reference: distances by projection and clamping, minimised along the core by golden sections
// (the distance of a point moving along a segment to a triangle is convex).
double PointSegmentDistance(const PxVec3& p, const PxVec3& a, const PxVec3& b)
{
    PxVec3 ab = b - a;
    double s = ab.magnitudeSquared() > 0 ? std::clamp(double((p - a).dot(ab)) / ab.magnitudeSquared(), 0.0, 1.0) : 0.0;
    PxVec3 q = a + ab * float(s);
    return (p - q).magnitude();
}

double PointTriangleDistance(const PxVec3& p, const SoupTriangle& t)
{
    PxVec3 n = t.Normal();
    double h = (p - t.v[0]).dot(n);
    PxVec3 onPlane = p - n * float(h);
    bool inside = true;
    for (int i = 0; i < 3; ++i)
        inside = inside && (t.v[(i + 1) % 3] - t.v[i]).cross(onPlane - t.v[i]).dot(n) >= 0;
    if (inside)
        return std::fabs(h);
    double best = 1e30;
    for (int i = 0; i < 3; ++i)
        best = std::min(best, PointSegmentDistance(p, t.v[i], t.v[(i + 1) % 3]));
    return best;
}

double SegmentTriangleDistance(const PxVec3& a, const PxVec3& b, const SoupTriangle& t)
{
    auto at = [&](double s) { return PointTriangleDistance(a + (b - a) * float(s), t); };
    double lo = 0, hi = 1;
    for (int i = 0; i < 60; ++i)
    {
        double m1 = lo + (hi - lo) * 0.382, m2 = lo + (hi - lo) * 0.618;
        if (at(m1) < at(m2))
            hi = m2;
        else
            lo = m1;
    }
    return std::min({at(0), at(1), at(0.5 * (lo + hi))});
}

struct Capsule
{
    PxVec3 a, b;
    float radius;
};

// The first distance along dir where the capsule touches a triangle that faces the motion; -1 for none.
double ReferenceSweep(const Capsule& c, const PxVec3& dir, double maxDist, const std::vector<SoupTriangle>& soup)
{
    auto touches = [&](double t)
    {
        PxVec3 shift = dir * float(t);
        PxVec3 middle = (c.a + c.b) * 0.5f + shift;
        float reach = 0.5f * (c.b - c.a).magnitude() + c.radius;
        for (const SoupTriangle& tri : soup)
        {
            // Far triangles are left out by their centroid and corner radius alone.
            PxVec3 centroid = (tri.v[0] + tri.v[1] + tri.v[2]) * (1.0f / 3.0f);
            float size = std::max({(tri.v[0] - centroid).magnitude(), (tri.v[1] - centroid).magnitude(),
                                   (tri.v[2] - centroid).magnitude()});
            if ((middle - centroid).magnitude() > reach + size + 1e-3f)
                continue;
            if (tri.Normal().dot(dir) < 0 && SegmentTriangleDistance(c.a + shift, c.b + shift, tri) <= c.radius)
                return true;
        }
        return false;
    };
    const double step = 0.01;
    for (double t = 0; t <= maxDist + step; t += step)
    {
        double end = std::min(t, maxDist);
        if (!touches(end))
            continue;
        double lo = std::max(0.0, end - step), hi = end;
        for (int i = 0; i < 40; ++i)
        {
            double mid = 0.5 * (lo + hi);
            (touches(mid) ? hi : lo) = mid;
        }
        return hi;
    }
    return -1;
}

PxTransform CapsulePose(const Capsule& c)
{
    // The kit's capsule lies along X: turn X onto b − a.
    PxVec3 d = c.b - c.a;
    PxVec3 axis = PxVec3(1, 0, 0).cross(d);
    float w = d.magnitude() + d.x;
    PxQuat q = w < 1e-4f ? PxQuat(0, 0, 1, 0) : PxQuat(axis.x, axis.y, axis.z, w).getNormalized();
    return PxTransform((c.a + c.b) * 0.5f, q);
}

class MeshSweepTest : public KitTest
{
protected:
    void SetUp() override
    {
        KitTest::SetUp();
        cooking = PxCreateCooking(PX_PHYSICS_VERSION, *foundation, PxCookingParams(physics->getTolerancesScale()));
        scene = CreateScene();
    }
    void TearDown() override
    {
        scene->release();
        cooking->release();
        KitTest::TearDown();
    }
    // A static triangle mesh of the soup at the origin; optionally behind a first source triangle that
    // cooking drops (two equal indices).
    PxShape* AddSoup(const std::vector<SoupTriangle>& soup, bool droppedFirst = false)
    {
        std::vector<PxVec3> points;
        std::vector<PxU16> indices;
        if (droppedFirst)
            indices = {0, 0, 1};
        for (const SoupTriangle& t : soup)
            for (const PxVec3& v : t.v)
            {
                indices.push_back(PxU16(points.size()));
                points.push_back(v);
            }
        PxTriangleMeshDesc desc;
        desc.points.data = points.data();
        desc.points.stride = sizeof(PxVec3);
        desc.points.count = PxU32(points.size());
        desc.triangles.data = indices.data();
        desc.triangles.stride = 6;
        desc.triangles.count = PxU32(indices.size() / 3);
        desc.flags = PxMeshFlag::e16_BIT_INDICES;
        BytesOut out;
        EXPECT_TRUE(cooking->cookTriangleMesh(desc, out));
        BytesIn in(out.bytes.data(), out.bytes.size());
        PxTriangleMesh* mesh = physics->createTriangleMesh(in);
        EXPECT_NE(mesh, nullptr);
        PxRigidStatic* actor = physics->createRigidStatic(PxTransform(PxVec3(0, 0, 0)));
        PxShape* shape = actor->createShape(PxTriangleMeshGeometry(mesh), *material);
        scene->addActor(*actor);
        mesh->release();
        return shape;
    }
    PxShape* AddField(PxHeightField* field, const PxHeightFieldGeometry& geometry, const PxVec3& at)
    {
        PxRigidStatic* actor = physics->createRigidStatic(PxTransform(at));
        PxShape* shape = actor->createShape(geometry, *material);
        scene->addActor(*actor);
        field->release();
        return shape;
    }
    bool Sweep(const PxGeometry& geometry, const PxTransform& pose, const PxVec3& dir, float distance, PxSweepHit& hit,
               PxHitFlags flags = PxHitFlag::ePOSITION | PxHitFlag::eNORMAL | PxHitFlag::eDISTANCE)
    {
        PxSweepBuffer buffer;
        if (!scene->sweep(geometry, pose, dir, distance, buffer, flags) || !buffer.hasBlock)
            return false;
        hit = buffer.block;
        return true;
    }
    // Sweeps the capsule through the scene and compares with the reference over the soup: the same
    // distance, and a hit point on the capsule's surface there with the normal pointing at its core.
    void ExpectMatchesReference(const Capsule& c, const PxVec3& dir, float maxDist,
                                const std::vector<SoupTriangle>& soup, const char* what)
    {
        double expected = ReferenceSweep(c, dir, maxDist, soup);
        PxSweepHit hit;
        bool found =
            Sweep(PxCapsuleGeometry(c.radius, 0.5f * (c.b - c.a).magnitude()), CapsulePose(c), dir, maxDist, hit);
        if (expected < 0)
        {
            EXPECT_FALSE(found) << what << " hit at " << hit.distance;
            return;
        }
        ASSERT_TRUE(found) << what << " expected " << expected;
        EXPECT_NEAR(hit.distance, expected, 1e-4) << what;
        PxVec3 shift = dir * hit.distance;
        double gap = PointSegmentDistance(hit.position, c.a + shift, c.b + shift);
        EXPECT_NEAR(gap, c.radius, 1e-3) << what;
        EXPECT_LT(hit.normal.dot(dir), 0.0f) << what;
        EXPECT_NEAR(hit.normal.magnitude(), 1.0f, 1e-4f) << what;
    }

    PxCooking* cooking = nullptr;
    PxScene* scene = nullptr;
};

// A floor of 1 m squares at height 0 over [−3, 3]², two triangles each, facing up.
std::vector<SoupTriangle> Floor()
{
    std::vector<SoupTriangle> soup;
    for (int x = -3; x < 3; ++x)
        for (int z = -3; z < 3; ++z)
        {
            PxVec3 p00(float(x), 0, float(z)), p10(float(x + 1), 0, float(z)), p01(float(x), 0, float(z + 1)),
                p11(float(x + 1), 0, float(z + 1));
            soup.push_back({{p00, p01, p10}});
            soup.push_back({{p10, p01, p11}});
        }
    return soup;
}

// A 30° slope rising along +Z from z = 0, and a wall facing −X at x = 2 (both 4 m wide).
std::vector<SoupTriangle> SlopeAndWall()
{
    const float rise = std::tan(30.0f / 180.0f * 3.1415927f) * 4.0f;
    PxVec3 a(-2, 0, 0), b(2, 0, 0), c(2, rise, 4), d(-2, rise, 4);
    PxVec3 w0(2, 0, -4), w1(2, 0, 0), w2(2, 3, 0), w3(2, 3, -4);
    return {{{a, d, b}}, {{b, d, c}}, {{w0, w1, w2}}, {{w0, w2, w3}}};
}

TEST_F(MeshSweepTest, CapsuleSweepsMatchTheReference)
{
    struct Case
    {
        const char* what;
        std::vector<SoupTriangle> soup;
        Capsule capsule;
        PxVec3 dir;
        float distance;
    };
    const float s = 0.70710677f;
    const Case cases[] = {
        {"upright onto the floor", Floor(), {{0.3f, 2, 0.2f}, {0.3f, 3.4f, 0.2f}, 0.3f}, {0, -1, 0}, 5},
        {"lying onto the floor across triangle edges", Floor(), {{-1, 1, 0}, {1, 1, 0.5f}, 0.25f}, {0, -1, 0}, 5},
        {"down a diagonal onto the floor", Floor(), {{0, 2, 0}, {0, 3, 0}, 0.5f}, {s, -s, 0}, 6},
        {"past the floor's edge, missing it", Floor(), {{4, 2, 0}, {4, 3, 0}, 0.5f}, {0, -1, 0}, 5},
        {"below the floor, against its back", Floor(), {{0, -3, 0}, {0, -2, 0}, 0.3f}, {0, 1, 0}, 5},
        {"level into the slope", SlopeAndWall(), {{0, 0.8f, -2}, {0, 2.2f, -2}, 0.3f}, {0, 0, 1}, 6},
        {"lying along X into the slope", SlopeAndWall(), {{-1, 1.2f, -1}, {1, 1.2f, -1}, 0.2f}, {0, 0, 1}, 6},
        {"upright into the wall", SlopeAndWall(), {{0, 1, -2}, {0, 2, -2}, 0.3f}, {1, 0, 0}, 4},
        {"tilted into the wall's top edge", SlopeAndWall(), {{0, 3.6f, -2}, {0.5f, 3.2f, -2}, 0.3f}, {1, 0, 0}, 4},
        {"over the wall's top, clear", SlopeAndWall(), {{0, 3.4f, -2}, {0, 4.4f, -2}, 0.3f}, {1, 0, 0}, 4},
    };
    for (const Case& c : cases)
    {
        TearDown();
        SetUp();
        AddSoup(c.soup);
        ExpectMatchesReference(c.capsule, c.dir, c.distance, c.soup, c.what);
    }
}

TEST_F(MeshSweepTest, RandomCapsulesAndSpheresOverABumpyMeshMatchTheReference)
{
    // A 6 × 6 m grid of bumps, swept from random poses in random downward directions.
    std::vector<SoupTriangle> soup;
    auto height = [](int x, int z) { return 0.4f * std::sin(float(x) * 1.3f) * std::cos(float(z) * 0.9f); };
    for (int x = -3; x < 3; ++x)
        for (int z = -3; z < 3; ++z)
        {
            PxVec3 p00(float(x), height(x, z), float(z)), p10(float(x + 1), height(x + 1, z), float(z));
            PxVec3 p01(float(x), height(x, z + 1), float(z + 1)), p11(float(x + 1), height(x + 1, z + 1), float(z + 1));
            soup.push_back({{p00, p01, p10}});
            soup.push_back({{p10, p01, p11}});
        }
    AddSoup(soup);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    for (int i = 0; i < 40; ++i)
    {
        PxVec3 centre(unit(random) * 2.0f, 1.5f + unit(random) * 0.4f, unit(random) * 2.0f);
        PxVec3 axis(unit(random), unit(random), unit(random));
        float half = i % 4 == 0 ? 0.0f : 0.5f * (unit(random) + 1.0f);
        axis = axis * (half / std::max(axis.magnitude(), 1e-3f));
        PxVec3 dir(unit(random) * 0.7f, -1.0f, unit(random) * 0.7f);
        dir = dir * (1.0f / dir.magnitude());
        Capsule capsule{centre - axis, centre + axis, 0.15f + 0.2f * (unit(random) + 1.0f)};
        std::string what = "random case " + std::to_string(i);
        ExpectMatchesReference(capsule, dir, 4.0f, soup, what.c_str());
    }
}

PxHeightField* MakeField(PxPhysics& physics, int rows, int columns, float (*height)(int, int),
                         const std::vector<std::pair<int, int>>& holes = {}, float thickness = -1.0f)
{
    std::vector<PxHeightFieldSample> samples(size_t(rows * columns));
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            samples[size_t(r * columns + c)].height = int16_t(height(r, c));
    for (const auto& [r, c] : holes)
    {
        samples[size_t(r * columns + c)].materialIndex0 = kHeightFieldHoleMaterial;
        samples[size_t(r * columns + c)].materialIndex1 = kHeightFieldHoleMaterial;
    }
    PxHeightFieldDesc desc;
    desc.nbRows = PxU32(rows);
    desc.nbColumns = PxU32(columns);
    desc.samples.data = samples.data();
    desc.samples.stride = sizeof(PxHeightFieldSample);
    desc.thickness = thickness;
    return physics.createHeightField(desc);
}

// The field's surface as a soup in world space (its diagonal as the kit lays it), holes left out.
std::vector<SoupTriangle> FieldSoup(int rows, int columns, float (*height)(int, int), float heightScale, float cellSize,
                                    const PxVec3& at, const std::vector<std::pair<int, int>>& holes)
{
    std::vector<SoupTriangle> soup;
    auto corner = [&](int r, int c)
    { return at + PxVec3(float(r) * cellSize, height(r, c) * heightScale, float(c) * cellSize); };
    for (int r = 0; r + 1 < rows; ++r)
        for (int c = 0; c + 1 < columns; ++c)
        {
            if (std::find(holes.begin(), holes.end(), std::make_pair(r, c)) != holes.end())
                continue;
            soup.push_back({{corner(r, c), corner(r, c + 1), corner(r + 1, c)}});
            soup.push_back({{corner(r + 1, c), corner(r, c + 1), corner(r + 1, c + 1)}});
        }
    return soup;
}

float Hill(int r, int c)
{
    float dr = float(r) - 4.0f, dc = float(c) - 4.0f;
    return std::round(400.0f * std::exp(-(dr * dr + dc * dc) / 8.0f));
}

TEST_F(MeshSweepTest, SweepsAlongAHeightFieldWithHolesMatchTheReference)
{
    // A 9 × 9 hill of 0.5 m cells, 2 m high, with two cells cut out on its flank.
    const std::vector<std::pair<int, int>> holes = {{2, 4}, {6, 6}};
    const PxVec3 at(-2, 0, -2);
    PxHeightField* field = MakeField(*physics, 9, 9, Hill, holes);
    ASSERT_NE(field, nullptr);
    AddField(field, PxHeightFieldGeometry(field, 0, 0.005f, 0.5f, 0.5f), at);
    std::vector<SoupTriangle> soup = FieldSoup(9, 9, Hill, 0.005f, 0.5f, at, holes);
    struct Case
    {
        const char* what;
        Capsule capsule;
        PxVec3 dir;
    };
    const Case cases[] = {
        {"down onto the top", {{0, 3, 0}, {0, 4, 0}, 0.3f}, {0, -1, 0}},
        {"level into the flank", {{-3, 0.8f, 0.1f}, {-3, 1.6f, 0.1f}, 0.3f}, {1, 0, 0}},
        {"lying, down the far flank", {{1.2f, 3, -0.5f}, {1.2f, 3, 0.5f}, 0.25f}, {0, -1, 0}},
        {"a small sphere through a hole", {{-0.75f, 3, 0.25f}, {-0.75f, 3, 0.25f}, 0.1f}, {0, -1, 0}},
        {"a big sphere onto a hole's rim", {{-0.75f, 3, 0.25f}, {-0.75f, 3, 0.25f}, 0.45f}, {0, -1, 0}},
        {"along the field, downhill", {{-1, 2.6f, -1}, {-1, 3.4f, -1}, 0.3f}, {0.6f, -0.64f, 0.48f}},
    };
    for (const Case& c : cases)
    {
        PxVec3 dir = c.dir * (1.0f / c.dir.magnitude());
        ExpectMatchesReference(c.capsule, dir, 5.0f, soup, c.what);
    }
    // Rays fall through the holes too.
    PxRaycastBuffer ray;
    EXPECT_FALSE(scene->raycast(PxVec3(-0.75f, 3, 0.25f), PxVec3(0, -1, 0), 5, ray));
    EXPECT_TRUE(scene->raycast(PxVec3(-0.75f, 3, -0.25f), PxVec3(0, -1, 0), 5, ray));
}

TEST_F(MeshSweepTest, BoxSweepsMeetMeshesWhereTheyMeetTheSameConvexSolid)
{
    // A box swept onto a mesh floor stops where it stops on a box floor of the same top; a turned box
    // meets the slope of the mesh where a ray from its lowest corner does.
    std::vector<SoupTriangle> soup = Floor();
    AddSoup(soup);
    PxSweepHit onMesh;
    PxQuat turned(0.2f, 0.3f, 0.1f, 0.93f);
    turned = turned.getNormalized();
    PxTransform pose(PxVec3(0.2f, 2, 0.4f), turned);
    ASSERT_TRUE(Sweep(PxBoxGeometry(0.5f, 0.3f, 0.4f), pose, PxVec3(0, -1, 0), 5, onMesh));
    float lowest = 1e9f;
    for (int corner = 0; corner < 8; ++corner)
    {
        PxVec3 local(corner & 1 ? 0.5f : -0.5f, corner & 2 ? 0.3f : -0.3f, corner & 4 ? 0.4f : -0.4f);
        lowest = std::min(lowest, pose.transform(local).y);
    }
    EXPECT_NEAR(onMesh.distance, lowest, 1e-4f);
    EXPECT_NEAR(onMesh.normal.y, 1.0f, 1e-4f);
    EXPECT_NEAR(onMesh.position.y, 0.0f, 1e-3f);

    // An upright box into the wall.
    TearDown();
    SetUp();
    soup = SlopeAndWall();
    AddSoup(soup);
    PxSweepHit intoWall;
    ASSERT_TRUE(Sweep(PxBoxGeometry(0.5f, 0.5f, 0.5f), PxTransform(PxVec3(0, 1, -2)), PxVec3(1, 0, 0), 4, intoWall));
    EXPECT_NEAR(intoWall.distance, 1.5f, 1e-4f);
    EXPECT_NEAR(intoWall.normal.x, -1.0f, 1e-4f);
}

TEST_F(MeshSweepTest, StartingInsideIsAnsweredOnlyWhenAsked)
{
    std::vector<SoupTriangle> soup = SlopeAndWall();
    AddSoup(soup);
    // Sunk 0.1 m into the slope's foot, moving towards the wall 2 m away.
    Capsule c{{1.6f, 0.2f, -0.2f}, {1.6f, 1.2f, -0.2f}, 0.3f};
    PxCapsuleGeometry capsule(c.radius, 0.5f);
    PxSweepHit hit;
    ASSERT_TRUE(Sweep(capsule, CapsulePose(c), PxVec3(0, 0, 1), 3, hit,
                      PxHitFlag::eDISTANCE | PxHitFlag::eNORMAL | PxHitFlag::eSTART_OVERLAP));
    EXPECT_EQ(hit.distance, 0.0f);
    EXPECT_TRUE(hit.flags & PxHitFlag::eSTART_OVERLAP);
    EXPECT_GT(hit.normal.y, 0.5f);

    // Sunk 0.1 m into the wall: with the flag the way out is −X; without it the wall's triangle is
    // passed by, and a free capsule meets the wall as usual.
    Capsule free{{1.0f, 0.5f, -1.0f}, {1.0f, 1.5f, -1.0f}, 0.3f};
    PxTransform sunkAtWall(PxVec3(1.9f, 1.0f, -1.0f), CapsulePose(free).q);
    ASSERT_TRUE(Sweep(capsule, sunkAtWall, PxVec3(0, -1, 0), 3, hit,
                      PxHitFlag::eDISTANCE | PxHitFlag::eNORMAL | PxHitFlag::eSTART_OVERLAP));
    EXPECT_EQ(hit.distance, 0.0f);
    EXPECT_NEAR(hit.normal.x, -1.0f, 1e-3f);
    EXPECT_FALSE(Sweep(capsule, sunkAtWall, PxVec3(1, 0, 0), 3, hit));
    ASSERT_TRUE(Sweep(capsule, CapsulePose(free), PxVec3(1, 0, 0), 3, hit));
    EXPECT_FALSE(hit.flags & PxHitFlag::eSTART_OVERLAP);
    EXPECT_NEAR(hit.distance, 0.7f, 1e-4f);

    // The same on a convex floor: a capsule sunk into a box.
    TearDown();
    SetUp();
    AddGround(*scene);
    ASSERT_TRUE(Sweep(capsule, CapsulePose({{0, 0.1f, 0}, {0, 1.1f, 0}, 0.3f}), PxVec3(1, 0, 0), 3, hit,
                      PxHitFlag::eDISTANCE | PxHitFlag::eNORMAL | PxHitFlag::eSTART_OVERLAP));
    EXPECT_EQ(hit.distance, 0.0f);
    EXPECT_TRUE(hit.flags & PxHitFlag::eSTART_OVERLAP);
    EXPECT_NEAR(hit.normal.y, 1.0f, 1e-3f);
}

TEST_F(MeshSweepTest, OverlapsSeeMeshTrianglesAndTheSolidUnderAHeightField)
{
    std::vector<SoupTriangle> soup = Floor();
    AddSoup(soup);
    const std::vector<std::pair<int, int>> holes = {{2, 4}};
    PxHeightField* field = MakeField(*physics, 9, 9, Hill, holes, -2.0f);
    ASSERT_NE(field, nullptr);
    AddField(field, PxHeightFieldGeometry(field, 0, 0.005f, 0.5f, 0.5f), PxVec3(10, 0, 0));
    struct Case
    {
        const char* what;
        PxVec3 centre;
        float radius;
        bool overlaps;
    };
    const Case cases[] = {
        {"cutting the floor", {0.5f, 0.2f, 0.5f}, 0.3f, true},
        {"touching the floor from above", {0.5f, 0.3f, 0.5f}, 0.3f, true},
        {"above the floor", {0.5f, 0.35f, 0.5f}, 0.3f, false},
        {"beside the floor", {3.5f, 0.0f, 0.0f}, 0.3f, false},
        {"sunk under the hill's top, within its solid", {12, 1.0f, 2}, 0.3f, true},
        {"below the hill's solid", {12, -3.0f, 2}, 0.3f, false},
        {"in the hole, clear of its rim", {11.25f, 1.4f, 2.25f}, 0.1f, false},
        {"over the hill, clear", {12, 2.5f, 2}, 0.3f, false},
    };
    for (const Case& c : cases)
    {
        PxOverlapBuffer buffer;
        scene->overlap(PxSphereGeometry(c.radius), PxTransform(c.centre), buffer);
        EXPECT_EQ(buffer.hasBlock, c.overlaps) << c.what;
    }
}

TEST_F(MeshSweepTest, MeshSweepHitsNameTheSourceTriangle)
{
    // Cooking drops source triangle 0, so cooked triangle 0 is source triangle 1.
    AddSoup(Floor(), true);
    PxSweepHit hit;
    // Over cell (−3, −3), in its first triangle (corner side of (x, z) = (−3, −3)).
    ASSERT_TRUE(Sweep(PxSphereGeometry(0.1f), PxTransform(PxVec3(-2.8f, 1, -2.8f)), PxVec3(0, -1, 0), 2, hit));
    EXPECT_EQ(hit.faceIndex, 1u);
    // Height fields name no face.
    TearDown();
    SetUp();
    PxHeightField* field = MakeField(*physics, 9, 9, Hill);
    AddField(field, PxHeightFieldGeometry(field, 0, 0.005f, 0.5f, 0.5f), PxVec3());
    ASSERT_TRUE(Sweep(PxSphereGeometry(0.1f), PxTransform(PxVec3(2, 5, 2)), PxVec3(0, -1, 0), 6, hit));
    EXPECT_EQ(hit.faceIndex, 0xFFFFFFFFu);
}
} // namespace

namespace
{
float FlatField(int, int)
{
    return 0;
}

TEST_F(MeshSweepTest, BodiesFallThroughHeightFieldHoles)
{
    // A flat field of 1 m cells over [0, 8]², a 2 × 2 m hole at its middle, and a floor 3 m below.
    const std::vector<std::pair<int, int>> holes = {{3, 3}, {3, 4}, {4, 3}, {4, 4}};
    PxHeightField* field = MakeField(*physics, 9, 9, FlatField, holes);
    ASSERT_NE(field, nullptr);
    AddField(field, PxHeightFieldGeometry(field, 0, 0.01f, 1.0f, 1.0f), PxVec3(0, 0, 0));
    PxRigidStatic* floor = physics->createRigidStatic(PxTransform(PxVec3(4, -4, 4)));
    floor->createShape(PxBoxGeometry(10, 1, 10), *material);
    scene->addActor(*floor);
    PxRigidDynamic* overHole = AddBody(*scene, PxVec3(4, 1, 4), PxSphereGeometry(0.3f));
    PxRigidDynamic* beside = AddBody(*scene, PxVec3(1.5f, 1, 1.5f), PxSphereGeometry(0.3f));
    Step(*scene, 100);
    EXPECT_NEAR(overHole->getGlobalPose().p.y, -3 + 0.3f, 0.05f);
    EXPECT_NEAR(beside->getGlobalPose().p.y, 0.3f, 0.05f);
}
} // namespace

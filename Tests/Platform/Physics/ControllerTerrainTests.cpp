// Character controllers on triangle meshes and height fields: freed from a shape they start in, and a
// course over a mesh floor past a rock, across a height-field hill and down one of its holes.
#include <algorithm>
#include <cmath>
#include <vector>

#include "Tests/Platform/Physics/KitTestSupport.h"

namespace
{
constexpr PxReal kTerrainSkin = 0.08f;
constexpr PxReal kTerrainRadius = 0.3f;
constexpr PxReal kTerrainCylinder = 1.4f;
// From the capsule's centre down to its lowest point, and to where it stands with the skin kept.
constexpr double kTerrainFeet = kTerrainCylinder * 0.5 + kTerrainRadius;
constexpr double kTerrainStanding = kTerrainFeet + kTerrainSkin;

class ControllerTerrainTest : public KitTest
{
public:
    void SetUp() override
    {
        KitTest::SetUp();
        cooking = PxCreateCooking(PX_PHYSICS_VERSION, *foundation, PxCookingParams(physics->getTolerancesScale()));
        scene = CreateScene();
        // Far below everything else: where a capsule lands when it falls through.
        AddGround(*scene);
        manager = PxCreateControllerManager(*scene);
    }
    void TearDown() override
    {
        manager->release();
        scene->release();
        cooking->release();
        KitTest::TearDown();
    }
    PxController* AddController(const PxExtendedVec3& at)
    {
        PxCapsuleControllerDesc desc;
        desc.position = at;
        desc.radius = kTerrainRadius;
        desc.height = kTerrainCylinder;
        desc.contactOffset = kTerrainSkin;
        desc.stepOffset = 0.3f;
        desc.slopeLimit = std::cos(45.0f / 180.0f * 3.1415927f);
        desc.material = material;
        return manager->createController(desc);
    }
    // A static box whose top is at y = 1 over x, z in [−2, 2].
    void AddBoxFloor()
    {
        PxRigidStatic* actor = physics->createRigidStatic(PxTransform(PxVec3(0, 0.5f, 0)));
        actor->createShape(PxBoxGeometry(2, 0.5f, 2), *material);
        scene->addActor(*actor);
    }
    // A grid of 1 m squares facing up at height y over [x0, x1] × [z0, z1], as a static mesh.
    void AddMeshFloor(float y, int x0, int x1, int z0, int z1)
    {
        std::vector<PxVec3> points;
        std::vector<PxU16> indices;
        for (int x = x0; x <= x1; ++x)
            for (int z = z0; z <= z1; ++z)
                points.push_back(PxVec3(float(x), y, float(z)));
        const int across = z1 - z0 + 1;
        for (int x = 0; x < x1 - x0; ++x)
            for (int z = 0; z + 1 < across; ++z)
            {
                PxU16 p00 = PxU16(x * across + z), p01 = PxU16(p00 + 1), p10 = PxU16(p00 + across),
                      p11 = PxU16(p10 + 1);
                indices.insert(indices.end(), {p00, p01, p10, p10, p01, p11});
            }
        AddMesh(points, indices, PxVec3());
    }
    // A closed cube of half size h centred at the position, as a static mesh.
    void AddMeshRock(const PxVec3& centre, float h)
    {
        std::vector<PxVec3> points = {{-h, -h, -h}, {h, -h, -h}, {h, h, -h}, {-h, h, -h},
                                      {-h, -h, h},  {h, -h, h},  {h, h, h},  {-h, h, h}};
        std::vector<PxU16> indices = {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4,
                                      3, 7, 6, 3, 6, 2, 0, 4, 7, 0, 7, 3, 1, 2, 6, 1, 6, 5};
        AddMesh(points, indices, centre);
    }
    void AddMesh(const std::vector<PxVec3>& points, const std::vector<PxU16>& indices, const PxVec3& at)
    {
        PxTriangleMeshDesc desc;
        desc.points.data = points.data();
        desc.points.stride = sizeof(PxVec3);
        desc.points.count = PxU32(points.size());
        desc.triangles.data = indices.data();
        desc.triangles.stride = 6;
        desc.triangles.count = PxU32(indices.size() / 3);
        desc.flags = PxMeshFlag::e16_BIT_INDICES;
        BytesOut out;
        ASSERT_TRUE(cooking->cookTriangleMesh(desc, out));
        BytesIn in(out.bytes.data(), out.bytes.size());
        PxTriangleMesh* mesh = physics->createTriangleMesh(in);
        ASSERT_NE(mesh, nullptr);
        PxRigidStatic* actor = physics->createRigidStatic(PxTransform(at));
        actor->createShape(PxTriangleMeshGeometry(mesh), *material);
        scene->addActor(*actor);
        mesh->release();
    }
    // A height field of 0.5 m cells with its first sample at the position; heights in centimetres.
    void AddField(const PxVec3& at, int rows, int columns, float (*centimetres)(int, int),
                  bool (*hole)(int, int) = nullptr, float thickness = -1.0f)
    {
        std::vector<PxHeightFieldSample> samples(size_t(rows * columns));
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c)
            {
                PxHeightFieldSample& sample = samples[size_t(r * columns + c)];
                sample.height = int16_t(std::lround(centimetres(r, c)));
                if (hole != nullptr && hole(r, c))
                    sample.materialIndex0 = sample.materialIndex1 = kHeightFieldHoleMaterial;
            }
        PxHeightFieldDesc desc;
        desc.nbRows = PxU32(rows);
        desc.nbColumns = PxU32(columns);
        desc.samples.data = samples.data();
        desc.samples.stride = sizeof(PxHeightFieldSample);
        desc.thickness = thickness;
        PxHeightField* field = physics->createHeightField(desc);
        ASSERT_NE(field, nullptr);
        PxRigidStatic* actor = physics->createRigidStatic(PxTransform(at));
        actor->createShape(PxHeightFieldGeometry(field, 0, 0.01f, 0.5f, 0.5f), *material);
        scene->addActor(*actor);
        field->release();
    }
    // The top of whatever lies under the controller's centre.
    float SurfaceUnder(PxController& controller)
    {
        PxShape* own = nullptr;
        controller.getActor()->getShapes(&own, 1);
        BlockAllButOne filter;
        filter.passThrough = own;
        const PxExtendedVec3& p = controller.getPosition();
        PxRaycastBuffer ray;
        PxQueryFilterData data(PxFilterData(), PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC | PxQueryFlag::ePREFILTER);
        scene->raycast(PxVec3(float(p.x), float(p.y), float(p.z)), PxVec3(0, -1, 0), 100, ray, PxHitFlag::eDISTANCE,
                       data, &filter);
        return ray.hasBlock ? ray.block.position.y : -1e9f;
    }

    PxCooking* cooking = nullptr;
    PxScene* scene = nullptr;
    PxControllerManager* manager = nullptr;
};

float TerrainFlat(int, int)
{
    return 0;
}

TEST_F(ControllerTerrainTest, AMoveFreesACapsuleStartedInsideAShape)
{
    // Each floor's top is at y = 1 over x, z in [−2, 2]; the capsule starts 0.2 m into it (the height
    // field's case: wholly under its surface, inside its solid) and moves a little down.
    struct Case
    {
        const char* what;
        void (*build)(ControllerTerrainTest&);
        double startY;
    };
    const Case cases[] = {
        {"box floor", [](ControllerTerrainTest& t) { t.AddBoxFloor(); }, kTerrainFeet + 0.8},
        {"mesh floor", [](ControllerTerrainTest& t) { t.AddMeshFloor(1, -2, 2, -2, 2); }, kTerrainFeet + 0.8},
        {"height field, cut into", [](ControllerTerrainTest& t) { t.AddField(PxVec3(-2, 1, -2), 9, 9, TerrainFlat); },
         kTerrainFeet + 0.8},
        {"height field, sunk below",
         [](ControllerTerrainTest& t) { t.AddField(PxVec3(-2, 1, -2), 9, 9, TerrainFlat, nullptr, -4.0f); }, 0.5},
    };
    for (const Case& c : cases)
    {
        TearDown();
        SetUp();
        c.build(*this);
        PxController* controller = AddController(PxExtendedVec3(0.2, c.startY, 0.3));
        ASSERT_NE(controller, nullptr) << c.what;
        PxControllerFilters filters;
        PxControllerCollisionFlags flags = controller->move(PxVec3(0, -0.05f, 0), 0.001f, 0.02f, filters);
        EXPECT_TRUE(flags & PxControllerCollisionFlag::eCOLLISION_DOWN) << c.what;
        EXPECT_NEAR(1.0 + kTerrainStanding, controller->getPosition().y, 0.01) << c.what;
        // Standing there, the next moves walk on it.
        for (int i = 0; i < 20; ++i)
            flags = controller->move(PxVec3(0.05f, -0.05f, 0), 0.001f, 0.02f, filters);
        EXPECT_TRUE(flags & PxControllerCollisionFlag::eCOLLISION_DOWN) << c.what;
        EXPECT_NEAR(1.0 + kTerrainStanding, controller->getPosition().y, 0.01) << c.what;
        EXPECT_NEAR(1.2, controller->getPosition().x, 0.01) << c.what;
    }
}

// A ridge across the field's rows (along X), peaking 1.5 m high at column 10 (z = 15 in the course);
// at most about 25° steep.
float TerrainRidge(int, int column)
{
    float dz = (float(column) - 10.0f) * 0.5f;
    return 150.0f * std::exp(-dz * dz / 8.0f);
}

// A 1.5 m square hole beyond the ridge, where the course ends.
bool TerrainHole(int row, int column)
{
    return row >= 10 && row <= 12 && column >= 18 && column <= 20;
}

TEST_F(ControllerTerrainTest, ACourseOverAMeshFloorAndAHeightFieldHill)
{
    // The mesh floor at y = 1 for z in [−2, 10]; the ridge from z = 10 to 22; a rock on the floor.
    AddMeshFloor(1, -4, 4, -2, 10);
    AddField(PxVec3(-4, 1, 10), 17, 25, TerrainRidge, TerrainHole);
    AddMeshRock(PxVec3(0, 1.5f, 4), 0.5f);
    PxController* controller = AddController(PxExtendedVec3(0, 1 + kTerrainStanding, -1));
    ASSERT_NE(controller, nullptr);

    // The input timeline: walk into the rock, step aside, walk over the ridge, into the hole, wait.
    struct Leg
    {
        float seconds;
        PxVec3 velocity;
    };
    const Leg legs[] = {
        {2.0f, {0, 0, 3}}, {1.5f, {1, 0, 0}}, {5.0f, {0, 0, 3}}, {1.0f, {0, 0, 1.5f}}, {1.0f, {0, 0, 0}}};
    const float dt = 0.02f;
    PxControllerFilters filters;
    float fall = 0;
    double highest = 0;
    int frames = 0, grounded = 0;
    PxControllerCollisionFlags flags = 0;
    for (size_t leg = 0; leg < std::size(legs); ++leg)
    {
        for (int frame = 0; frame < int(legs[leg].seconds / dt + 0.5f); ++frame)
        {
            fall = (flags & PxControllerCollisionFlag::eCOLLISION_DOWN) ? -1.0f : fall - 9.81f * dt;
            flags = controller->move((legs[leg].velocity + PxVec3(0, fall, 0)) * dt, 0.001f, dt, filters);
            const PxExtendedVec3& p = controller->getPosition();
            highest = std::max(highest, p.y);
            ++frames;
            grounded += (flags & PxControllerCollisionFlag::eCOLLISION_DOWN) ? 1 : 0;
            // Never into the floor, the ridge or the rock's top.
            EXPECT_GE(p.y - kTerrainFeet, SurfaceUnder(*controller) - 0.02f) << "leg " << leg << " frame " << frame;
        }
        const PxExtendedVec3& p = controller->getPosition();
        switch (leg)
        {
        case 0:
            EXPECT_NEAR(4 - 0.5 - kTerrainRadius - kTerrainSkin, p.z, 0.02) << "stopped by the rock";
            EXPECT_TRUE(flags & PxControllerCollisionFlag::eCOLLISION_SIDES);
            break;
        case 2:
            EXPECT_GT(p.z, 17.5) << "over the ridge";
            EXPECT_NEAR(1.5, p.x, 0.02);
            EXPECT_GT(highest, 1 + 1.5 + kTerrainStanding - 0.05) << "it climbed the ridge";
            break;
        case 4:
            EXPECT_NEAR(kTerrainStanding, p.y, 0.02) << "down the hole, onto the ground below";
            break;
        default:
            break;
        }
    }
    EXPECT_GT(grounded, frames * 8 / 10);
}
} // namespace

namespace
{
TEST_F(ControllerTerrainTest, AMoveAmongMoreShapesThanItGathersStillMeetsThem)
{
    // 100 pebbles around the path (more than a move gathers) and a wall ahead: the sweeps then go to
    // the scene, and the wall still stops the capsule.
    for (int i = 0; i < 100; ++i)
    {
        PxRigidStatic* pebble = physics->createRigidStatic(
            PxTransform(PxVec3(-1.5f + 0.3f * float(i % 10), 0.05f, -1.5f + 0.3f * float(i / 10))));
        pebble->createShape(PxBoxGeometry(0.02f, 0.02f, 0.02f), *material);
        scene->addActor(*pebble);
    }
    AddBoxFloor();
    PxRigidStatic* wall = physics->createRigidStatic(PxTransform(PxVec3(0, 2, 1.5f)));
    wall->createShape(PxBoxGeometry(2, 1, 0.5f), *material);
    scene->addActor(*wall);
    PxController* controller = AddController(PxExtendedVec3(0, 1 + kTerrainStanding, 0));
    ASSERT_NE(controller, nullptr);
    PxControllerFilters filters;
    PxControllerCollisionFlags flags = 0;
    for (int i = 0; i < 30; ++i)
        flags = controller->move(PxVec3(0, -0.01f, 0.1f), 0.001f, 0.02f, filters);
    EXPECT_TRUE(flags & PxControllerCollisionFlag::eCOLLISION_SIDES);
    EXPECT_NEAR(1.0 - kTerrainRadius - kTerrainSkin, controller->getPosition().z, 0.02);
}
} // namespace

// Character controllers on a ground box: steps and ramps climbed or refused, a ceiling, the gap kept,
// the hit reports, the filters, and the manager's bookkeeping.
#include <cmath>
#include <vector>

#include "Tests/Platform/Physics/KitTestSupport.h"

namespace
{
// Puts capsule controllers among static boxes, moves them once or in many small steps, and checks
// where they end, which collision flags the last move returned and which hits were recorded. The
// fixture makes a scene with a ground and a controller manager for it; its helpers add boxes,
// ramps and capsules, and Walk repeats one displacement. AddController starts a capsule standing
// on the ground, and a test that needs another height calls setPosition afterwards. The manager is
// released before its scene, and both before the base fixture is torn down.
constexpr PxReal kSkin = 0.08f;
constexpr PxReal kRadius = 0.3f;
constexpr PxReal kCylinder = 1.4f;
// Standing on the ground (top at y = 0) with the skin below.
constexpr double kStandingY = kCylinder * 0.5 + kRadius + kSkin;

// Hits are stored as copies in the order they are reported, so tests can check both number and
// order after a move. Nothing empties the vectors between moves; a test that wants one move's hits
// clears them first.
class RecordingReport : public PxUserControllerHitReport
{
public:
    void onShapeHit(const PxControllerShapeHit& hit) override { shapes.push_back(hit); }
    void onControllerHit(const PxControllersHit& hit) override { controllers.push_back(hit); }
    void onObstacleHit(const PxControllerObstacleHit&) override {}
    std::vector<PxControllerShapeHit> shapes;
    std::vector<PxControllersHit> controllers;
};

// Answering false for a pair lets the moving controller go through the other one.
class RefuseControllers : public PxControllerFilterCallback
{
public:
    bool filter(const PxController&, const PxController&) override { return false; }
};

class ControllerTest : public KitTest
{
protected:
    void SetUp() override
    {
        KitTest::SetUp();
        scene = CreateScene();
        AddGround(*scene);
        manager = PxCreateControllerManager(*scene);
    }
    void TearDown() override
    {
        manager->release();
        scene->release();
        KitTest::TearDown();
    }
    PxCapsuleController* AddController(double x, double z, PxUserControllerHitReport* report = nullptr)
    {
        PxCapsuleControllerDesc desc;
        // The position is the capsule's centre: 0.7 + 0.3 + 0.08 = 1.08, which leaves its lowest
        // point 0.08 above the ground.
        desc.position = PxExtendedVec3(x, kStandingY, z);
        desc.radius = kRadius;
        desc.height = kCylinder;
        desc.contactOffset = kSkin;
        // Lies between the 0.25 and 0.5 steps of the climbing test, so one is within the limit and
        // the other beyond it.
        desc.stepOffset = 0.3f;
        // The limit is the cosine of the steepest walkable angle, about 0.707 here. A 30 degree
        // ramp has 0.866 and passes; a 60 degree ramp has 0.5 and does not.
        desc.slopeLimit = std::cos(45.0f / 180.0f * 3.1415927f);
        desc.material = material;
        desc.reportCallback = report;
        return static_cast<PxCapsuleController*>(manager->createController(desc));
    }
    // The returned shape belongs to its actor; tests use the pointer to recognise it in reports or
    // to filter it out.
    PxShape* AddBox(const PxVec3& centre, const PxVec3& halfExtents, const PxQuat& rotation = PxQuat())
    {
        PxRigidStatic* actor = physics->createRigidStatic(PxTransform(centre, rotation));
        PxShape* shape = actor->createShape(PxBoxGeometry(halfExtents), *material);
        scene->addActor(*actor);
        return shape;
    }
    // A ramp rising along +Z at the angle, its foot at z = 1 on the ground.
    void AddRamp(float degrees)
    {
        float a = degrees / 180.0f * 3.1415927f;
        // Two perpendicular unit vectors in the YZ plane. At 30 degrees the normal is (0, 0.866,
        // -0.5) and the slope direction (0, 0.5, 0.866).
        PxVec3 normal(0, std::cos(a), -std::sin(a)), upSlope(0, std::sin(a), std::cos(a));
        // The box is 6 m long, so going half of that up from the foot gives the middle of its top
        // face, at 30 degrees about (0, 1.5, 3.6).
        PxVec3 topCentre = PxVec3(0, 0, 1) + upSlope * 3.0f;
        // The centre lies half a thickness below the top face. The rotation about X is negative
        // because a positive one would tip the +Z end down.
        AddBox(topCentre - normal * 0.1f, PxVec3(2, 0.1f, 3), PxQuat(-std::sin(a / 2), 0, 0, std::cos(a / 2)));
    }
    // Returns the flags of the last move alone, as each move overwrites those before it. With the
    // default displacement, 50 moves ask for 2.5 m along +Z.
    PxControllerCollisionFlags Walk(PxController& controller, int moves, const PxVec3& each = PxVec3(0, 0, 0.05f))
    {
        PxControllerFilters filters;
        PxControllerCollisionFlags flags = 0;
        for (int i = 0; i < moves; ++i)
            flags = controller.move(each, 0.001f, 0.02f, filters);
        return flags;
    }

    PxScene* scene = nullptr;
    PxControllerManager* manager = nullptr;
};

TEST_F(ControllerTest, StepsAndRampsAreClimbedUpToTheirLimits)
{
    struct Case
    {
        const char* what;
        float stepHeight; // 0: a ramp of rampDegrees
        float rampDegrees;
        bool climbed;
        PxControllerCollisionFlags lastFlags;
    };
    const Case cases[] = {
        {"0.25 m step", 0.25f, 0, true, PxControllerCollisionFlag::eCOLLISION_DOWN},
        {"0.5 m step", 0.5f, 0, false,
         PxControllerCollisionFlag::eCOLLISION_SIDES | PxControllerCollisionFlag::eCOLLISION_DOWN},
        {"30 degree ramp", 0, 30, true, PxControllerCollisionFlag::eCOLLISION_DOWN},
        {"60 degree ramp", 0, 60, false, PxControllerCollisionFlag::eCOLLISION_SIDES},
    };
    for (const Case& c : cases)
    {
        // Each case needs an empty scene. Tearing down first undoes the framework's own SetUp, and
        // the last SetUp is left for its final TearDown, so the calls stay paired.
        TearDown();
        SetUp();
        if (c.stepHeight > 0)
            AddBox(PxVec3(0, c.stepHeight * 0.5f, 3), PxVec3(2, c.stepHeight * 0.5f, 2));
        else
            AddRamp(c.rampDegrees);
        PxController* controller = AddController(0, 0);
        ASSERT_NE(controller, nullptr) << c.what;
        PxControllerCollisionFlags flags = Walk(*controller, 50);
        const PxExtendedVec3& p = controller->getPosition();
        EXPECT_EQ(c.lastFlags, flags) << c.what;
        if (c.climbed)
        {
            // The obstacle starts at z = 1 and an unhindered walk ends at 2.5, so passing 2 means
            // the capsule got well onto it, while a refused one stays short of 1.
            EXPECT_GT(p.z, 2.0) << c.what;
            EXPECT_GT(p.y, kStandingY + 0.2) << c.what;
        }
        else
        {
            EXPECT_LT(p.z, 1.0) << c.what;
            EXPECT_LT(p.y, kStandingY + 0.05) << c.what;
        }
    }
}

TEST_F(ControllerTest, ACeilingStopsARiseWithTheUpFlagAndTheSkinKept)
{
    // The capsule's top is at 2.08; the ceiling's underside at 2.5.
    AddBox(PxVec3(0, 3, 0), PxVec3(2, 0.5f, 2));
    PxController* controller = AddController(0, 0);
    // The rise asks for 1 m but only 0.42 m is free, so the top should stop at 2.42 rather than
    // reach 3.08.
    EXPECT_EQ(PxControllerCollisionFlag::eCOLLISION_UP, Walk(*controller, 1, PxVec3(0, 1, 0)));
    double top = controller->getPosition().y + kCylinder * 0.5 + kRadius;
    EXPECT_NEAR(2.5 - kSkin, top, 0.01);
}

TEST_F(ControllerTest, LandingKeepsAboutTheContactOffsetAndReportsEachShapeOnce)
{
    RecordingReport report;
    PxShape* wall = AddBox(PxVec3(0, 1, 1.5f), PxVec3(2, 1, 0.5f));
    PxController* controller = AddController(0, 0, &report);
    // Lifted 0.5 m so that the 1 m fall in the next move is cut short by the ground.
    controller->setPosition(PxExtendedVec3(0, kStandingY + 0.5, 0));
    // Falls and slides into the wall in one move: the wall and the ground, each once.
    PxControllerCollisionFlags flags = Walk(*controller, 1, PxVec3(0, -1, 2));
    EXPECT_EQ(PxControllerCollisionFlag::eCOLLISION_SIDES | PxControllerCollisionFlag::eCOLLISION_DOWN, flags);
    const PxExtendedVec3& p = controller->getPosition();
    EXPECT_NEAR(kStandingY, p.y, 0.01);
    // The wall's near face is at z = 1, so the centre stops at 1 - 0.3 - 0.08 = 0.62.
    EXPECT_NEAR(1.0 - kRadius - kSkin, p.z, 0.01);
    ASSERT_EQ(2u, report.shapes.size());
    // The order matters: the wall is expected first and the ground second. The normals point from
    // the shape towards the capsule, so -Z for the wall and +Y for the ground.
    EXPECT_EQ(wall, report.shapes[0].shape);
    EXPECT_EQ(controller, report.shapes[0].controller);
    EXPECT_LT(report.shapes[0].worldNormal.z, -0.9f);
    EXPECT_GT(report.shapes[1].worldNormal.y, 0.9f);
    EXPECT_NEAR(1.0, report.shapes[0].worldPos.z, 0.01);
}

TEST_F(ControllerTest, FiltersLetShapesAndControllersBePassedThrough)
{
    RecordingReport report;
    PxShape* wall = AddBox(PxVec3(0, 1, 1.5f), PxVec3(2, 1, 0.5f));
    PxController* controller = AddController(0, 0, &report);
    PxController* other = AddController(0, -2);

    BlockAllButOne shapes;
    shapes.passThrough = wall;
    PxFilterData data;
    PxControllerFilters filters(&data, &shapes);
    // The wall fills z from 1 to 2, so arriving at the full 3 m is possible only by going through
    // it.
    controller->move(PxVec3(0, 0, 3), 0.001f, 0.02f, filters);
    EXPECT_NEAR(3.0, controller->getPosition().z, 1e-4) << "the wall was filtered out";

    RefuseControllers refuse;
    PxControllerFilters noControllers(&data, &shapes, &refuse);
    // From z = 3 this aims at -2, right where the other capsule stands; the shape filter is still
    // needed for the wall on the way back.
    controller->move(PxVec3(0, 0, -5), 0.001f, 0.02f, noControllers);
    EXPECT_LT(controller->getPosition().z, -1.9) << "the other controller was filtered out";

    controller->setPosition(PxExtendedVec3(0, kStandingY, 0));
    // Drops whatever the earlier moves recorded, so the count below belongs to the next move
    // alone.
    report.controllers.clear();
    PxControllerFilters plain(&data);
    controller->move(PxVec3(0, 0, -5), 0.001f, 0.02f, plain);
    // Two radii and a single skin separate the centres, not one skin for each capsule: -2 + 0.6 +
    // 0.08 = -1.32.
    EXPECT_NEAR(-2.0 + 2 * kRadius + kSkin, controller->getPosition().z, 0.01);
    ASSERT_EQ(1u, report.controllers.size());
    EXPECT_EQ(other, report.controllers[0].other);
}

TEST_F(ControllerTest, TheManagerOwnsItsControllersAndRefusesBadDescriptors)
{
    PxCapsuleController* controller = static_cast<PxCapsuleController*>(AddController(0, 0));
    AddController(5, 0);
    EXPECT_EQ(2u, manager->getNbControllers());
    // Each controller is backed by one kinematic actor in the scene, which therefore counts among
    // the dynamic ones and goes when the controller is released.
    EXPECT_EQ(2u, scene->getNbActors(PxActorTypeSelectionFlag::eRIGID_DYNAMIC));
    PxRigidDynamic* actor = controller->getActor();
    EXPECT_TRUE(actor->getRigidBodyFlags() & PxRigidBodyFlag::eKINEMATIC);
    PxCapsuleGeometry capsule;
    PxShape* shape = nullptr;
    actor->getShapes(&shape, 1);
    ASSERT_TRUE(shape->getCapsuleGeometry(capsule));
    EXPECT_FLOAT_EQ(kRadius, capsule.radius);
    EXPECT_FLOAT_EQ(kCylinder * 0.5f, capsule.halfHeight);

    EXPECT_TRUE(controller->setHeight(3.0f));
    EXPECT_FALSE(controller->setRadius(-1.0f));
    // The geometry is read again because the local one is a copy. The accepted height shows as a
    // half height of 1.5, and the refused radius leaves the old one in place.
    ASSERT_TRUE(shape->getCapsuleGeometry(capsule));
    EXPECT_FLOAT_EQ(1.5f, capsule.halfHeight);
    EXPECT_FLOAT_EQ(kRadius, capsule.radius);

    controller->release();
    EXPECT_EQ(1u, manager->getNbControllers());
    EXPECT_EQ(1u, scene->getNbActors(PxActorTypeSelectionFlag::eRIGID_DYNAMIC));

    PxCapsuleControllerDesc bad;
    bad.radius = 0.5f;
    bad.height = 1;
    bad.material = material;
    // The radius, height and material are filled in, leaving the zero contact offset as the value
    // to be refused.
    bad.contactOffset = 0;
    EXPECT_EQ(nullptr, manager->createController(bad));
    EXPECT_TRUE(Reported(PxErrorCode::eINVALID_PARAMETER, "createController"));
}

TEST_F(ControllerTest, PositionsKeepDoublePrecisionFarFromTheOrigin)
{
    PxController* controller = AddController(0, 0);
    // Near 100000 neighbouring floats are about 0.0078 apart, so adding 0.002 would round back to
    // the same number. In double the 50 steps add up to 0.1.
    const double far = 100000.0;
    controller->setPosition(PxExtendedVec3(far, kStandingY + 10, far));
    Walk(*controller, 50, PxVec3(0.002f, 0, 0));
    EXPECT_NEAR(far + 0.1, controller->getPosition().x, 1e-6) << "float positions would round each step away";
}
} // namespace

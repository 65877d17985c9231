// The kit's numbers: drag, mass properties, kinematic targets, forces, sleeping, determinism.
#include <cstring>

#include "Tests/Platform/Physics/KitTestSupport.h"

namespace
{
// Without gravity or contacts, drag is the one thing that changes the velocities. Each step
// multiplies them by one minus damping times the step length, here 0.98, and the result after 50
// steps tells this apart from an exact exponential, which would give 3.679.
TEST_F(KitTest, DragScalesTheVelocityEveryStepWithoutClamping)
{
    PxScene* scene = CreateScene(PxVec3(0, 0, 0));
    PxRigidDynamic* body = AddBody(*scene, PxVec3(), PxSphereGeometry(0.5f));
    body->setLinearDamping(1.0f);
    body->setAngularDamping(1.0f);
    body->setLinearVelocity(PxVec3(10, 0, 0));
    body->setAngularVelocity(PxVec3(0, 0, 10));
    Step(*scene, 50);
    // 10 × (1 − 1 × 0.02)^50
    EXPECT_NEAR(body->getLinearVelocity().x, 3.642f, 0.001f);
    EXPECT_NEAR(body->getAngularVelocity().z, 3.642f, 0.001f);

    // A drag above 1/dt stops the body dead in one step instead of reversing it.
    body->setLinearDamping(100.0f);
    Step(*scene, 1);
    // The factor would be 1 - 100 × 0.02 = -1, turning 3.642 into -3.642. It is held at zero
    // instead, hence the exact comparison.
    EXPECT_EQ(body->getLinearVelocity().x, 0.0f);
    scene->release();
}

// One row of the mass table: a geometry, the mass to give it and the moments expected about its
// own axes.
struct MassCase
{
    const char* name;
    // The holder stores any kind of geometry by value, so one table can mix capsules, boxes and
    // spheres.
    PxGeometryHolder geometry;
    PxReal mass;
    PxVec3 moments;
};

// Expected moments follow the solid formulas. The box has full sides 1, 2 and 3, so about X it
// gives 6/12 × (4 + 9) = 6.5; the sphere gives 2/5 × 5 × 4 = 8 about each axis. For the capsule,
// volume splits the mass into 0.6 for the cylinder and 0.4 for the caps, and about its length that
// is 0.075 + 0.04 = 0.115.
TEST_F(KitTest, MassPropertiesOfOneShape)
{
    const MassCase cases[] = {
        {"capsule r 0.5, cylinder 1", PxGeometryHolder(PxCapsuleGeometry(0.5f, 0.5f)), 1.0f, PxVec3(0.1150f, 0.3025f, 0.3025f)},
        {"box 1 x 2 x 3", PxGeometryHolder(PxBoxGeometry(0.5f, 1.0f, 1.5f)), 6.0f, PxVec3(6.5f, 5.0f, 2.5f)},
        {"sphere r 2", PxGeometryHolder(PxSphereGeometry(2.0f)), 5.0f, PxVec3(8.0f, 8.0f, 8.0f)},
    };
    for (const MassCase& c : cases)
    {
        PxRigidDynamic* body = physics->createRigidDynamic(PxTransform());
        body->createShape(c.geometry.any(), *material);
        EXPECT_TRUE(PxRigidBodyExt::setMassAndUpdateInertia(*body, c.mass)) << c.name;
        PxVec3 moments = body->getMassSpaceInertiaTensor();
        EXPECT_NEAR(moments.x, c.moments.x, 1e-4f) << c.name;
        EXPECT_NEAR(moments.y, c.moments.y, 1e-4f) << c.name;
        EXPECT_NEAR(moments.z, c.moments.z, 1e-4f) << c.name;
        EXPECT_FLOAT_EQ(body->getMass(), c.mass) << c.name;
        // A single centred shape keeps the centre of mass at the actor's origin, without rounding.
        EXPECT_EQ(body->getCMassLocalPose().p, PxVec3()) << c.name;
        // These bodies are not added to a scene, so each one is released here.
        body->release();
    }
}

TEST_F(KitTest, MassPropertiesOfOffsetAndTurnedShapesGoIntoTheMassFrame)
{
    // Two unit cubes side by side: the centre between them, moments of a 2 × 1 × 1 box.
    PxRigidDynamic* pair = physics->createRigidDynamic(PxTransform());
    // Local poses have to be set before the mass update, which reads the shapes as they stand at
    // that moment.
    pair->createShape(PxBoxGeometry(0.5f, 0.5f, 0.5f), *material)->setLocalPose(PxTransform(PxVec3(1, 0, 0)));
    pair->createShape(PxBoxGeometry(0.5f, 0.5f, 0.5f), *material)->setLocalPose(PxTransform(PxVec3(2, 0, 0)));
    PxRigidBodyExt::setMassAndUpdateInertia(*pair, 2.0f);
    EXPECT_NEAR(pair->getCMassLocalPose().p.x, 1.5f, 1e-6f);
    PxVec3 moments = pair->getMassSpaceInertiaTensor();
    EXPECT_NEAR(moments.x, 2.0f / 12.0f * 2.0f, 1e-5f);
    // With mass 2 and sides 2, 1 and 1, the factor 5 is 2² + 1² and the factor 2 above is 1² + 1².
    // Each cube alone adds 1/6 plus 0.5² for its distance from the shared centre, and twice
    // 0.41667 is the same 0.8333.
    EXPECT_NEAR(moments.y, 2.0f / 12.0f * 5.0f, 1e-5f);
    EXPECT_NEAR(moments.z, 2.0f / 12.0f * 5.0f, 1e-5f);
    pair->release();

    // A 1 × 2 × 3 box turned 90° about Z: the mass frame turns with it, the moments stay.
    PxRigidDynamic* turned = physics->createRigidDynamic(PxTransform());
    PxShape* shape = turned->createShape(PxBoxGeometry(0.5f, 1.0f, 1.5f), *material);
    shape->setLocalPose(PxTransform(PxQuat(0, 0, 0.70710677f, 0.70710677f)));
    PxRigidBodyExt::setMassAndUpdateInertia(*turned, 6.0f);
    PxQuat frame = turned->getCMassLocalPose().q;
    PxVec3 m = turned->getMassSpaceInertiaTensor();
    // Turned, the box spans 2 along world X, 1 along Y and 3 along Z: 6/12 × (1 + 9) = 5 about X and
    // 6/12 × (4 + 9) = 6.5 about Y, read back through the mass frame.
    PxVec3 axisX = frame.rotateInv(PxVec3(1, 0, 0));
    // The moment about a direction is the sum of its squared components, each times the matching
    // principal moment. Reading it this way holds however the mass frame orders its axes, while
    // comparing m directly would depend on that order.
    PxReal aboutX = axisX.x * axisX.x * m.x + axisX.y * axisX.y * m.y + axisX.z * axisX.z * m.z;
    EXPECT_NEAR(aboutX, 5.0f, 1e-4f);
    PxVec3 axisY = frame.rotateInv(PxVec3(0, 1, 0));
    PxReal aboutY = axisY.x * axisY.x * m.x + axisY.y * axisY.y * m.y + axisY.z * axisY.z * m.z;
    EXPECT_NEAR(aboutY, 6.5f, 1e-4f);
    turned->release();
}

// Without a shape that counts, the update returns false but still sets the mass. A trigger shape
// adds no volume, so a body that has just a trigger is treated like one with no shape.
TEST_F(KitTest, MassPropertiesIgnoreTriggersAndNeedAShape)
{
    PxRigidDynamic* body = physics->createRigidDynamic(PxTransform());
    EXPECT_FALSE(PxRigidBodyExt::setMassAndUpdateInertia(*body, 3.0f));
    EXPECT_FLOAT_EQ(body->getMass(), 3.0f);
    body->createShape(PxBoxGeometry(1, 1, 1), *material, PxShapeFlag::eTRIGGER_SHAPE);
    EXPECT_FALSE(PxRigidBodyExt::setMassAndUpdateInertia(*body, 3.0f));
    body->release();
}

// A target is pending until the next step, which moves the body there and uses it up. Later steps
// without a target leave the body in place at zero velocity, and gravity does not pull it down.
TEST_F(KitTest, AKinematicTargetLastsOneStep)
{
    PxScene* scene = CreateScene();
    PxRigidDynamic* body = AddBody(*scene, PxVec3(0, 5, 0), PxBoxGeometry(0.5f, 0.5f, 0.5f));
    body->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, true);
    body->setKinematicTarget(PxTransform(PxVec3(1, 5, 0)));
    PxTransform target;
    EXPECT_TRUE(body->getKinematicTarget(target));
    Step(*scene, 1);
    EXPECT_NEAR(body->getGlobalPose().p.x, 1.0f, 1e-5f);
    // Moving 1 unit within one step of 0.02 s is a velocity of 50.
    EXPECT_NEAR(body->getLinearVelocity().x, 50.0f, 1e-2f);
    EXPECT_FALSE(body->getKinematicTarget(target));
    Step(*scene, 3);
    EXPECT_NEAR(body->getGlobalPose().p.x, 1.0f, 1e-5f);
    EXPECT_NEAR(body->getGlobalPose().p.y, 5.0f, 1e-5f);
    EXPECT_EQ(body->getLinearVelocity(), PxVec3());

    // Teleporting a kinematic body moves it without a velocity.
    body->setGlobalPose(PxTransform(PxVec3(7, 5, 0)));
    Step(*scene, 1);
    EXPECT_EQ(body->getGlobalPose().p, PxVec3(7, 5, 0));
    scene->release();
}

TEST_F(KitTest, AKinematicBodyPushesADynamicOne)
{
    PxScene* scene = CreateScene(PxVec3(0, 0, 0));
    PxRigidDynamic* pusher = AddBody(*scene, PxVec3(0, 0, 0), PxBoxGeometry(0.5f, 0.5f, 0.5f));
    pusher->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, true);
    PxRigidDynamic* box = AddBody(*scene, PxVec3(1.05f, 0, 0), PxBoxGeometry(0.5f, 0.5f, 0.5f));
    // The target is set anew before each step because it lasts for one only. Moving 0.02 per step,
    // the pusher closes the initial gap of 0.05 during the third step and ends at x = 0.4.
    for (int i = 1; i <= 20; ++i)
    {
        pusher->setKinematicTarget(PxTransform(PxVec3(0.02f * i, 0, 0)));
        Step(*scene, 1);
    }
    // Two half extents of 0.5 put the box at about 1.4 when it just touches the pusher. The bound
    // of 1.2 leaves room for some overlap, yet lies clearly beyond the start at 1.05.
    EXPECT_GT(box->getGlobalPose().p.x, 1.2f);
    scene->release();
}

TEST_F(KitTest, AnImpulseActsAtTheNextSimulate)
{
    PxScene* scene = CreateScene(PxVec3(0, 0, 0));
    PxRigidDynamic* body = AddBody(*scene, PxVec3(), PxSphereGeometry(0.5f), 2.0f);
    // Bodies have some angular damping by default, which would take a little off the spin checked
    // at the end.
    body->setAngularDamping(0);
    body->addForce(PxVec3(4, 0, 0), PxForceMode::eIMPULSE);
    // The force is stored until the next simulate, so the velocity still reads zero here.
    EXPECT_EQ(body->getLinearVelocity(), PxVec3());
    Step(*scene, 1);
    EXPECT_NEAR(body->getLinearVelocity().x, 2.0f, 1e-5f);
    // The impulse of 4 on mass 2 gives a velocity of 2, and the position already moves with that
    // new velocity in the same step: 2 × 0.02 = 0.04.
    EXPECT_NEAR(body->getGlobalPose().p.x, 0.04f, 1e-5f);

    // A velocity change ignores the mass; a force acts over one step only.
    body->addForce(PxVec3(0, 3, 0), PxForceMode::eVELOCITY_CHANGE);
    body->addForce(PxVec3(0, 0, 100), PxForceMode::eFORCE);
    Step(*scene, 1);
    EXPECT_NEAR(body->getLinearVelocity().y, 3.0f, 1e-5f);
    EXPECT_NEAR(body->getLinearVelocity().z, 100.0f / 2.0f * 0.02f, 1e-5f);
    Step(*scene, 1);
    // A second step without a new force leaves the velocity at 1. Had the force been kept, it
    // would have gained another 100 / 2 × 0.02 = 1.
    EXPECT_NEAR(body->getLinearVelocity().z, 1.0f, 1e-5f);

    body->addTorque(PxVec3(0, 0, 2), PxForceMode::eVELOCITY_CHANGE);
    Step(*scene, 1);
    EXPECT_NEAR(body->getAngularVelocity().z, 2.0f, 1e-4f);
    scene->release();
}

TEST_F(KitTest, ARestingBoxFallsAsleepAfterTheWakeCounterRunsOut)
{
    PxScene* scene = CreateScene();
    AddGround(*scene);
    // Placed with its underside exactly on the ground, so the time measured is that of falling
    // asleep and not of a drop.
    PxRigidDynamic* box = AddBody(*scene, PxVec3(0, 0.5f, 0), PxBoxGeometry(0.5f, 0.5f, 0.5f));
    int steps = 0;
    // The limit of 200 steps ends the loop if the box does not fall asleep; the upper bound on the
    // seconds then fails the test.
    while (!box->isSleeping() && steps < 200)
    {
        Step(*scene, 1);
        ++steps;
    }
    PxReal seconds = steps * 0.02f;
    // The bounds correspond to roughly 20 to 30 steps of 0.02 s: not before the wake counter has
    // run out, and not long after.
    EXPECT_GE(seconds, 0.4f);
    EXPECT_LE(seconds, 0.6f);
    EXPECT_EQ(box->getLinearVelocity(), PxVec3());
    EXPECT_NEAR(box->getGlobalPose().p.y, 0.5f, 0.02f);

    // A sleeping body stays put, and an impulse wakes it.
    Step(*scene, 10);
    EXPECT_TRUE(box->isSleeping());
    box->addForce(PxVec3(0, 5, 0), PxForceMode::eIMPULSE);
    // Checked before any step: adding the impulse itself wakes the body.
    EXPECT_FALSE(box->isSleeping());
    Step(*scene, 1);
    EXPECT_GT(box->getLinearVelocity().y, 0.0f);
    scene->release();
}

TEST_F(KitTest, AFallingBodyStaysAwake)
{
    PxScene* scene = CreateScene();
    PxRigidDynamic* body = AddBody(*scene, PxVec3(0, 100, 0), PxSphereGeometry(0.5f));
    Step(*scene, 100);
    EXPECT_FALSE(body->isSleeping());
    // 100 steps of 0.02 s are 2 s of free fall. The body drops about 20 of its 100 units in that
    // time, and there is no ground to meet.
    EXPECT_NEAR(body->getLinearVelocity().y, -9.81f * 2.0f, 0.05f);
    scene->release();
}

TEST_F(KitTest, GravityCanBeTurnedOffPerActorAndChangedPerScene)
{
    PxScene* scene = CreateScene();
    PxRigidDynamic* floating = AddBody(*scene, PxVec3(0, 10, 0), PxSphereGeometry(0.5f));
    floating->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, true);
    PxRigidDynamic* falling = AddBody(*scene, PxVec3(5, 10, 0), PxSphereGeometry(0.5f));
    Step(*scene, 10);
    // Compared exactly, since a body without gravity or velocity must not drift at all.
    EXPECT_EQ(floating->getGlobalPose().p.y, 10.0f);
    EXPECT_LT(falling->getGlobalPose().p.y, 10.0f);
    // Only 10 steps, or 0.2 s, have passed, less than the time a resting body takes to fall
    // asleep. The floating body is therefore still awake when its gravity comes back, now pointing
    // up.
    scene->setGravity(PxVec3(0, 9.81f, 0));
    floating->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, false);
    Step(*scene, 10);
    EXPECT_GT(floating->getGlobalPose().p.y, 10.0f);
    scene->release();
}

// Poses of a settling pile, hashed bit for bit.
uint64_t RunPile(PxPhysics& physics, PxScene& scene, PxMaterial& material)
{
    // The centre at -1 with a half height of 1 puts the top of the ground at 0.
    PxRigidStatic* ground = physics.createRigidStatic(PxTransform(PxVec3(0, -1, 0)));
    ground->createShape(PxBoxGeometry(50, 1, 50), material);
    scene.addActor(*ground);
    std::vector<PxRigidDynamic*> bodies;
    for (int i = 0; i < 40; ++i)
    {
        // Remainders by 3 and by 5 shift neighbours sideways, so the tower is uneven and topples
        // into many contacts. It starts from the same numbers on each run, without random values.
        PxRigidDynamic* body = physics.createRigidDynamic(PxTransform(PxVec3(0.3f * (i % 3), 0.6f + 1.1f * i, 0.2f * (i % 5)),
                                                                      PxQuat(0, 0.0998f, 0, 0.995f).getNormalized()));
        if (i % 2 == 0)
            body->createShape(PxBoxGeometry(0.5f, 0.5f, 0.5f), material);
        else
            body->createShape(PxCapsuleGeometry(0.3f, 0.4f), material);
        PxRigidBodyExt::setMassAndUpdateInertia(*body, 1.0f);
        scene.addActor(*body);
        bodies.push_back(body);
    }
    for (int step = 0; step < 300; ++step)
    {
        scene.simulate(0.02f);
        // Waits for the step to finish, so the next simulate and the final poses see complete
        // results.
        scene.fetchResults(true);
    }
    uint64_t hash = 1469598103934665603ull;
    for (PxRigidDynamic* body : bodies)
    {
        PxTransform pose = body->getGlobalPose();
        // Hashes the raw bytes of the seven floats, so a difference in the last bit counts, which
        // a comparison with a tolerance would miss. The multiplication after each byte makes the
        // order of bytes and bodies matter.
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&pose);
        for (size_t i = 0; i < sizeof(pose); ++i)
            hash = (hash ^ bytes[i]) * 1099511628211ull;
    }
    return hash;
}

// Both runs share the physics object and the material but use a scene of their own. The first is
// released before the second is created, so a result that depended on leftovers or on addresses
// could show up as a different hash.
TEST_F(KitTest, TheSameSceneGivesTheSamePosesBitForBit)
{
    PxScene* first = CreateScene();
    uint64_t a = RunPile(*physics, *first, *material);
    first->release();
    PxScene* second = CreateScene();
    uint64_t b = RunPile(*physics, *second, *material);
    second->release();
    EXPECT_EQ(a, b);
}

TEST_F(KitTest, FrictionStopsASlidingBoxAndAPileSettles)
{
    PxScene* scene = CreateScene();
    AddGround(*scene);
    PxRigidDynamic* box = AddBody(*scene, PxVec3(0, 0.5f, 0), PxBoxGeometry(0.5f, 0.5f, 0.5f));
    box->setLinearVelocity(PxVec3(5, 0, 0));
    // Friction slows the box by 0.6 × 9.81, so a speed of 5 is gone after about 0.85 s, or 43
    // steps. 60 steps leave some margin.
    Step(*scene, 60);
    EXPECT_NEAR(box->getLinearVelocity().x, 0.0f, 1e-3f);
    // v² / (2 μ g) = 25 / (2 × 0.6 × 9.81)
    EXPECT_NEAR(box->getGlobalPose().p.x, 2.12f, 0.15f);

    std::vector<PxRigidDynamic*> pile;
    // Nine layers of three boxes. The layer number also picks the row in Z, so every third layer
    // stands above the same row, which makes nine columns of three boxes that drop onto each
    // other. At x = 10 and beyond they stay clear of the sliding box.
    for (int i = 0; i < 27; ++i)
        pile.push_back(AddBody(*scene, PxVec3(10.0f + 1.5f * (i % 3), 0.5f + 1.2f * (i / 3), 1.5f * ((i / 3) % 3)),
                               PxBoxGeometry(0.5f, 0.5f, 0.5f)));
    Step(*scene, 500);
    int asleep = 0;
    for (PxRigidDynamic* body : pile)
        asleep += body->isSleeping();
    // Each sleeping body adds one, so a single box still moving after 10 s fails the test.
    EXPECT_EQ(asleep, 27);
    scene->release();
}
} // namespace

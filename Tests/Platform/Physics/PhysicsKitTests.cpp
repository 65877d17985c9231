// Starting the kit, its object lists and the refusal of values that would poison a simulation.
#include <cmath>
#include <limits>

#include "Runtime/Core/Memory/Memory.h"
#include "Tests/Platform/Physics/KitTestSupport.h"

namespace
{
// NaN compares false with everything, so a plain range check such as "value < 0" lets it through.
// The refusal tests need it as well as infinity.
constexpr PxReal kNaN = std::numeric_limits<PxReal>::quiet_NaN();
constexpr PxReal kInfinity = std::numeric_limits<PxReal>::infinity();

TEST(PhysicsKitStartTest, AnotherVersionIsRefusedWithAnInvalidOperation)
{
    RecordingErrors errors;
    // A wrong version must yield null and exactly one report, with no foundation left behind to
    // block the proper creation below.
    EXPECT_EQ(PxCreateFoundation(0x03030000, GetNovodexAllocator(), errors), nullptr);
    ASSERT_EQ(errors.reports.size(), 1u);
    EXPECT_EQ(errors.reports[0].code, PxErrorCode::eINVALID_OPERATION);

    PxFoundation* foundation = PxCreateFoundation(PX_PHYSICS_VERSION, GetNovodexAllocator(), errors);
    ASSERT_NE(foundation, nullptr);
    // Only one foundation can exist at a time, so a second request gets null even with the right
    // version.
    EXPECT_EQ(PxCreateFoundation(PX_PHYSICS_VERSION, GetNovodexAllocator(), errors), nullptr);
    // Physics creation checks the version for itself, although the foundation it is given was
    // created with the right one.
    EXPECT_EQ(PxCreatePhysics(0x03040000, *foundation, PxTolerancesScale()), nullptr);
    EXPECT_EQ(errors.reports.back().code, PxErrorCode::eINVALID_OPERATION);
    foundation->release();
}

TEST(PhysicsKitStartTest, TheTestSwitchMakesPhysicsCreationAnswerNullSilently)
{
    RecordingErrors errors;
    PxFoundation* foundation = PxCreateFoundation(PX_PHYSICS_VERSION, GetNovodexAllocator(), errors);
    ASSERT_NE(foundation, nullptr);
    PxSetCreatePhysicsFailsForTesting(true);
    EXPECT_EQ(PxCreatePhysics(PX_PHYSICS_VERSION, *foundation, PxTolerancesScale()), nullptr);
    // Switched back before anything else is checked. The check above is not fatal, so this line
    // runs even when it fails and later tests do not inherit the switch.
    PxSetCreatePhysicsFailsForTesting(false);
    EXPECT_TRUE(errors.reports.empty());
    // The same call on the same foundation now succeeds, so the forced failure left nothing
    // behind.
    PxPhysics* physics = PxCreatePhysics(PX_PHYSICS_VERSION, *foundation, PxTolerancesScale());
    EXPECT_NE(physics, nullptr);
    physics->release();
    foundation->release();
}

TEST_F(KitTest, TheFirstMaterialIsTheDefaultOne)
{
    // The fixture's own material already exists, so this one comes second in the list.
    PxMaterial* second = physics->createMaterial(0.1f, 0.2f, 0.3f);
    PxMaterial* first = nullptr;
    ASSERT_EQ(physics->getMaterials(&first, 1, 0), 1u);
    EXPECT_EQ(first, material);
    material->release();
    // Releasing the first material moves the next one up to the front of the list.
    ASSERT_EQ(physics->getMaterials(&first, 1, 0), 1u);
    EXPECT_EQ(first, second);
    // Cleared so that the fixture is not left holding a pointer to the material released above.
    material = nullptr;
}

TEST_F(KitTest, AReleasedMaterialLivesOnWhileAShapeUsesIt)
{
    PxMaterial* bouncy = physics->createMaterial(0.1f, 0.2f, 0.9f);
    PxRigidDynamic* body = physics->createRigidDynamic(PxTransform());
    PxShape* shape = body->createShape(PxSphereGeometry(1), *bouncy);
    bouncy->release();
    // Only the fixture's material is counted: a released one leaves the list at once, even while a
    // shape still uses it.
    EXPECT_EQ(physics->getNbMaterials(), 1u);
    PxMaterial* used = nullptr;
    ASSERT_EQ(shape->getMaterials(&used, 1), 1u);
    // Reading the value through the shape shows that the object itself is still alive after its
    // creator let go.
    EXPECT_FLOAT_EQ(used->getRestitution(), 0.9f);
    body->release();
}

TEST_F(KitTest, ActorsAndShapesAreListedInInsertionOrder)
{
    PxScene* scene = CreateScene();
    ASSERT_NE(scene, nullptr);
    PxRigidDynamic* a = physics->createRigidDynamic(PxTransform());
    PxRigidStatic* b = physics->createRigidStatic(PxTransform());
    PxRigidDynamic* c = physics->createRigidDynamic(PxTransform());
    // Added as c, a, b though created as a, b, c, so the list can match only if it follows the
    // order of adding.
    scene->addActor(*c);
    scene->addActor(*a);
    scene->addActor(*b);
    PxActor* actors[3] = {};
    ASSERT_EQ(scene->getActors(PxActorTypeSelectionFlag::eRIGID_DYNAMIC | PxActorTypeSelectionFlag::eRIGID_STATIC, actors, 3), 3u);
    EXPECT_EQ(actors[0], c);
    EXPECT_EQ(actors[1], a);
    EXPECT_EQ(actors[2], b);
    EXPECT_EQ(scene->getNbActors(PxActorTypeSelectionFlag::eRIGID_DYNAMIC), 2u);
    EXPECT_EQ(scene->getNbActors(PxActorTypeSelectionFlag::eRIGID_STATIC), 1u);
    // Removing an actor does not release it, which is why a is released separately at the end.
    scene->removeActor(*a);
    ASSERT_EQ(scene->getActors(PxActorTypeSelectionFlag::eRIGID_DYNAMIC, actors, 3), 1u);
    EXPECT_EQ(actors[0], c);

    PxShape* s1 = c->createShape(PxBoxGeometry(1, 1, 1), *material);
    PxShape* s2 = c->createShape(PxSphereGeometry(1), *material);
    PxShape* s3 = c->createShape(PxCapsuleGeometry(1, 1), *material);
    // Taking out the middle shape shows that the remaining ones close up and keep their order.
    c->detachShape(*s2);
    PxShape* shapes[3] = {};
    ASSERT_EQ(c->getShapes(shapes, 3), 2u);
    EXPECT_EQ(shapes[0], s1);
    EXPECT_EQ(shapes[1], s3);
    EXPECT_EQ(s1->getActor(), c);
    a->release();
    scene->release();
}

TEST_F(KitTest, ShapesKeepTheirGeometryFlagsAndFilterData)
{
    PxRigidStatic* actor = physics->createRigidStatic(PxTransform());
    PxShape* shape = actor->createShape(PxCapsuleGeometry(0.5f, 1.0f), *material,
                                        PxShapeFlag::eSIMULATION_SHAPE | PxShapeFlag::eSCENE_QUERY_SHAPE | PxShapeFlag::eVISUALIZATION);
    // Simulation is 1, scene query 2 and visualization 8, together 11.
    EXPECT_EQ(shape->getFlags(), 11);
    EXPECT_EQ(shape->getGeometryType(), PxGeometryType::eCAPSULE);
    PxCapsuleGeometry capsule;
    ASSERT_TRUE(shape->getCapsuleGeometry(capsule));
    EXPECT_FLOAT_EQ(capsule.halfHeight, 1.0f);
    shape->setGeometry(PxCapsuleGeometry(0.25f, 2.0f));
    ASSERT_TRUE(shape->getCapsuleGeometry(capsule));
    EXPECT_FLOAT_EQ(capsule.radius, 0.25f);
    PxBoxGeometry box;
    // Asking for a geometry type that the shape does not have returns false.
    EXPECT_FALSE(shape->getBoxGeometry(box));

    // Clears the lowest three bits and sets scene query (2) and trigger (4), leaving visualization
    // alone: 11 becomes 8, then 14.
    shape->setFlags(PxShapeFlags((shape->getFlags() & ~7) | 6));
    EXPECT_EQ(shape->getFlags(), PxShapeFlag::eVISUALIZATION | PxShapeFlag::eSCENE_QUERY_SHAPE | PxShapeFlag::eTRIGGER_SHAPE);
    // A shape cannot be a trigger and simulated at once. The whole call is refused, so the flags
    // keep their previous value.
    shape->setFlags(PxShapeFlag::eTRIGGER_SHAPE | PxShapeFlag::eSIMULATION_SHAPE);
    EXPECT_TRUE(Reported(PxErrorCode::eINVALID_OPERATION, "PxShape::setFlags"));
    EXPECT_EQ(shape->getFlags(), PxShapeFlag::eVISUALIZATION | PxShapeFlag::eSCENE_QUERY_SHAPE | PxShapeFlag::eTRIGGER_SHAPE);

    shape->setSimulationFilterData(PxFilterData(1, 2, 3, 4));
    shape->setQueryFilterData(PxFilterData(5, 6, 7, 8));
    EXPECT_EQ(shape->getSimulationFilterData(), PxFilterData(1, 2, 3, 4));
    EXPECT_EQ(shape->getQueryFilterData(), PxFilterData(5, 6, 7, 8));
    shape->setContactOffset(0.03f);
    EXPECT_FLOAT_EQ(shape->getContactOffset(), 0.03f);
    shape->setRestOffset(0);
    EXPECT_EQ(shape->getRestOffset(), 0.0f);
    actor->release();
}

TEST_F(KitTest, WorldBoundsCoverTheShapesAtTheActorPose)
{
    PxRigidStatic* actor = physics->createRigidStatic(PxTransform(PxVec3(10, 0, 0)));
    PxShape* shape = actor->createShape(PxCapsuleGeometry(0.5f, 1.0f), *material);
    // A quarter turn about z stands the capsule, which lies along x, upright. Its half extent
    // becomes 1 + 0.5 = 1.5 in y and 0.5 in x and z, so the lowest x is 10 - 0.5 = 9.5.
    shape->setLocalPose(PxTransform(PxQuat(0, 0, 0.70710677f, 0.70710677f)));
    // The argument is a factor applied to the bounds, so 1 leaves them exact.
    PxBounds3 bounds = actor->getWorldBounds(1.0f);
    EXPECT_NEAR(bounds.minimum.x, 9.5f, 1e-5f);
    EXPECT_NEAR(bounds.maximum.y, 1.5f, 1e-5f);
    EXPECT_NEAR(bounds.minimum.z, -0.5f, 1e-5f);
    actor->release();
}

// A NaN reaching Bullet spreads through the body's island; the kit refuses it and keeps the state.
TEST_F(KitTest, ValuesThatWouldPoisonTheSimulationAreRefusedNamingTheCall)
{
    PxScene* scene = CreateScene();
    PxRigidDynamic* body = AddBody(*scene, PxVec3(1, 2, 3), PxBoxGeometry(0.5f, 0.5f, 0.5f));
    body->setLinearVelocity(PxVec3(1, 0, 0));
    struct Case
    {
        // The name expected in the error report, so that a refusal by some other call does not
        // pass for this one.
        const char* call;
        void (*apply)(PxRigidDynamic&);
    };
    // Besides NaN and infinity, the cases cover finite values that make no sense: rotations of
    // length 2 and 0, a negative mass and a negative damping.
    const Case cases[] = {
        {"PxRigidActor::setGlobalPose", [](PxRigidDynamic& b) { b.setGlobalPose(PxTransform(PxVec3(kNaN, 0, 0))); }},
        {"PxRigidActor::setGlobalPose", [](PxRigidDynamic& b) { b.setGlobalPose(PxTransform(PxVec3(), PxQuat(0, 0, 0, 2))); }},
        {"PxRigidBody::setLinearVelocity", [](PxRigidDynamic& b) { b.setLinearVelocity(PxVec3(kInfinity, 0, 0)); }},
        {"PxRigidBody::setAngularVelocity", [](PxRigidDynamic& b) { b.setAngularVelocity(PxVec3(0, kNaN, 0)); }},
        {"PxRigidBody::addForce", [](PxRigidDynamic& b) { b.addForce(PxVec3(0, 0, kNaN)); }},
        {"PxRigidBody::addTorque", [](PxRigidDynamic& b) { b.addTorque(PxVec3(kInfinity, 0, 0)); }},
        {"PxRigidBody::setMass", [](PxRigidDynamic& b) { b.setMass(kNaN); }},
        {"PxRigidBody::setMass", [](PxRigidDynamic& b) { b.setMass(-1); }},
        {"PxRigidBody::setMassSpaceInertiaTensor", [](PxRigidDynamic& b) { b.setMassSpaceInertiaTensor(PxVec3(1, kNaN, 1)); }},
        {"PxRigidBody::setCMassLocalPose", [](PxRigidDynamic& b) { b.setCMassLocalPose(PxTransform(PxVec3(), PxQuat(0, 0, 0, 0))); }},
        {"PxRigidDynamic::setLinearDamping", [](PxRigidDynamic& b) { b.setLinearDamping(-0.5f); }},
        {"PxRigidDynamic::setAngularDamping", [](PxRigidDynamic& b) { b.setAngularDamping(kNaN); }},
    };
    for (const Case& c : cases)
    {
        // Cleared for each case, because several of them share a call name and an earlier report
        // would otherwise satisfy the check.
        errors.reports.clear();
        c.apply(*body);
        EXPECT_TRUE(Reported(PxErrorCode::eINVALID_PARAMETER, c.call)) << c.call;
    }
    PxTransform pose = body->getGlobalPose();
    // Position and velocity are the ones set before the refused calls, so none of those was
    // applied even in part.
    EXPECT_EQ(pose.p, PxVec3(1, 2, 3));
    EXPECT_EQ(body->getLinearVelocity(), PxVec3(1, 0, 0));
    EXPECT_FLOAT_EQ(body->getMass(), 1.0f);
    EXPECT_FLOAT_EQ(body->getLinearDamping(), 0.0f);
    EXPECT_FLOAT_EQ(body->getAngularDamping(), 0.05f);
    // A refused force or torque cannot be read back from the body. If one had been stored,
    // stepping would spread it into the pose.
    Step(*scene, 3);
    EXPECT_TRUE(body->getGlobalPose().isFinite());
    scene->release();
}

TEST_F(KitTest, ANearlyUnitRotationIsAcceptedAndStoredNormalised)
{
    PxRigidDynamic* body = physics->createRigidDynamic(PxTransform());
    // A length of 1.005 is close enough to 1 to count as rounding and is scaled back to unit
    // length, unlike the length of 2 refused in the test above.
    body->setGlobalPose(PxTransform(PxVec3(), PxQuat(0, 0, 0, 1.005f)));
    EXPECT_TRUE(errors.reports.empty());
    EXPECT_NEAR(body->getGlobalPose().q.w, 1.0f, 1e-6f);
    body->release();
}

TEST_F(KitTest, SimulateRefusesABadTimeAndASecondStepBeforeTheFetch)
{
    PxScene* scene = CreateScene();
    scene->simulate(0);
    EXPECT_TRUE(Reported(PxErrorCode::eINVALID_PARAMETER, "PxScene::simulate"));
    // The refused call started no step, so there is nothing to fetch, and even a waiting fetch
    // returns false instead of blocking.
    EXPECT_FALSE(scene->fetchResults(true));

    // A dispatcher that holds the task, so the step is still running.
    struct HeldDispatcher : PxCpuDispatcher
    {
        // Only remembers the task. The step stays unfinished until the test runs the task itself.
        void submitTask(PxBaseTask& task) override { held.push_back(&task); }
        PxU32 getWorkerCount() const override { return 0; }
        std::vector<PxBaseTask*> held;
    } held;
    PxSceneDesc desc(physics->getTolerancesScale());
    desc.filterShader = PxDefaultSimulationFilterShader;
    desc.cpuDispatcher = &held;
    PxScene* heldScene = physics->createScene(desc);
    heldScene->simulate(0.02f);
    // Neither call waits, and both must answer that the step is still running.
    EXPECT_FALSE(heldScene->checkResults(false));
    EXPECT_FALSE(heldScene->fetchResults(false));
    heldScene->simulate(0.02f);
    EXPECT_TRUE(Reported(PxErrorCode::eINVALID_OPERATION, "PxScene::simulate"));
    // One task only: the refused second simulate submitted nothing.
    ASSERT_EQ(held.held.size(), 1u);
    // Does what a dispatcher owes a task, run and then release, after which the waiting fetch can
    // finish.
    held.held[0]->run();
    held.held[0]->release();
    EXPECT_TRUE(heldScene->fetchResults(true));
    // The scene holds a pointer to the dispatcher, so it is released while that local object still
    // exists.
    heldScene->release();
    scene->release();
}

TEST_F(KitTest, ASceneNeedsADispatcherAndAFilterShader)
{
    PxSceneDesc desc(physics->getTolerancesScale());
    // The filter shader is set, so the missing dispatcher is what the refusal is about.
    desc.filterShader = PxDefaultSimulationFilterShader;
    EXPECT_EQ(physics->createScene(desc), nullptr);
    EXPECT_TRUE(Reported(PxErrorCode::eINVALID_PARAMETER, "PxPhysics::createScene"));
}

// Every kit allocation, Bullet's own included, goes to the allocator the foundation was given.
TEST_F(KitTest, SimulatingAllocatesOnlyThroughTheKitAllocator)
{
    // The counters only ever grow and other code has already used them, so the test compares
    // differences.
    uint64_t physicsBefore = GetLabelAllocationCount(kMemPhysics);
    uint64_t newBefore = GetLabelAllocationCount(kMemNewDelete);
    uint64_t totalBefore = GetTotalAllocationCount();
    PxScene* scene = CreateScene();
    AddGround(*scene);
    // Boxes 1 high are placed 1.2 apart, each shifted by 0.1, so they fall onto one another and
    // the steps have contacts to work on.
    for (int i = 0; i < 10; ++i)
        AddBody(*scene, PxVec3(0.1f * i, 1.0f + 1.2f * i, 0), PxBoxGeometry(0.5f, 0.5f, 0.5f));
    Step(*scene, 60);
    scene->release();
    uint64_t physicsCount = GetLabelAllocationCount(kMemPhysics) - physicsBefore;
    EXPECT_GT(physicsCount, 0u);
    // No allocation may reach the global operator new, which is where one that bypassed the kit's
    // allocator would show up.
    EXPECT_EQ(GetLabelAllocationCount(kMemNewDelete), newBefore);
    // The growth of the total must equal the growth under the physics label, which rules out
    // allocations under any other label too.
    EXPECT_EQ(GetTotalAllocationCount() - totalBefore, physicsCount);
}
} // namespace

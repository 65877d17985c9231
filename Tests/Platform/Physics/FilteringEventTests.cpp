// Pair filtering and the reports of a step: contacts and triggers.
#include "Tests/Platform/Physics/KitTestSupport.h"

namespace
{
// Steps small scenes and checks which shape pairs reach the filter shader and which contact and
// trigger events come back. The shader is a plain function, so it leaves its call count and last
// attributes in globals, and the fixture zeroes the count before it makes a scene with that
// shader. Tests steer the shader through filter data: bit 0 of word0 on either shape suppresses
// the pair. Events gather in the base fixture's recorder, which tests clear before a step when
// they want that step's events alone. The restitution test builds its own scenes on the base
// fixture instead.
int s_ShaderCalls = 0;
// Holds the two sides of the latest call only. SetUp does not reset it, so read it after a step in
// which the shader has run.
PxFilterObjectAttributes s_LastAttributes[2] = {};

// Solves every pair and asks for every contact report, counting its calls.
PxFilterFlags ReportingShader(PxFilterObjectAttributes a0, PxFilterData d0, PxFilterObjectAttributes a1, PxFilterData d1,
                              PxPairFlags& flags, const void*, PxU32)
{
    ++s_ShaderCalls;
    s_LastAttributes[0] = a0;
    s_LastAttributes[1] = a1;
    // The words are joined with OR, so marking one shape is enough. This comes before the trigger
    // check, so a marked trigger is suppressed too.
    if ((d0.word0 | d1.word0) & 1)
        return PxFilterFlag::eSUPPRESS;
    if ((a0 | a1) & PxFilterObjectFlag::eTRIGGER)
    {
        // Without a solve flag the pair is only reported, which is what lets bodies pass through a
        // trigger.
        flags = PxPairFlag::eNOTIFY_TOUCH_FOUND | PxPairFlag::eNOTIFY_TOUCH_LOST;
        return PxFilterFlag::eDEFAULT;
    }
    flags = PxPairFlag::eSOLVE_CONTACT | PxPairFlag::eDETECT_DISCRETE_CONTACT | PxPairFlag::eNOTIFY_TOUCH_FOUND |
            PxPairFlag::eNOTIFY_TOUCH_PERSISTS | PxPairFlag::eNOTIFY_TOUCH_LOST | PxPairFlag::eNOTIFY_CONTACT_POINTS;
    return PxFilterFlag::eDEFAULT;
}

class FilteringTest : public KitTest
{
protected:
    void SetUp() override
    {
        KitTest::SetUp();
        s_ShaderCalls = 0;
        scene = CreateScene(PxVec3(0, -9.81f, 0), ReportingShader);
    }
    void TearDown() override
    {
        scene->release();
        KitTest::TearDown();
    }
    PxScene* scene = nullptr;
};

TEST_F(FilteringTest, TheShaderRunsOncePerNewPairUntilTheFilterDataChanges)
{
    AddGround(*scene);
    PxRigidDynamic* box = AddBody(*scene, PxVec3(0, 0.5f, 0), PxBoxGeometry(0.5f, 0.5f, 0.5f));
    Step(*scene, 10);
    EXPECT_EQ(s_ShaderCalls, 1);
    // Equality, not a bit test: the attributes must be the bare object type with no trigger or
    // kinematic flag added. The static side comes first.
    EXPECT_EQ(s_LastAttributes[0], PxFilterObjectAttributes(PxFilterObjectType::eRIGID_STATIC));
    EXPECT_EQ(s_LastAttributes[1], PxFilterObjectAttributes(PxFilterObjectType::eRIGID_DYNAMIC));

    PxShape* shape = nullptr;
    box->getShapes(&shape, 1);
    // Bit 0 of word0 stays clear, so the shader's answer is the same as before; the change of data
    // alone must bring the second call.
    shape->setSimulationFilterData(PxFilterData(0, 7, 0, 0));
    box->wakeUp();
    Step(*scene, 5);
    EXPECT_EQ(s_ShaderCalls, 2);

    // Asks for filtering again with the data unchanged, which accounts for the third call.
    scene->resetFiltering(*box);
    box->wakeUp();
    Step(*scene, 5);
    EXPECT_EQ(s_ShaderCalls, 3);
}

TEST_F(FilteringTest, ASuppressedPairPassesThrough)
{
    PxRigidStatic* ground = AddGround(*scene);
    PxShape* groundShape = nullptr;
    ground->getShapes(&groundShape, 1);
    // Only the ground is marked; the box keeps its default data.
    groundShape->setSimulationFilterData(PxFilterData(1, 0, 0, 0));
    PxRigidDynamic* box = AddBody(*scene, PxVec3(0, 0.5f, 0), PxBoxGeometry(0.5f, 0.5f, 0.5f));
    Step(*scene, 20);
    // The box starts resting with its centre at 0.5, so a centre below 0 means it has sunk more
    // than half its height into the ground.
    EXPECT_LT(box->getGlobalPose().p.y, 0.0f);
    EXPECT_TRUE(events.contacts.empty());
}

// A body of two shapes: each shape is filtered on its own.
TEST_F(FilteringTest, EachShapeOfABodyIsFilteredOnItsOwn)
{
    AddGround(*scene);
    PxRigidDynamic* body = physics->createRigidDynamic(PxTransform(PxVec3(0, 0.6f, 0)));
    PxShape* ghost = body->createShape(PxBoxGeometry(0.5f, 0.5f, 0.5f), *material);
    ghost->setLocalPose(PxTransform(PxVec3(-1, 0, 0)));
    ghost->setSimulationFilterData(PxFilterData(1, 0, 0, 0));
    PxShape* solid = body->createShape(PxBoxGeometry(0.5f, 0.5f, 0.5f), *material);
    solid->setLocalPose(PxTransform(PxVec3(1, 0, 0)));
    PxRigidBodyExt::setMassAndUpdateInertia(*body, 2.0f);
    // The two equal boxes at x = -1 and 1 balance, so the suppressed one still counts towards the
    // mass. Any tipping later comes from the contacts alone.
    EXPECT_NEAR(body->getCMassLocalPose().p.x, 0.0f, 1e-6f);
    scene->addActor(*body);
    std::vector<PxShape*> touched;
    for (int i = 0; i < 30; ++i)
    {
        events.Clear();
        Step(*scene, 1);
        // The ground takes index 0 in these pairs, so index 1 is the body's shape.
        for (const RecordingEvents::Contact& contact : events.contacts)
            touched.push_back(contact.shapes[1]);
    }
    // Without this the loop below would pass on an empty list and prove nothing.
    ASSERT_FALSE(touched.empty());
    for (PxShape* shape : touched)
        EXPECT_EQ(shape, solid);
    // One call for each of the two shapes against the ground.
    EXPECT_EQ(s_ShaderCalls, 2);
    // Held up on one side only, the body tips towards the filtered shape.
    EXPECT_LT(body->getGlobalPose().transform(PxVec3(-1, 0, 0)).y, body->getGlobalPose().transform(PxVec3(1, 0, 0)).y);
}

TEST_F(FilteringTest, StaticAndKinematicPairsNeverReachTheShader)
{
    PxRigidStatic* a = physics->createRigidStatic(PxTransform());
    a->createShape(PxBoxGeometry(1, 1, 1), *material);
    scene->addActor(*a);
    PxRigidStatic* b = physics->createRigidStatic(PxTransform(PxVec3(0.5f, 0, 0)));
    b->createShape(PxBoxGeometry(1, 1, 1), *material);
    scene->addActor(*b);
    PxRigidDynamic* k = AddBody(*scene, PxVec3(0, 0.5f, 0), PxBoxGeometry(1, 1, 1));
    // AddBody makes an ordinary dynamic body, so the flag has to be set before the first step. All
    // three boxes overlap, so the zero count is not for lack of touching pairs.
    k->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, true);
    Step(*scene, 5);
    EXPECT_EQ(s_ShaderCalls, 0);
    EXPECT_TRUE(events.contacts.empty());
}

TEST_F(FilteringTest, ABoxLandingReportsFoundPersistsWithPointsAndGoesQuietAsleep)
{
    PxRigidStatic* ground = AddGround(*scene);
    // The box's underside starts 0.1 m above the ground, so the touch begins during the loop and
    // not at creation.
    PxRigidDynamic* box = AddBody(*scene, PxVec3(0, 0.6f, 0), PxBoxGeometry(0.5f, 0.5f, 0.5f));
    int found = 0, persists = 0;
    for (int i = 0; i < 60; ++i)
    {
        events.Clear();
        Step(*scene, 1);
        for (const RecordingEvents::Contact& contact : events.contacts)
        {
            EXPECT_EQ(contact.actors[0], ground);
            EXPECT_EQ(contact.actors[1], box);
            EXPECT_EQ(contact.shapes[1]->getActor(), box);
            // The comparison turns the flag test into 0 or 1, so these count events and not flag
            // values.
            found += (contact.events & PxPairFlag::eNOTIFY_TOUCH_FOUND) != 0;
            persists += (contact.events & PxPairFlag::eNOTIFY_TOUCH_PERSISTS) != 0;
            // An assertion that ends the test, because the next checks read the first point.
            ASSERT_FALSE(contact.points.empty());
            // From the second shape (the box) towards the first (the ground).
            EXPECT_NEAR(contact.points[0].normal.y, -1.0f, 1e-3f);
            EXPECT_NEAR(contact.points[0].position.y, 0.0f, 0.03f);
        }
    }
    EXPECT_EQ(found, 1);
    EXPECT_GT(persists, 10);
    EXPECT_TRUE(box->isSleeping());
    events.Clear();
    // Once the box sleeps, the lasting contact sends no more persist events, though the shapes
    // still touch.
    Step(*scene, 5);
    EXPECT_TRUE(events.contacts.empty());

    // Lifting the box away ends the pair.
    box->setGlobalPose(PxTransform(PxVec3(0, 5, 0)));
    Step(*scene, 1);
    ASSERT_EQ(events.contacts.size(), 1u);
    // Equality makes sure that the end of the touch arrives alone, with no found or persist flag
    // beside it.
    EXPECT_EQ(events.contacts[0].events, PxPairFlag::eNOTIFY_TOUCH_LOST);
}

TEST_F(FilteringTest, APairThatMeetsAndPartsInOneStepReportsFoundAndLostTogether)
{
    PxMaterial* bouncy = physics->createMaterial(0, 0, 1);
    // With the maximum mode the ball's restitution of 1 holds whatever the ground's material has.
    bouncy->setRestitutionCombineMode(PxCombineMode::eMAX);
    AddGround(*scene);
    // The gap is 0.015 m. At 10 m/s the ball crosses it in 1.5 ms, which leaves time to bounce and
    // part within the same step.
    PxRigidDynamic* ball = physics->createRigidDynamic(PxTransform(PxVec3(0, 0.515f, 0)));
    ball->createShape(PxSphereGeometry(0.5f), *bouncy);
    PxRigidBodyExt::setMassAndUpdateInertia(*ball, 1.0f);
    // Leaves the bounce as the only thing that can turn the velocity upwards.
    ball->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, true);
    scene->addActor(*ball);
    ball->setLinearVelocity(PxVec3(0, -10, 0));
    Step(*scene, 1);
    ASSERT_EQ(events.contacts.size(), 1u);
    EXPECT_EQ(events.contacts[0].events, PxPairFlag::eNOTIFY_TOUCH_FOUND | PxPairFlag::eNOTIFY_TOUCH_LOST);
    EXPECT_GT(ball->getLinearVelocity().y, 5.0f);
}

// The expected factor is the share of the 5 m/s impact speed that should come back.
struct CombineCase
{
    PxCombineMode::Enum mode;
    PxReal groundRestitution;
    PxReal expectedFactor;
};

TEST_F(KitTest, RestitutionCombinesByTheHigherModeAndOnlyAboveTheBounceThreshold)
{
    // The ball has restitution 1 and the default average mode, so the ground's mode decides.
    // Average gives (0 + 1) / 2 = 0.5, minimum 0, multiply 0.5 * 1 = 0.5 and maximum 1.
    const CombineCase cases[] = {
        {PxCombineMode::eAVERAGE, 0.0f, 0.5f},
        {PxCombineMode::eMIN, 0.0f, 0.0f},
        {PxCombineMode::eMULTIPLY, 0.5f, 0.5f},
        {PxCombineMode::eMAX, 0.0f, 1.0f},
    };
    for (const CombineCase& c : cases)
    {
        // Without gravity the ball keeps its rebound speed, so it can be read some steps after the
        // impact.
        PxScene* scene = CreateScene(PxVec3(0, 0, 0));
        PxMaterial* groundMaterial = physics->createMaterial(0, 0, c.groundRestitution);
        groundMaterial->setRestitutionCombineMode(c.mode);
        PxRigidStatic* ground = physics->createRigidStatic(PxTransform(PxVec3(0, -1, 0)));
        ground->createShape(PxBoxGeometry(10, 1, 10), *groundMaterial);
        scene->addActor(*ground);
        PxMaterial* ballMaterial = physics->createMaterial(0, 0, 1);
        PxRigidDynamic* ball = physics->createRigidDynamic(PxTransform(PxVec3(0, 0.7f, 0)));
        ball->createShape(PxSphereGeometry(0.5f), *ballMaterial);
        PxRigidBodyExt::setMassAndUpdateInertia(*ball, 1.0f);
        scene->addActor(*ball);
        ball->setLinearVelocity(PxVec3(0, -5, 0));
        Step(*scene, 10);
        EXPECT_NEAR(ball->getLinearVelocity().y, 5.0f * c.expectedFactor, 0.5f) << "mode " << c.mode;

        // Below the bounce threshold (2 m/s here) nothing bounces: what is left is Bullet's push out of
        // the slight overlap, well under the half or whole rebound restitution would give.
        ball->setGlobalPose(PxTransform(PxVec3(0, 0.7f, 0)));
        ball->setLinearVelocity(PxVec3(0, -1, 0));
        // At 1 m/s the 0.2 m gap takes 0.2 s instead of 0.04 s, hence more steps than above. A
        // rebound by half would leave 0.5 m/s, twice the limit checked next.
        Step(*scene, 20);
        EXPECT_LT(ball->getLinearVelocity().y, 0.25f) << "mode " << c.mode;
        scene->release();
        groundMaterial->release();
        ballMaterial->release();
    }
}

TEST_F(FilteringTest, ATriggerReportsFoundAndLostAndNeverStopsABody)
{
    PxRigidStatic* zone = physics->createRigidStatic(PxTransform(PxVec3(0, 5, 0)));
    PxShape* trigger = zone->createShape(PxBoxGeometry(2, 0.5f, 2), *material);
    // Clears the three lowest bits and sets the second and third: simulation goes off, scene query
    // and trigger go on, and higher flags stay. PhysX does not allow a shape to be both simulated
    // and a trigger.
    trigger->setFlags(PxShapeFlags((trigger->getFlags() & ~7) | 6));
    scene->addActor(*zone);
    PxRigidDynamic* ball = AddBody(*scene, PxVec3(0, 7, 0), PxSphereGeometry(0.25f));
    std::vector<PxTriggerPair> seen;
    for (int i = 0; i < 60; ++i)
    {
        events.Clear();
        Step(*scene, 1);
        // The recorder is emptied before each step, so the events of the whole fall are gathered
        // here.
        seen.insert(seen.end(), events.triggers.begin(), events.triggers.end());
    }
    // One event on entering and one on leaving; the steps spent inside add none.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].status, PxPairFlag::eNOTIFY_TOUCH_FOUND);
    EXPECT_EQ(seen[0].triggerShape, trigger);
    EXPECT_EQ(seen[1].status, PxPairFlag::eNOTIFY_TOUCH_LOST);
    EXPECT_EQ(seen[1].flags, 0);
    // The zone's underside is at 4.5 and the ball's radius 0.25, so below 4 it has come out at the
    // bottom.
    EXPECT_LT(ball->getGlobalPose().p.y, 4.0f);
    EXPECT_TRUE(events.contacts.empty());
    EXPECT_NE(s_LastAttributes[0] & PxFilterObjectFlag::eTRIGGER, 0u);
}

TEST_F(FilteringTest, AStaticTriggerSeesAKinematicBody)
{
    PxRigidStatic* zone = physics->createRigidStatic(PxTransform(PxVec3(0, 0, 0)));
    PxShape* trigger = zone->createShape(PxBoxGeometry(1, 1, 1), *material, PxShapeFlag::eTRIGGER_SHAPE);
    scene->addActor(*zone);
    PxRigidDynamic* mover = AddBody(*scene, PxVec3(5, 0, 0), PxBoxGeometry(0.5f, 0.5f, 0.5f));
    mover->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, true);
    // The box then spans x from 0.7 to 1.7 and overlaps the trigger, which ends at 1.
    mover->setKinematicTarget(PxTransform(PxVec3(1.2f, 0, 0)));
    Step(*scene, 1);
    ASSERT_EQ(events.triggers.size(), 1u);
    EXPECT_EQ(events.triggers[0].triggerShape, trigger);
    EXPECT_EQ(events.triggers[0].status, PxPairFlag::eNOTIFY_TOUCH_FOUND);
    // Exact test: beyond the trigger by a hair is not inside, even though the boxes' bounds touch.
    events.Clear();
    // Puts the box's near face at 1.0001, a tenth of a millimetre outside.
    mover->setKinematicTarget(PxTransform(PxVec3(1.5001f, 0, 0)));
    Step(*scene, 1);
    ASSERT_EQ(events.triggers.size(), 1u);
    EXPECT_EQ(events.triggers[0].status, PxPairFlag::eNOTIFY_TOUCH_LOST);
}

TEST_F(FilteringTest, RemovingAShapeEndsItsTriggerPairWithTheRemovedFlag)
{
    PxRigidStatic* zone = physics->createRigidStatic(PxTransform());
    PxShape* trigger = zone->createShape(PxBoxGeometry(1, 1, 1), *material, PxShapeFlag::eTRIGGER_SHAPE);
    scene->addActor(*zone);
    PxRigidDynamic* body = AddBody(*scene, PxVec3(0, 0, 0), PxSphereGeometry(0.25f));
    // Keeps the ball inside the zone, so detaching its shape is the only thing that can end the
    // pair.
    body->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, true);
    Step(*scene, 1);
    ASSERT_EQ(events.triggers.size(), 1u);
    events.Clear();
    PxShape* shape = nullptr;
    body->getShapes(&shape, 1);
    body->detachShape(*shape);
    // The shape is detached between steps, and the lost event arrives with the next one.
    Step(*scene, 1);
    ASSERT_EQ(events.triggers.size(), 1u);
    EXPECT_EQ(events.triggers[0].triggerShape, trigger);
    EXPECT_EQ(events.triggers[0].status, PxPairFlag::eNOTIFY_TOUCH_LOST);
    // The flag names the visiting shape as the removed one, not the trigger.
    EXPECT_EQ(events.triggers[0].flags, PxTriggerPairFlag::eREMOVED_SHAPE_OTHER);
    events.Clear();
    Step(*scene, 1);
    // The ended pair is reported once and not again.
    EXPECT_TRUE(events.triggers.empty());
}

TEST_F(FilteringTest, TriggerShapesDoNotCountAsSolidOnABody)
{
    AddGround(*scene);
    PxRigidDynamic* body = physics->createRigidDynamic(PxTransform(PxVec3(0, 0.5f, 0)));
    body->createShape(PxBoxGeometry(0.5f, 0.5f, 0.5f), *material);
    // The sphere reaches 2.5 m below the ground's top. If it were solid it would push the body far
    // up, away from the 0.5 at which its box rests.
    body->createShape(PxSphereGeometry(3.0f), *material, PxShapeFlag::eTRIGGER_SHAPE);
    PxRigidBodyExt::setMassAndUpdateInertia(*body, 1.0f);
    scene->addActor(*body);
    Step(*scene, 30);
    EXPECT_NEAR(body->getGlobalPose().p.y, 0.5f, 0.02f);
}
} // namespace

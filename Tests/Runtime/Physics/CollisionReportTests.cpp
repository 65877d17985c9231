// Trigger and collision messages: what each side receives, in which order and step, and how the pair
// maps follow the pairs.
#include <algorithm>
#include <limits>

#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Tests/Runtime/Physics/PhysicsTestSupport.h"

namespace
{
// Holds the log helpers the tests below share. MessageLog() is one log for all recorders, so each
// helper empties it before a step, and what it returns then belongs to that step alone.
class CollisionReportTest : public PhysicsTest
{
protected:
    void SetUp() override
    {
        // The base set-up runs first, so anything it logs is wiped before the test body starts.
        PhysicsTest::SetUp();
        MessageLog().clear();
    }
    // A trigger box 2 m wide at the origin, with a recorder.
    GameObject& MakeTrigger(uint32_t interest)
    {
        // The box has no Rigidbody and spans -1 to 1 on each axis, so a ball dropped from y = 3
        // starts above it and falls through.
        GameObject& trigger = MakeObject("Trigger", {"BoxCollider", "Tree"}, Vector3f(0, 0, 0));
        Get<BoxCollider>(trigger).SetSize(Vector3f(2, 2, 2));
        Get<BoxCollider>(trigger).SetIsTrigger(true);
        // With an interest of 0 the trigger still gets its enter message; only the stay messages
        // depend on this value.
        Get<MessageRecorder>(trigger).SetInterest(interest);
        return trigger;
    }
    // The ball's recorder keeps its default interest, so in the tests below it is the trigger's
    // interest that decides whether a pair is a stay pair.
    GameObject& MakeBall(const Vector3f& position)
    {
        return MakeObject("Ball", {"Rigidbody", "BoxCollider", "Tree"}, position);
    }
    // Steps until a step logs something (at most 200); returns that step's messages.
    std::vector<std::string> StepUntilMessages()
    {
        // The limit turns a message that never comes into a failed comparison instead of an
        // endless loop.
        for (int i = 0; i < 200; ++i)
        {
            MessageLog().clear();
            Step();
            if (!MessageLog().empty())
                return MessageLog();
        }
        // An empty result means that 200 steps passed in silence, which is why callers compare it
        // or assert that it is not empty.
        return {};
    }
    std::vector<std::string> StepAndLog()
    {
        // Without this, messages from earlier steps would be counted with the new one.
        MessageLog().clear();
        Step();
        return MessageLog();
    }
};

using Log = std::vector<std::string>;

// Only the trigger asks for stay messages, yet both sides receive them: one interested side is
// enough to make the whole pair a stay pair.
TEST_F(CollisionReportTest, EnterAndStayGoOutInTheSameStepThenStayEveryStep)
{
    MakeTrigger(kTriggerStayInterest);
    MakeBall(Vector3f(0, 3, 0));
    // The enter goes to both sides before either hears a stay, and the trigger comes first each
    // time.
    EXPECT_EQ(StepUntilMessages(), (Log{"Trigger:OnTriggerEnter(Ball)", "Ball:OnTriggerEnter(Trigger)",
                                        "Trigger:OnTriggerStay(Ball)", "Ball:OnTriggerStay(Trigger)"}));
    EXPECT_EQ(Manager().GetStayPairs().size(), 1u);
    EXPECT_TRUE(Manager().GetSilentPairs().empty());
    EXPECT_EQ(StepAndLog(), (Log{"Trigger:OnTriggerStay(Ball)", "Ball:OnTriggerStay(Trigger)"}));
    // The ball falls through and out: exit, and the pair is gone.
    Log exit;
    // The search looks for the exit but keeps the step's whole log, so the comparison after it
    // also proves that no stay is sent in the step of the exit.
    for (int i = 0; i < 200 && exit.empty(); ++i)
    {
        Log step = StepAndLog();
        if (std::find(step.begin(), step.end(), "Trigger:OnTriggerExit(Ball)") != step.end())
            exit = step;
    }
    EXPECT_EQ(exit, (Log{"Trigger:OnTriggerExit(Ball)", "Ball:OnTriggerExit(Trigger)"}));
    EXPECT_TRUE(Manager().GetStayPairs().empty());
    EXPECT_EQ(StepAndLog(), Log{});
}

// With interest 0 the pair is filed as silent: enter is delivered, stay is not. Raising the
// interest while the two overlap must move that same pair over without a second enter.
TEST_F(CollisionReportTest, AStayReceiverAddedLaterPromotesTheSilentPair)
{
    GameObject& trigger = MakeTrigger(0);
    GameObject& ball = MakeBall(Vector3f(0, 3, 0));
    // Without gravity the ball moves at a steady 3 m/s and can be halted inside the trigger; under
    // gravity it would fall on and out before the later checks.
    Get<Rigidbody>(ball).SetUseGravity(false);
    Get<Rigidbody>(ball).SetVelocity(Vector3f(0, -3, 0));
    EXPECT_EQ(StepUntilMessages(), (Log{"Trigger:OnTriggerEnter(Ball)", "Ball:OnTriggerEnter(Trigger)"}));
    Get<Rigidbody>(ball).SetVelocity(Vector3f(0, 0, 0));
    EXPECT_EQ(Manager().GetSilentPairs().size(), 1u);
    EXPECT_EQ(StepAndLog(), Log{});
    Get<MessageRecorder>(trigger).SetInterest(kTriggerStayInterest);
    // Checked before the next step: the change of interest alone has moved the pair.
    EXPECT_EQ(Manager().GetStayPairs().size(), 1u);
    EXPECT_EQ(StepAndLog(), (Log{"Trigger:OnTriggerStay(Ball)", "Ball:OnTriggerStay(Trigger)"}));
}

// The ball is still overlapping and still moving when the collider goes off, so an exit would be
// the natural message. The pair is dropped from both maps without one.
TEST_F(CollisionReportTest, DisablingTheTriggerEndsThePairWithoutExit)
{
    GameObject& trigger = MakeTrigger(kTriggerStayInterest);
    GameObject& ball = MakeBall(Vector3f(0, 3, 0));
    Get<Rigidbody>(ball).SetUseGravity(false);
    Get<Rigidbody>(ball).SetVelocity(Vector3f(0, -3, 0));
    ASSERT_FALSE(StepUntilMessages().empty());
    Get<BoxCollider>(trigger).SetEnabled(false);
    Log after;
    // Five steps are gathered into one log, so an exit that came late would be caught as well.
    for (int i = 0; i < 5; ++i)
    {
        Log step = StepAndLog();
        after.insert(after.end(), step.begin(), step.end());
    }
    EXPECT_EQ(after, Log{});
    EXPECT_TRUE(Manager().GetStayPairs().empty());
    EXPECT_TRUE(Manager().GetSilentPairs().empty());
}

TEST_F(CollisionReportTest, ATriggerOnAChildOfABodyReachesBothGameObjects)
{
    // The carrier has no collider of its own, so whatever it hears has come through the sensor.
    GameObject& carrier = MakeObject("Carrier", {"Rigidbody", "Tree"}, Vector3f(0, 3, 0));
    Get<Rigidbody>(carrier).SetUseGravity(false);
    Get<Rigidbody>(carrier).SetVelocity(Vector3f(0, -3, 0));
    GameObject& sensor = MakeObject("Sensor", {"BoxCollider", "Tree"}, Vector3f(0, 3, 0));
    Get<BoxCollider>(sensor).SetIsTrigger(true);
    // Parenting puts the sensor's collider under the carrier's body. The post has no body, so only
    // the sensor's side has a second game object to tell, which makes three messages instead of
    // four.
    sensor.GetTransform().SetParent(&carrier.GetTransform());
    MakeObject("Post", {"BoxCollider", "Tree"}, Vector3f(0, 0, 0));
    // T = the sensor: it hears the post, the post hears T, and the carrier (T's body) hears the post.
    EXPECT_EQ(StepUntilMessages(),
              (Log{"Sensor:OnTriggerEnter(Post)", "Post:OnTriggerEnter(Sensor)", "Carrier:OnTriggerEnter(Post)"}));
}

// Both sides get the same contact, and the number at the end of each message tells which side the
// receiver is: 0 for the ground, 1 for the ball.
TEST_F(CollisionReportTest, ContactsGoToSideAThenSideBWithTheVelocitySeenBySide)
{
    GameObject& ground = MakeGround();
    AddComponentsByNames(ground, "Tree", nullptr);
    GameObject& ball = MakeBall(Vector3f(0, 2, 0));
    Get<MessageRecorder>(ground).SetInterest(0x02);
    Get<MessageRecorder>(ball).SetInterest(0x02);
    PxVec3 ballVelocity;
    // The velocity is read inside the handler, at the moment of delivery, because the comparisons
    // below are exact and a later reading need not match.
    Get<MessageRecorder>(ball).onMessage = [&](const char*)
    { ballVelocity = Get<Rigidbody>(ball).GetActor()->getLinearVelocity(); };
    Log step = StepUntilMessages();
    // Stops the test if no contact came, since the record read below would then never have been
    // filled.
    ASSERT_EQ(step.size(), 2u);
    // The ground's actor is older, so it is side A.
    EXPECT_EQ(step, (Log{"Ground:OnCollisionEnter(Ball,0)", "Ball:OnCollisionEnter(Ground,1)"}));
    // This is the record the ball received. It still has the ground as A and the ball as B, so the
    // sides are not swapped for the second receiver.
    const ContactReportRecord& record = Get<MessageRecorder>(ball).lastContact;
    // The ground has no Rigidbody, so its side carries null; code that reads bodyA or bodyB has to
    // allow for that.
    EXPECT_EQ(record.bodyA, nullptr);
    EXPECT_EQ(record.bodyB, &Get<Rigidbody>(ball));
    EXPECT_GE(record.pointCount, 1);
    EXPECT_LE(record.pointCount, kMaxContactPointsPerReport);
    // First minus second, the static ground counting 0: the ball's velocity negated.
    EXPECT_EQ(record.relativeVelocity.x, -ballVelocity.x);
    // A ball falling with y = -6 would be reported here as 0 - (-6) = 6.
    EXPECT_EQ(record.relativeVelocity.y, -ballVelocity.y);
    EXPECT_EQ(record.relativeVelocity.z, -ballVelocity.z);
    EXPECT_EQ(record.points[0].thisCollider, record.colliderA);
    // The reports last only for the delivery; none is left over for the next step.
    EXPECT_TRUE(Manager().GetContactReports().empty());
}

TEST_F(CollisionReportTest, ImmediateDestructionIsRefusedDuringDelivery)
{
    GameObject& ground = MakeGround();
    AddComponentsByNames(ground, "Tree", nullptr);
    GameObject& ball = MakeBall(Vector3f(0, 2, 0));
    GameObject& bystander = MakeObject("Bystander", {}, Vector3f(50, 0, 0));
    // The ID is kept because a lookup by ID gives null for a destroyed object, while a reference
    // to it could not be tested.
    int bystanderID = bystander.GetInstanceID();
    Get<MessageRecorder>(ground).SetInterest(0x02);
    bool refused = false;
    Get<MessageRecorder>(ground).onMessage = [&](const char*)
    {
        refused = IsImmediateDestroyDisallowed();
        // The call returns without destroying anything. The lookup after the step shows that it
        // was not merely put off until delivery ended.
        DestroyObjectImmediate(FindObjectInMap(bystanderID));
    };
    ASSERT_FALSE(StepUntilMessages().empty());
    EXPECT_TRUE(refused);
    EXPECT_NE(FindObjectInMap(bystanderID), nullptr);
    // The ban covers the delivery only and is lifted again by the time the step returns.
    EXPECT_FALSE(IsImmediateDestroyDisallowed());
    (void)ball;
}
// ---- Broken joints -----------------------------------------------------------------------------------

class BrokenJointTest : public CollisionReportTest
{
protected:
    // A free 1 kg ball (9.81 N of weight) hung from the world by a joint that lives on "Holder", a game
    // object of its own with a recorder.
    TestJoint& HangBall(float breakForce)
    {
        ball = &MakeObject("Ball", {"Rigidbody", "BoxCollider", "Tree"}, Vector3f(0, 5, 0));
        // The holder stands apart from the ball, so a break message that reaches it was sent by
        // way of the joint's own game object and not by way of the jointed body.
        holder = &MakeObject("Holder", {"Tree", "CanvasRenderer"}, Vector3f(10, 0, 0));
        PxRigidDynamic& actor = *Get<Rigidbody>(*ball).GetActor();
        // The null actor stands for the world. Its frame is the ball's present pose, so the ball
        // is held where it was made.
        PxJoint* kitJoint = PxFixedJointCreate(*GetPhysicsScene(), nullptr, actor.getGlobalPose(), actor, PxTransform());
        // The torque limit is infinite, which leaves the force as the only thing that can break
        // the joint.
        kitJoint->setBreakForce(breakForce, std::numeric_limits<float>::infinity());
        TestJoint& joint = Get<TestJoint>(*holder);
        joint.SetKitJoint(kitJoint);
        return joint;
    }
    // Steps until the joint is gone (at most 20 steps), logging everything.
    Log StepUntilGone(int jointID)
    {
        Log log;
        // The joint is looked up by ID before each step because the step may destroy it, after
        // which a pointer to it would dangle. The loop ends right after the step that removed it.
        for (int i = 0; i < 20 && FindObjectInMap(jointID) != nullptr; ++i)
        {
            Log step = StepAndLog();
            log.insert(log.end(), step.begin(), step.end());
        }
        return log;
    }
    // Both pointers are null until HangBall() sets them, so a test has to call it first.
    GameObject* ball = nullptr;
    GameObject* holder = nullptr;
};

// The limit of 5 N is below the ball's 9.81 N, so the joint gives way as soon as it has to carry
// the weight.
TEST_F(BrokenJointTest, AJointPastItsLimitBreaksOnceTellsItsGameObjectAndIsDestroyed)
{
    const int jointID = HangBall(5.0f).GetInstanceID();
    EXPECT_EQ(StepUntilGone(jointID), Log{"Holder:OnJointBreak"});
    EXPECT_EQ(FindObjectInMap(jointID), nullptr);
    // The force that broke it: the ball's weight, on its way there.
    EXPECT_GT(Get<MessageRecorder>(*holder).lastBreakForce, 5.0f);
    EXPECT_LT(Get<MessageRecorder>(*holder).lastBreakForce, 15.0f);
    // The list of broken joints has been worked off, so no joint can be reported a second time.
    EXPECT_TRUE(Manager().GetBrokenJoints().empty());
    EXPECT_FALSE(IsImmediateDestroyDisallowed());
    // Nothing more, and the ball falls free.
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(StepAndLog(), Log{});
    // The ball hung at y = 5; a position below 4 shows that the kit's constraint is gone and not
    // just the component.
    EXPECT_LT(ball->GetTransform().GetPosition().y, 4.0f);
}

// At 50 N the limit is about five times the weight. The assertion sits in the loop, so a failure
// names the first step that logged anything.
TEST_F(BrokenJointTest, AJointUnderItsLimitNeverBreaks)
{
    const int jointID = HangBall(50.0f).GetInstanceID();
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(StepAndLog(), Log{}) << i;
    EXPECT_NE(FindObjectInMap(jointID), nullptr);
    EXPECT_NEAR(ball->GetTransform().GetPosition().y, 5.0f, 0.05f);
}

// Being inactive suppresses the message only; the joint is destroyed all the same.
TEST_F(BrokenJointTest, AJointOfAnInactiveGameObjectBreaksSilently)
{
    const int jointID = HangBall(5.0f).GetInstanceID();
    holder->SetActive(false);
    EXPECT_EQ(StepUntilGone(jointID), Log{});
    EXPECT_EQ(FindObjectInMap(jointID), nullptr);
}

// Delivery refuses immediate destruction even for the joint being reported and for the game object
// that is hearing about it, so the pass can go on using both after the handler returns.
TEST_F(BrokenJointTest, DestroyingTheJointInItsOwnHandlerIsSafe)
{
    TestJoint& joint = HangBall(5.0f);
    const int jointID = joint.GetInstanceID();
    const int holderID = holder->GetInstanceID();
    bool refused = false;
    Get<MessageRecorder>(*holder).onMessage = [&](const char*)
    {
        DestroyObjectImmediate(&joint);
        DestroyObjectImmediate(holder);
        // Evaluated inside the handler, straight after both calls: each object must still be in
        // the map.
        refused = FindObjectInMap(jointID) != nullptr && FindObjectInMap(holderID) != nullptr;
    };
    EXPECT_EQ(StepUntilGone(jointID), Log{"Holder:OnJointBreak"});
    EXPECT_TRUE(refused);
    // The pass destroyed the joint itself; the holder stays.
    EXPECT_EQ(FindObjectInMap(jointID), nullptr);
    EXPECT_NE(FindObjectInMap(holderID), nullptr);
    EXPECT_EQ(StepAndLog(), Log{});
}
TEST_F(BrokenJointTest, TheBreakComesAfterTheStepsCollisionMessages)
{
    GameObject& ground = MakeGround();
    AddComponentsByNames(ground, "Tree", nullptr);
    Get<MessageRecorder>(ground).SetInterest(0x02);
    // This body has no recorder, so the contact it makes with the ground shows up in the log
    // through the ground alone.
    MakeObject("Resting", {"Rigidbody", "BoxCollider"}, Vector3f(5, 0.5f, 0));
    const int jointID = HangBall(5.0f).GetInstanceID();
    Log breakStep;
    // Each pass overwrites the log, so what remains is the log of the step in which the joint
    // went.
    for (int i = 0; i < 20 && FindObjectInMap(jointID) != nullptr; ++i)
        breakStep = StepAndLog();
    // front() and back() below are undefined on an empty log.
    ASSERT_FALSE(breakStep.empty());
    EXPECT_EQ(breakStep.back(), "Holder:OnJointBreak");
    EXPECT_EQ(std::count(breakStep.begin(), breakStep.end(), "Holder:OnJointBreak"), 1);
    // rfind with position 0 matches only at the start of the text, so this is a prefix test that
    // accepts any kind of collision message to the ground.
    EXPECT_EQ(breakStep.front().rfind("Ground:OnCollision", 0), 0u) << breakStep.front();
}
} // namespace

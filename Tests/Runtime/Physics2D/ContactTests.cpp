/*
 * Checks how Box2D contacts between fixtures become enter, stay and exit messages between
 * colliders, and how pairs are filtered or disabled. The listener keeps one record per collider
 * pair, gathers contact changes during the step and reports them afterwards, so several fixture
 * contacts give one message for each side. The tests place boxes in overlap, step the world, then
 * read the shared message log, the recorders or the listener's records. Because the log keeps
 * growing, it is cleared before a step whose messages are to be counted alone.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <box2d/box2d.h>

#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectDestruction.h"
#include "Tests/Runtime/Physics2D/Physics2DTestSupport.h"

namespace
{
class ContactTest : public Physics2DTest
{
protected:
    void SetUp() override
    {
        // The base set-up comes first because the settings changed below belong to the world it
        // prepares. Without gravity the boxes stay where each test puts them.
        Physics2DTest::SetUp();
        Settings().m_Gravity = Vector2f(0, 0);
        // Writing m_Gravity alone does not change the running world.
        Settings().ApplyGravity();
    }
    int CountLog(const std::string& entry)
    {
        // Entries read "Receiver:Message(Other)" and are compared whole, so the two sides of a
        // pair are counted separately.
        return int(std::count(Message2DLog().begin(), Message2DLog().end(), entry));
    }
};
} // namespace

TEST_F(ContactTest, TwoFixturesOfOneColliderGiveOneEnterAndOneExit)
{
    // Two fixtures side by side both overlap the wide ground.
    GameObject& pair = MakeBox("Pair", Vector3f(0, 0.4f, 0), Body2D::kDynamic, Vector2f(1, 1), 2);
    // The ground's top is at 0.5 and the pair's bottom at -0.1, so both fixtures touch it at once.
    MakeBox("Ground", Vector3f(0, 0, 0), Body2D::kStatic, Vector2f(10, 1));
    Step();
    EXPECT_EQ(CountLog("Pair:OnCollisionEnter2D(Ground)"), 1);
    EXPECT_EQ(CountLog("Ground:OnCollisionEnter2D(Pair)"), 1);

    Message2DLog().clear();
    Step();
    EXPECT_EQ(CountLog("Pair:OnCollisionStay2D(Ground)"), 1);

    Message2DLog().clear();
    // The jump ends both fixture contacts in one step, and the exit must still come once.
    BodyOf(pair).GetBox2DBody()->SetTransform(b2Vec2(0, 20), 0);
    Step();
    EXPECT_EQ(CountLog("Pair:OnCollisionExit2D(Ground)"), 1);
    EXPECT_EQ(CountLog("Ground:OnCollisionExit2D(Pair)"), 1);
    // The record must go away once its exit has been reported, or a later contact would find a
    // stale pair.
    EXPECT_EQ(Listener().GetRecordCount(), 0u);
}

TEST_F(ContactTest, ACollisionRecordSeenFromEachSide)
{
    GameObject& mover = MakeBox("Mover", Vector3f(0, 0.9f, 0));
    GameObject& ground = MakeBox("Ground", Vector3f(0, 0, 0), Body2D::kStatic, Vector2f(10, 1));
    // The downward speed gives the pair a relative velocity, whose sign must flip between the two
    // views.
    BodyOf(mover).GetBox2DBody()->SetLinearVelocity(b2Vec2(0, -2));
    Step(2);
    MessageRecorder2D& moverRecorder = Get<MessageRecorder2D>(mover, kClassMessageRecorder2D);
    MessageRecorder2D& groundRecorder = Get<MessageRecorder2D>(ground, kClassMessageRecorder2D);
    const Collision2DView& seenByMover = moverRecorder.lastCollision;
    const Collision2DView& seenByGround = groundRecorder.lastCollision;
    // The receiver sees the other side as "collider" and "rigidbody", itself as "otherCollider".
    EXPECT_EQ(seenByMover.collider, &BoxOf(ground));
    EXPECT_EQ(seenByMover.otherCollider, &BoxOf(mover));
    EXPECT_EQ(seenByMover.rigidbody, nullptr); // a static body is no attached body
    EXPECT_EQ(seenByGround.collider, &BoxOf(mover));
    EXPECT_EQ(seenByGround.rigidbody, &BodyOf(mover));
    EXPECT_EQ(seenByGround.contacts[0].collider, &BoxOf(mover));
    // The point count must be above zero before contacts[0] can be compared between the views.
    ASSERT_GT(seenByMover.pointCount, 0);
    EXPECT_EQ(seenByMover.pointCount, seenByGround.pointCount);
    EXPECT_FLOAT_EQ(seenByMover.contacts[0].normal.y, -seenByGround.contacts[0].normal.y);
    EXPECT_FLOAT_EQ(seenByMover.relativeVelocity.y, -seenByGround.relativeVelocity.y);
    EXPECT_TRUE(seenByMover.enabled);
}

TEST_F(ContactTest, ASensorPairGetsTriggerMessagesAndNoPreSolve)
{
    GameObject& sensor = MakeBox("Sensor", Vector3f(0, 0, 0), Body2D::kStatic, Vector2f(2, 2), 1, true);
    GameObject& visitor = MakeBox("Visitor", Vector3f(0.5f, 0, 0));
    Step();
    EXPECT_EQ(CountLog("Sensor:OnTriggerEnter2D(Visitor)"), 1);
    EXPECT_EQ(CountLog("Visitor:OnTriggerEnter2D(Sensor)"), 1);
    const ContactRecord2D* record = Listener().FindRecord(&BoxOf(sensor), &BoxOf(visitor));
    ASSERT_NE(record, nullptr);
    // Box2D computes no manifold for a sensor and calls no PreSolve for it, so the record has no
    // points and no relative velocity.
    EXPECT_EQ(record->trigger, 1);
    EXPECT_EQ(record->pointCount, 0);
    EXPECT_EQ(record->relativeVelocity, Vector2f(0, 0));
    Message2DLog().clear();
    Step();
    EXPECT_EQ(CountLog("Sensor:OnTriggerStay2D(Visitor)"), 1);
}

TEST_F(ContactTest, AnExitPendingPairThatTouchesAgainIsANewEnterWithoutExit)
{
    GameObject& a = MakeBox("A", Vector3f(0, 0.9f, 0));
    MakeBox("B", Vector3f(0, 0, 0), Body2D::kStatic, Vector2f(10, 1));
    Step();
    // The world holds only these two boxes, so the head of the contact list is their contact.
    // Being listed only means that the bounding boxes overlap, hence the touching check.
    b2Contact* contact = GetBox2DWorld()->GetContactList();
    ASSERT_NE(contact, nullptr);
    ASSERT_TRUE(contact->IsTouching());
    Message2DLog().clear();
    // The pair's only contact ends and a new one begins before the next report.
    Listener().EndContact(contact);
    // The end leaves the pair waiting for its exit. The new begin before the report turns it into
    // an enter, and the exit is dropped.
    Listener().BeginContact(contact);
    Step();
    EXPECT_EQ(CountLog("A:OnCollisionEnter2D(B)"), 1);
    EXPECT_EQ(CountLog("A:OnCollisionExit2D(B)"), 0);
    (void)a;
}

TEST_F(ContactTest, AColliderRebuiltWhileTouchingKeepsStaying)
{
    GameObject& a = MakeBox("A", Vector3f(0, 0.9f, 0));
    MakeBox("B", Vector3f(0, 0, 0), Body2D::kStatic, Vector2f(10, 1));
    Step(2);
    Message2DLog().clear();
    // Rebuilding destroys the fixture and with it the b2Contact, but the pair is kept until the
    // report. The new fixture touches again within the step, so listeners only see a stay.
    BoxOf(a).Recreate(true, nullptr);
    Step();
    EXPECT_EQ(CountLog("A:OnCollisionStay2D(B)"), 1);
    EXPECT_EQ(CountLog("A:OnCollisionExit2D(B)"), 0);
    EXPECT_EQ(CountLog("A:OnCollisionEnter2D(B)"), 0);

    // Rebuilt away from its partner: the suspended pair exits at the report.
    Message2DLog().clear();
    BodyOf(a).GetBox2DBody()->SetTransform(b2Vec2(0, 30), 0);
    BoxOf(a).Recreate(true, nullptr);
    Step();
    EXPECT_EQ(CountLog("A:OnCollisionExit2D(B)"), 1);
}

TEST_F(ContactTest, ADisabledColliderDropsItsPairsSilently)
{
    GameObject& a = MakeBox("A", Vector3f(0, 0.9f, 0));
    MakeBox("B", Vector3f(0, 0, 0), Body2D::kStatic, Vector2f(10, 1));
    Step(2);
    Message2DLog().clear();
    // Unlike a rebuild, disabling removes the pair at once, so neither side hears an exit.
    BoxOf(a).SetEnabled(false);
    Step();
    EXPECT_TRUE(Message2DLog().empty());
    EXPECT_EQ(Listener().GetRecordCount(), 0u);
}

TEST_F(ContactTest, StayIsNotSentWhenBothBodiesSleep)
{
    GameObject& a = MakeBox("A", Vector3f(0, 0.9f, 0));
    GameObject& b = MakeBox("B", Vector3f(0, 0, 0), Body2D::kDynamic, Vector2f(10, 1));
    Step(2);
    // Both bodies have to be put to sleep: an awake dynamic body would wake its touching partner
    // when Box2D builds the island. Two steps are too few for them to fall asleep alone.
    BodyOf(a).GetBox2DBody()->SetAwake(false);
    BodyOf(b).GetBox2DBody()->SetAwake(false);
    Message2DLog().clear();
    Step();
    EXPECT_TRUE(Message2DLog().empty());
}

TEST_F(ContactTest, AChangeDuringCallbacksStopsTheRestWhenAsked)
{
    GameObject& a = MakeBox("A", Vector3f(0, 0.9f, 0));
    GameObject& b = MakeBox("B", Vector3f(0, 0, 0), Body2D::kStatic, Vector2f(10, 1));
    Step(2);
    // Both passes start from a touching pair with one message due to each side; only the setting
    // differs.
    for (bool stops : {false, true})
    {
        Settings().m_ChangeStopsCallbacks = stops;
        Message2DLog().clear();
        // Whoever hears first disables the other side's collider.
        int heard = 0;
        auto disable = [&](const char*) {
            // Only the first message disables the colliders, so the second pass shows whether the
            // other side is still told.
            if (++heard == 1)
            {
                BoxOf(a).SetEnabled(false);
                BoxOf(b).SetEnabled(false);
            }
        };
        Get<MessageRecorder2D>(a, kClassMessageRecorder2D).onMessage = disable;
        Get<MessageRecorder2D>(b, kClassMessageRecorder2D).onMessage = disable;
        Step();
        // Each game object hears once (the static side has no attached body); a stop leaves only the first.
        EXPECT_EQ(Message2DLog().size(), stops ? 1u : 2u) << stops;
        // The handlers hold references to this pass's locals, so they are detached before the pass
        // ends.
        Get<MessageRecorder2D>(a, kClassMessageRecorder2D).onMessage = nullptr;
        Get<MessageRecorder2D>(b, kClassMessageRecorder2D).onMessage = nullptr;
        BoxOf(a).SetEnabled(true);
        BoxOf(b).SetEnabled(true);
        // This step makes the re-enabled pair touch again, so that the next pass starts from an
        // existing contact.
        Step();
    }
}

TEST_F(ContactTest, TheFilterFollowsBodyTypesLayersAndIgnoredPairs)
{
    GameObject& fixed = MakeBox("Fixed", Vector3f(0, 0, 0), Body2D::kStatic);
    GameObject& kinematic = MakeBox("Kinematic", Vector3f(3, 0, 0), Body2D::kKinematic);
    GameObject& dynamic = MakeBox("Dynamic", Vector3f(6, 0, 0));
    ContactFilter2D filter;
    b2Fixture* s = BoxOf(fixed).GetShapes()[0];
    b2Fixture* k = BoxOf(kinematic).GetShapes()[0];
    b2Fixture* d = BoxOf(dynamic).GetShapes()[0];
    // A pair needs at least one dynamic body: static with kinematic is refused, while either of
    // them with a dynamic one passes.
    EXPECT_FALSE(filter.ShouldCollide(s, k));
    EXPECT_TRUE(filter.ShouldCollide(s, d));
    EXPECT_TRUE(filter.ShouldCollide(k, d));

    dynamic.SetLayer(4);
    // The mask 0xFFFFFFEF clears only bit 4, so layer 0 stops colliding with layer 4 alone.
    Settings().SetLayerCollisionRow(0, ~(1u << 4));
    EXPECT_FALSE(filter.ShouldCollide(s, d));
    // The full row is restored so that the next refusal can only come from the ignored pair.
    Settings().SetLayerCollisionRow(0, 0xFFFFFFFFu);

    Manager().SetCollisionIgnored(&BoxOf(fixed), &BoxOf(dynamic), true);
    // The pair was ignored as (fixed, dynamic) and is asked for the other way round, so order must
    // not matter.
    EXPECT_FALSE(filter.ShouldCollide(d, s));
    Manager().SetCollisionIgnored(&BoxOf(fixed), &BoxOf(dynamic), false);
    EXPECT_TRUE(filter.ShouldCollide(d, s));
}

TEST_F(ContactTest, AModifierWithAColliderMaskDecidesInsteadOfTheLayerMatrix)
{
    GameObject& fixed = MakeBox("Fixed", Vector3f(0, 0, 0), Body2D::kStatic);
    GameObject& dynamic = MakeBox("Dynamic", Vector3f(3, 0, 0));
    AddComponentsByNames(dynamic, "ContactModifier2D", nullptr);
    TestContactModifier2D& modifier =
        *static_cast<TestContactModifier2D*>(dynamic.FindComponentByClassID(kClassContactModifier2D));
    BoxOf(dynamic).m_UsedByModifier = 1;
    modifier.m_UseColliderMask = 1;
    ContactFilter2D filter;
    b2Fixture* s = BoxOf(fixed).GetShapes()[0];
    b2Fixture* d = BoxOf(dynamic).GetShapes()[0];
    // Its partner sits on a static body, which a masked modifier never accepts.
    Settings().SetLayerCollisionRow(0, 0u);
    EXPECT_FALSE(filter.ShouldCollide(s, d));

    GameObject& other = MakeBox("Other", Vector3f(6, 0, 0));
    b2Fixture* o = BoxOf(other).GetShapes()[0];
    // Row 0 of the layer matrix is still empty and would refuse this pair, so acceptance shows
    // that the modifier's mask decides.
    EXPECT_TRUE(filter.ShouldCollide(d, o));
    modifier.m_ColliderMask = 0;
    EXPECT_FALSE(filter.ShouldCollide(d, o));
    modifier.m_ColliderMask = 0xFFFFFFFFu;
    // With the mask full again, this refusal comes from the modifier's own decision and not from
    // the layers.
    modifier.rejectsAll = true;
    EXPECT_FALSE(filter.ShouldCollide(d, o));
}

TEST_F(ContactTest, AHeldDisabledContactStaysDisabledUntilItEnds)
{
    GameObject& a = MakeBox("A", Vector3f(0, 0.9f, 0));
    MakeBox("B", Vector3f(0, 0, 0), Body2D::kStatic, Vector2f(10, 1));
    AddComponentsByNames(a, "ContactModifier2D", nullptr);
    TestContactModifier2D& modifier =
        *static_cast<TestContactModifier2D*>(a.FindComponentByClassID(kClassContactModifier2D));
    BoxOf(a).m_UsedByModifier = 1;
    modifier.holdDisabled = true;
    BodyOf(a).GetBox2DBody()->SetLinearVelocity(b2Vec2(0, -1));
    Step(3);
    EXPECT_EQ(modifier.begins, 1);
    // The modifier hears of the contact's begin once, and while the contact is held disabled it
    // gets no PreSolve calls.
    EXPECT_EQ(modifier.preSolves, 0);
    ASSERT_EQ(modifier.m_Contacts.size(), 1u);
    b2Contact* contact = modifier.m_Contacts[0].contact;
    // Box2D enables a contact again at every update, so it has to be disabled anew in each step to
    // read as disabled here.
    EXPECT_FALSE(contact->IsEnabled());
    EXPECT_TRUE(Listener().IsContactHeldDisabled(contact));
    // A disabled contact does not push: the box sinks into the ground.
    EXPECT_LT(BodyOf(a).GetBox2DBody()->GetPosition().y, 0.9f);

    BodyOf(a).GetBox2DBody()->SetTransform(b2Vec2(0, 30), 0);
    Step();
    EXPECT_TRUE(modifier.m_Contacts.empty());
    // The world may have destroyed the contact by now, so the test uses the pointer only as a key.
    EXPECT_FALSE(Listener().IsContactHeldDisabled(contact));
}

// The character controller component on the object model: settings refused with their messages, the
// kit capsule's scaled size, moves written back to the transform, hit delivery to receivers, the
// contact filter, teleports and root motion.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Objects/MessageData.h"
#include "Runtime/Objects/Messages.h"
#include "Runtime/Physics/CharacterController.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Tests/Runtime/Physics/PhysicsTestSupport.h"
#include "Tests/Runtime/Serialization/SerializationTestSupport.h"

namespace
{
// Added from code: radius 0.5, height 2, skin 0.08, so it stands with its centre at 1.08.
constexpr float kStandingY = 1.08f;

// Shared set-up for the controller tests: a player at standing height, a wall to run into, a
// receiver that records messages, and access to the captured log. Collision flags appear as plain
// numbers in the tests: 1 for a touch at the sides, 4 for one below, and 5 for both.
class CharacterControllerTest : public PhysicsTest
{
protected:
    void SetUp() override
    {
        PhysicsTest::SetUp();
        // The message log is not tied to one fixture object, so entries of an earlier test have to
        // go before a new one compares it.
        MessageLog().clear();
    }
    GameObject& MakePlayer(const Vector3f& position = Vector3f(0, kStandingY, 0))
    {
        return MakeObject("Player", {"CharacterController"}, position);
    }
    // A wall 4 wide facing -Z with its face at z = faceZ.
    GameObject& MakeWall(float faceZ, const char* name = "Wall")
    {
        // The box is 1 deep and its position is its middle, so half a unit is added. With faceZ =
        // 1 the middle is at 1.5 and the box spans 1 to 2 in z and 0 to 2 in y.
        GameObject& wall = MakeObject(name, {"BoxCollider"}, Vector3f(0, 1, faceZ + 0.5f));
        Get<BoxCollider>(wall).SetSize(Vector3f(4, 2, 1));
        return wall;
    }
    MessageRecorder& AddReceiver(GameObject& gameObject)
    {
        // The component named Tree is what the tests use as their MessageRecorder.
        AddComponentsByNames(gameObject, "Tree", nullptr);
        return Get<MessageRecorder>(gameObject);
    }
    // Splits the captured log into lines and leaves out blank ones and those that start with
    // "(Filename", so that one entry per message remains.
    std::vector<std::string> Lines() const
    {
        std::vector<std::string> lines;
        std::string text = m_Log.Text();
        for (size_t start = 0; start < text.size();)
        {
            size_t end = text.find('\n', start);
            // A last line without a line break ends at the end of the text; start then moves past
            // the size and the loop stops.
            if (end == std::string::npos)
                end = text.size();
            // In a line of blanks the first other character is the line break at end or something
            // later. If there is none at all, npos is larger than any position, so the line still
            // counts as blank.
            bool blank = text.find_first_not_of(' ', start) >= end;
            if (!blank && text.compare(start, 9, "(Filename") != 0)
                lines.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        return lines;
    }
    bool Logged(const char* text) const { return m_Log.Text().find(text) != std::string::npos; }
};

// Problem settings are reported only when the controller could not be created. That is why a slope
// of 100 alone passes silently, while the same slope together with a bad skin is listed first. The
// messages must come in the order slope, skin, step.
TEST_F(CharacterControllerTest, SettingsAreCheckedInOrderOnlyWhenCreationFails)
{
    struct Case
    {
        const char* what;
        float slope, skin, step;
        bool created;
        std::vector<const char*> messages;
    };
    // Comparisons with NaN are false, so no single check catches this step and the general message
    // is left.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"valid", 45, 0.08f, 0.3f, true, {}},
        {"steep slope only", 100, 0.08f, 0.3f, true, {}},
        {"step of height + 2r", 45, 0.08f, 2.0f, true, {}},
        {"zero step", 45, 0.08f, 0.0f, true, {}},
        {"bad skin",
         100,
         -1.0f,
         0.0f,
         false,
         {"Slope Limit must be smaller than 90 degrees.", "Skin Width must be positive.",
          "Step Offset must be positive."}},
        {"step too high",
         -5,
         0.0f,
         2.5f,
         false,
         {"Slope Limit should be positive or zero, clamping to zero.", "Skin Width must be positive.",
          "Step Offset must be less or equal to 1 + 0.5 * 2"}},
        {"no failing test", 45, 0.08f, nan, false, {"Uncaught error"}},
    };
    for (const Case& c : cases)
    {
        CharacterController& controller = Get<CharacterController>(MakePlayer());
        controller.SetSlopeLimit(c.slope);
        controller.SetSkinWidth(c.skin);
        controller.SetStepOffset(c.step);
        // Cleared after the setters, so that only what Create logs is compared.
        m_Log.Clear();
        controller.Create(nullptr);
        EXPECT_EQ(c.created, controller.GetKitController() != nullptr) << c.what;
        EXPECT_EQ(c.created, controller.GetShape() != nullptr) << c.what;
        std::vector<std::string> lines = Lines();
        // Stops on a different count, because the loop below indexes both lists with the same i.
        ASSERT_EQ(c.messages.size(), lines.size()) << c.what << ": " << m_Log.Text();
        for (size_t i = 0; i < lines.size(); ++i)
            EXPECT_NE(std::string::npos, lines[i].find(c.messages[i])) << c.what << ": " << lines[i];
        // The clamped slope is written back to the component even though creation failed.
        if (c.slope < 0)
        {
            EXPECT_EQ(0.0f, controller.GetSlopeLimit()) << c.what;
        }
    }
}

// With scale (2, 3, 4) the radius takes the larger horizontal factor: 0.3 * 4 = 1.2. The full
// height is 2 * 3 = 6, and the kit wants it without the two caps: 6 - 2.4 = 3.6. The centre offset
// is scaled as well, so its y is 20 + 1 * 3 = 23.
TEST_F(CharacterControllerTest, TheCapsuleTakesTheLossyScaleAndTheCentreInWorldSpace)
{
    GameObject& player = MakePlayer(Vector3f(1, 20, 2));
    player.GetTransform().SetLocalScale(Vector3f(2, 3, 4));
    CharacterController& controller = Get<CharacterController>(player);
    controller.SetRadius(0.3f);
    controller.SetCenter(Vector3f(0, 1, 0));
    controller.Create(nullptr);
    ASSERT_NE(nullptr, controller.GetKitController());
    EXPECT_FLOAT_EQ(0.3f * 4, controller.GetKitController()->getRadius());
    EXPECT_FLOAT_EQ(2.0f * 3 - 2 * 1.2f, controller.GetKitController()->getHeight());
    EXPECT_NEAR(23.0, controller.GetKitController()->getPosition().y, 1e-5);
    EXPECT_EQ(static_cast<Collider*>(&controller), controller.GetShape()->userData);
    // The low byte of the first filter word holds the layer.
    EXPECT_EQ(player.GetLayer(), controller.GetShape()->getQueryFilterData().word0 & 0xFF);

    Vector3f center, extents;
    controller.GetBounds(center, extents);
    EXPECT_NEAR(23.0f, center.y, 1e-4f);
    // Cap radius plus half the inner height, 1.2 + 1.8 = 3, which is again half of the full 6.
    EXPECT_NEAR(1.2f + 1.8f, extents.y, 1e-4f);
    EXPECT_EQ(nullptr, controller.GetRigidbody());
}

TEST_F(CharacterControllerTest, AMoveWritesTheTransformTheFlagsAndTheVelocity)
{
    MakeGround();
    FrameRunner frames;
    // The velocity is derived from the frame's delta time, so frames are run first and the
    // assertion makes sure that it is positive.
    frames.RunFrame(0.02);
    frames.RunFrame(0.02);
    ASSERT_GT(GetTimeManager().GetDeltaTime(), 0.0f);
    GameObject& player = MakePlayer(Vector3f(0, kStandingY + 0.5f, 0));
    CharacterController& controller = Get<CharacterController>(player);
    // The capsule's centre is now at 1.08 + 0.5 + 0.25 = 1.83, which leaves 0.75 to fall until it
    // stands at 1.08.
    controller.SetCenter(Vector3f(0, 0.25f, 0));
    controller.Create(nullptr);

    // Asks for 1 down but gets about 0.75, so the origin ends near 0.83. The velocity below
    // follows the distance covered, not the one requested.
    EXPECT_EQ(4, controller.Move(Vector3f(0.1f, -1, 0)));
    EXPECT_TRUE(controller.IsGrounded());
    Vector3f position = player.GetTransform().GetPosition();
    EXPECT_NEAR(kStandingY - 0.25f, position.y, 0.01f) << "the centre, not the origin, stands on the ground";
    EXPECT_NEAR(0.1f, position.x, 1e-4f);
    float inverse = GetTimeManager().GetInvDeltaTime();
    EXPECT_NEAR(0.1f * inverse, controller.GetVelocity().x, 1e-2f);
    EXPECT_NEAR(-0.75f * inverse, controller.GetVelocity().y, 0.5f);

    // A time scale of 0: no elapsed time, so no speed rather than an infinite one.
    GetTimeManager().SetTimeScale(0.0f);
    frames.RunFrame(0.02);
    controller.Move(Vector3f(0.1f, 0, 0));
    EXPECT_EQ(Vector3f(0, 0, 0), controller.GetVelocity());
    // Puts the scale back so that the zero does not stay in the time manager.
    GetTimeManager().SetTimeScale(1.0f);
}

// Hits are collected during the move and sent afterwards, before the new flags are stored. A
// receiver that asks the controller for its flags therefore still gets those of the move before.
TEST_F(CharacterControllerTest, HitsReachReceiversAfterTheMoveWithThePreviousState)
{
    MakeGround();
    MakeWall(1.0f);
    GameObject& player = MakePlayer();
    CharacterController& controller = Get<CharacterController>(player);
    // Sets the flags to 4, which is the earlier state the receiver is expected to see later.
    EXPECT_EQ(4, controller.Move(Vector3f(0, -0.01f, 0))) << "no receiver yet";
    EXPECT_TRUE(MessageLog().empty());

    MessageRecorder& receiver = AddReceiver(player);
    std::vector<int> flagsSeen;
    receiver.onMessage = [&](const char*) { flagsSeen.push_back(controller.GetCollisionFlags()); };
    // Runs into the wall while touching the ground, so the result is 1 + 4.
    EXPECT_EQ(5, controller.Move(Vector3f(0, -0.01f, 2)));
    EXPECT_EQ(
        (std::vector<std::string>{"Player:OnControllerColliderHit(Wall)", "Player:OnControllerColliderHit(Ground)"}),
        MessageLog());
    EXPECT_EQ((std::vector<int>{4, 4}), flagsSeen) << "receivers see the previous move's flags";
    EXPECT_EQ(5, controller.GetCollisionFlags());
    // Stops at the wall's face less radius and skin: 1 - 0.5 - 0.08 = 0.42.
    EXPECT_NEAR(1.0f - 0.5f - 0.08f, player.GetTransform().GetPosition().z, 0.01f);
}

// The outer move has a wall hit and a ground hit to deliver. While the first is being delivered,
// the receiver moves again, and that move sends its own ground hit before it returns. The outer
// ground hit must still follow, so a nested move may not overwrite the list being delivered.
TEST_F(CharacterControllerTest, ANestedMoveDeliversItsOwnHitsInsideTheReceiver)
{
    MakeGround();
    MakeWall(1.0f);
    GameObject& player = MakePlayer();
    CharacterController& controller = Get<CharacterController>(player);
    MessageRecorder& receiver = AddReceiver(player);
    bool nested = false;
    receiver.onMessage = [&](const char*)
    {
        // Only the first message starts a nested move; without this the nested hit would start
        // another one, without end.
        if (nested)
            return;
        nested = true;
        MessageLog().push_back("nested move");
        controller.Move(Vector3f(0, -0.01f, 0));
        MessageLog().push_back("nested done");
    };
    controller.Move(Vector3f(0, -0.01f, 2));
    EXPECT_EQ((std::vector<std::string>{"Player:OnControllerColliderHit(Wall)", "nested move",
                                        "Player:OnControllerColliderHit(Ground)", "nested done",
                                        "Player:OnControllerColliderHit(Ground)"}),
              MessageLog());
}

TEST_F(CharacterControllerTest, AReceiverThatReleasesTheControllerEndsTheDelivery)
{
    MakeGround();
    MakeWall(1.0f);
    GameObject& player = MakePlayer();
    CharacterController& controller = Get<CharacterController>(player);
    Vector3f before = player.GetTransform().GetPosition();
    MessageRecorder& receiver = AddReceiver(player);
    // Disabling releases the kit controller while the move is still delivering its hits.
    receiver.onMessage = [&](const char*) { controller.SetEnabled(false); };
    // The return value still describes the move that took place, although none of it is stored.
    EXPECT_EQ(5, controller.Move(Vector3f(0, -0.01f, 2)));
    EXPECT_EQ(1u, MessageLog().size()) << "the ground's hit is dropped";
    // This was the player's first move, so the earlier flags are 0.
    EXPECT_EQ(0, controller.GetCollisionFlags()) << "flags, velocity and transform stay";
    EXPECT_EQ(before, player.GetTransform().GetPosition());
    EXPECT_EQ(0, controller.Move(Vector3f(0, 0, 1))) << "no controller, no move";
}

// Each case runs the same move towards a wall whose face is at z = 1. A blocked player stops at
// about 0.42, below the limit of 1 used in the check, and a free one gets to about 2.
TEST_F(CharacterControllerTest, OwnChildrenIgnoredPairsAndLayersNeverBlock)
{
    MakeGround();
    struct Case
    {
        const char* what;
        int setup; // 0 blocking wall, 1 child of the player, 2 ignore list, 3 layer matrix
        bool blocked;
    };
    for (Case c :
         {Case{"wall", 0, true}, Case{"child", 1, false}, Case{"ignored pair", 2, false}, Case{"layers", 3, false}})
    {
        GameObject& player = MakePlayer();
        CharacterController& controller = Get<CharacterController>(player);
        GameObject& wall = MakeWall(1.0f);
        // Parented after it is placed, which makes the wall's collider part of the player's own
        // hierarchy.
        if (c.setup == 1)
            wall.GetTransform().SetParent(&player.GetTransform());
        if (c.setup == 2)
            Manager().IgnoreCollision(controller, Get<BoxCollider>(wall), true);
        if (c.setup == 3)
        {
            wall.SetLayer(9);
            // Clears bit 9 in the row of layer 0, so that this layer no longer collides with the
            // wall's layer 9 while all other bits stay set.
            Manager().SetLayerCollisionRow(0, ~(1u << 9));
        }
        float startZ = player.GetTransform().GetPosition().z;
        controller.Move(Vector3f(0, 0, 2));
        EXPECT_EQ(c.blocked, player.GetTransform().GetPosition().z < startZ + 1.0f) << c.what;
        EXPECT_EQ(c.blocked, (controller.GetCollisionFlags() & 1) != 0) << c.what;
        // Opens the row again, since the matrix belongs to the manager and would carry over into
        // later cases.
        Manager().SetLayerCollisionRow(0, 0xFFFFFFFFu);
        // The wall first: as the player's child it would go with the player's hierarchy.
        DestroyObjectImmediate(&wall);
        DestroyObjectImmediate(&player);
    }
}

// Reads the same bytes twice, once under a type tree marked as version 1 and once as version 2.
// Only version 1 limits the stored slope of 60 to 45; the step offset of 0.4 comes through
// unchanged in both, so nothing else is converted.
TEST_F(CharacterControllerTest, FirstLayoutSlopeLimitsAboveFortyFiveLoadAsFortyFive)
{
    auto* stored = static_cast<CharacterController*>(
        ProduceObject(kClassCharacterController, 0, kMemBaseObject, kCreateObjectDefault));
    stored->Reset();
    stored->SetSlopeLimit(60.0f);
    stored->SetStepOffset(0.4f);
    std::vector<uint8_t> bytes = StreamedBytes([&](StreamedWriter& w) { stored->TransferStreamedWrite(w); });
    for (int version : {1, 2})
    {
        TypeTree tree;
        GenerateObjectTypeTree(*stored, tree, kNoTransferFlags);
        // The tree is generated from the current layout and only the version of its root is
        // changed, which is all the loader needs to pick the conversion.
        tree.GetNode(tree.Root()).m_Version = version;
        auto* loaded = static_cast<CharacterController*>(
            ProduceObject(kClassCharacterController, 0, kMemBaseObject, kCreateObjectDefault));
        loaded->Reset();
        SafeReadSession session(tree, bytes);
        loaded->TransferSafeRead(session.Reader());
        EXPECT_TRUE(session.End());
        EXPECT_EQ(version == 1 ? 45.0f : 60.0f, loaded->GetSlopeLimit()) << version;
        EXPECT_EQ(0.4f, loaded->GetStepOffset()) << version;
        DeleteObject(loaded);
    }
    DeleteObject(stored);
}

TEST_F(CharacterControllerTest, TriggersAreRefusedAndTeleportsResetTheFall)
{
    GameObject& player = MakePlayer(Vector3f(0, 10, 0));
    CharacterController& controller = Get<CharacterController>(player);
    controller.SetIsTrigger(true);
    EXPECT_TRUE(Logged("A Character Controller cannot be a trigger."));
    EXPECT_FALSE(controller.GetIsTrigger());

    FrameRunner frames;
    // Gives the time manager a delta time, without which gravity would add no fall speed.
    frames.RunFrame(0.02);
    frames.RunFrame(0.02);
    AnimatorRootMotion motion{Vector3f(0.1f, 0, 0), Quaternionf::identity(), 1.0f, 0};
    MessageData data;
    data.parameterType = MessageIdentifier::kParameterRootMotion;
    // The message carries only the address, so motion has to outlive the send, and the controller
    // can report back through its applied field.
    data.value = reinterpret_cast<intptr_t>(&motion);
    player.SendMessageToComponents(kOnAnimatorMoveBuiltin, data);
    EXPECT_EQ(1, motion.applied);
    // In the air the root motion also adds gravity, hence a negative fall speed next to the
    // sideways step of 0.1.
    EXPECT_LT(controller.GetFallSpeed(), 0.0f);
    EXPECT_NEAR(0.1f, player.GetTransform().GetPosition().x, 1e-4f);

    // Writing the transform directly counts as a teleport: the kit controller follows to the new
    // place and the fall collected so far is dropped.
    player.GetTransform().SetPosition(Vector3f(5, 3, 0));
    EXPECT_EQ(0.0f, controller.GetFallSpeed());
    EXPECT_NEAR(3.0, controller.GetKitController()->getPosition().y, 1e-5);
    EXPECT_NEAR(5.0, controller.GetKitController()->getPosition().x, 1e-5);

    // Root motion on the ground: the fall it adds ends on landing.
    MakeGround();
    player.GetTransform().SetPosition(Vector3f(0, kStandingY, 0));
    // Cleared by hand because the same motion object is sent a second time.
    motion.applied = 0;
    player.SendMessageToComponents(kOnAnimatorMoveBuiltin, data);
    EXPECT_TRUE(controller.IsGrounded());
    // The move adds a fall as before, but it touches the ground, and landing sets the speed back
    // to zero.
    EXPECT_EQ(0.0f, controller.GetFallSpeed());
}
} // namespace

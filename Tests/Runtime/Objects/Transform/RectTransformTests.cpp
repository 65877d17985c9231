/*
 * Checks how anchors, pivot, size delta and anchored position become a rect and a local position,
 * and how changes travel to children. The fixture pairs each RectTransform with a component that
 * records messages, so tests can count how often a panel was told of a change. Values flow both
 * ways: layout setters move the transform, and a position set from outside is turned back into
 * layout values. Later tests cover reparenting, fitting to a sprite, removal, driven properties
 * and the serialized form.
 */
#include <gtest/gtest.h>

#include "Runtime/Objects/ComponentRules.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Objects/Transform/RectTransform.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Tests/Runtime/Objects/BehaviourTestSupport.h"
#include "Tests/Runtime/Objects/ComponentRulesTestSupport.h"

namespace
{
class RectTransforms : public ObjectLifeTest
{
protected:
    // A game object with a RectTransform and a MeshFilter that records the messages it gets.
    RectTransform& NewPanel(const char* name, RectTransform* parent = nullptr)
    {
        GameObject& panel = CreateGameObject(name, "RectTransform", "MeshFilter", nullptr);
        // A child is not tracked itself; just the root above it is.
        if (parent == nullptr)
            Track(panel);
        RectTransform* rect = AsRectTransform(panel.FindTransformComponent());
        // A non-fatal check, because gtest's ASSERT macros return without a value and cannot be
        // used in a function that returns a reference.
        EXPECT_NE(nullptr, rect);
        if (parent != nullptr)
        {
            EXPECT_TRUE(rect->SetParent(parent, Transform::kLocalPositionStays));
        }
        // Creation and parenting may already have sent messages; clearing them lets each test
        // count from zero.
        Recorder(*rect).m_Received.clear();
        return *rect;
    }
    static TestComponent& Recorder(RectTransform& rect)
    {
        // Relies on NewPanel having added the MeshFilter. For a game object without one the lookup
        // result could not be dereferenced.
        return static_cast<TestComponent&>(*rect.GetGameObject().FindComponentByClassID(kClassMeshFilter));
    }
    static int Count(RectTransform& rect, const char* message)
    {
        int count = 0;
        for (const ReceivedMessage& received : Recorder(rect).m_Received)
            count += received.name == message;
        return count;
    }
};

// Compares within float rounding. x and y are the rect's lower corner measured from the pivot, so
// they are negative for a pivot inside the rect.
void ExpectRect(const Rectf& expected, const Rectf& actual)
{
    EXPECT_FLOAT_EQ(expected.x, actual.x);
    EXPECT_FLOAT_EQ(expected.y, actual.y);
    EXPECT_FLOAT_EQ(expected.width, actual.width);
    EXPECT_FLOAT_EQ(expected.height, actual.height);
}

TEST_F(RectTransforms, ARootWithDefaultsIsAHundredSquareAroundItsPivot)
{
    RectTransform& rect = NewPanel("Panel");
    // The corner is minus pivot times size: -0.5 * 100 = -50 on both axes.
    ExpectRect({-50, -50, 100, 100}, rect.GetRect());
    EXPECT_EQ(0.0f, rect.GetLocalPosition().x);
    EXPECT_EQ(0.0f, rect.GetLocalPosition().y);
    EXPECT_EQ(Vector2f(100, 100), rect.GetSizeDelta());
    EXPECT_EQ(Vector2f(0.5f, 0.5f), rect.GetPivot());
}

TEST_F(RectTransforms, StretchedAnchorsFillTheParent)
{
    RectTransform& parent = NewPanel("Parent");
    parent.SetSizeDelta(Vector2f(400, 200));
    ExpectRect({-200, -100, 400, 200}, parent.GetRect());
    RectTransform& child = NewPanel("Child", &parent);
    // With the anchors on opposite corners of the parent, the size is the anchor span plus the
    // size delta: 400 * (1 - 0) + 0 = 400 wide. A zero delta therefore fills the parent.
    child.SetAnchorMin(Vector2f(0, 0));
    child.SetAnchorMax(Vector2f(1, 1));
    child.SetSizeDelta(Vector2f(0, 0));
    ExpectRect({-200, -100, 400, 200}, child.GetRect());
    EXPECT_EQ(0.0f, child.GetLocalPosition().x);
    EXPECT_EQ(0.0f, child.GetLocalPosition().y);

    // The parent's new size reaches the child, which hears of it.
    Recorder(child).m_Received.clear();
    Recorder(parent).m_Received.clear();
    parent.SetSizeDelta(Vector2f(300, 200));
    ExpectRect({-150, -100, 300, 200}, child.GetRect());
    // Exactly one message each: the child's rect follows the parent's new size, and neither panel
    // may be told twice for one change.
    EXPECT_EQ(1, Count(child, "OnRectTransformDimensionsChange"));
    EXPECT_EQ(1, Count(parent, "OnRectTransformDimensionsChange"));
}

TEST_F(RectTransforms, SettersIgnoreChangesWithinTheTolerance)
{
    RectTransform& rect = NewPanel("Panel");
    // A difference of 0.00005 counts as no change, so the old pivot stays and no message goes out.
    rect.SetPivot(Vector2f(0.50005f, 0.5f));
    EXPECT_EQ(Vector2f(0.5f, 0.5f), rect.GetPivot());
    EXPECT_EQ(0, Count(rect, "OnRectTransformDimensionsChange"));

    rect.SetPivot(Vector2f(0.6f, 0.5f));
    // The corner moves to -0.6 * 100 = -60, while the local position stays at 0: the rect shifts
    // around its pivot and the pivot itself does not move.
    ExpectRect({-60, -50, 100, 100}, rect.GetRect());
    EXPECT_FLOAT_EQ(0.0f, rect.GetLocalPosition().x);
    EXPECT_EQ(1, Count(rect, "OnRectTransformDimensionsChange"));

    // Large values compare relatively: 1e-6 of a million is 1.
    rect.SetAnchoredPosition(Vector2f(1000000.0f, 0));
    // A float near a million still distinguishes steps of 0.0625, so the extra 0.5 is dropped by
    // the tolerance and not by rounding.
    rect.SetAnchoredPosition(Vector2f(1000000.5f, 0));
    EXPECT_EQ(1000000.0f, rect.GetAnchoredPosition().x);
}

TEST_F(RectTransforms, MovingThePositionFromOutsideMovesTheAnchors)
{
    RectTransform& rect = NewPanel("Panel");
    rect.SetAnchoredPosition(Vector2f(10, 20));
    EXPECT_FLOAT_EQ(10.0f, rect.GetLocalPosition().x);

    // A root has no parent rect to offset it, so x and y become the anchored position directly.
    // The depth of 3 has no layout counterpart and must survive in the local position.
    rect.SetLocalPosition(Vector3f(15, 25, 3));
    EXPECT_EQ(Vector2f(15, 25), rect.GetAnchoredPosition());
    EXPECT_EQ(Vector3f(15, 25, 3), rect.GetLocalPosition());

    // The layout's own move, marked internal, is not turned back into anchors.
    rect.OnTransformChanged(Transform::kPositionChanged | Transform::kInternalRefresh);
    EXPECT_EQ(Vector2f(15, 25), rect.GetAnchoredPosition());
}

TEST_F(RectTransforms, ReparentingWithWorldValuesKeepsPositionAndSize)
{
    RectTransform& left = NewPanel("Left");
    left.SetSizeDelta(Vector2f(200, 100));
    RectTransform& right = NewPanel("Right");
    right.SetAnchoredPosition(Vector2f(300, 40));
    right.SetSizeDelta(Vector2f(50, 80));
    RectTransform& item = NewPanel("Item", &left);
    item.SetAnchorMin(Vector2f(0, 0));
    item.SetAnchorMax(Vector2f(1, 1));
    // Stretched over the 200 by 100 parent, the item measures 180 by 80.
    item.SetSizeDelta(Vector2f(-20, -20));
    item.SetAnchoredPosition(Vector2f(5, 5));
    Vector3f world = item.GetPosition();
    Rectf before = item.GetRect();

    // The size delta has to be recomputed for the new parent: left at -20, it would make the item
    // 30 by 60 under a 50 by 80 panel. The anchored position likewise has to make up for the
    // parent standing at (300, 40).
    ASSERT_TRUE(item.SetParent(&right, Transform::kWorldPositionStays));
    Vector3f after = item.GetPosition();
    // The values pass through world space and back, so they are compared with a tolerance.
    EXPECT_NEAR(world.x, after.x, 1e-3f);
    EXPECT_NEAR(world.y, after.y, 1e-3f);
    EXPECT_NEAR(before.width, item.GetRect().width, 1e-3f);
    EXPECT_NEAR(before.height, item.GetRect().height, 1e-3f);
}

TEST_F(RectTransforms, AddingToASpriteRendererFitsTheSprite)
{
    GameObject& withSprite = CreateGameObject("Sprite", "Transform", "SpriteRenderer", nullptr);
    Track(withSprite);
    // The sample values agree with one another: 64 / 100 and twice 0.32 both give a width of 0.64,
    // and 32 / 100 and twice 0.16 a height of 0.32.
    SetSpriteRendererSpriteQuery([](Component&, SpriteGeometry& out) {
        out = {64.0f, 32.0f, 100.0f, Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.32f, 0.16f, 0.0f)};
        return true;
    });
    RectTransform* fitted = AsRectTransform(static_cast<Transform*>(
        AddComponentWithClass(withSprite, kClassRectTransform, nullptr, nullptr)));
    // Taken out before the first fatal check, so a failure there cannot leave the query in place
    // for other tests. The second half also depends on no query answering.
    SetSpriteRendererSpriteQuery(nullptr);
    ASSERT_NE(nullptr, fitted);
    EXPECT_FLOAT_EQ(0.64f, fitted->GetSizeDelta().x);
    EXPECT_FLOAT_EQ(0.32f, fitted->GetSizeDelta().y);
    EXPECT_FLOAT_EQ(0.5f, fitted->GetPivot().x);
    EXPECT_FLOAT_EQ(0.5f, fitted->GetPivot().y);

    GameObject& withoutSprite = CreateGameObject("Empty", "Transform", "SpriteRenderer", nullptr);
    Track(withoutSprite);
    RectTransform* unit = AsRectTransform(static_cast<Transform*>(
        AddComponentWithClass(withoutSprite, kClassRectTransform, nullptr, nullptr)));
    ASSERT_NE(nullptr, unit);
    // Without a sprite the size falls back to 1 by 1, not to the 100 by 100 that a plain panel
    // starts with.
    EXPECT_EQ(Vector2f(1, 1), unit->GetSizeDelta());
}

TEST_F(RectTransforms, RemovalFromAnActiveGameObjectIsBroadcast)
{
    RectTransform& parent = NewPanel("Parent");
    RectTransform& child = NewPanel("Child", &parent);
    // A non-zero argument sends the message to the panel and its child. The later call with 0
    // sends nothing, so the count stays at 1.
    parent.Deactivate(1);
    EXPECT_EQ(1, Count(parent, "OnRectTransformRemoved"));
    EXPECT_EQ(1, Count(child, "OnRectTransformRemoved"));
    parent.Deactivate(0);
    EXPECT_EQ(1, Count(parent, "OnRectTransformRemoved"));
}

TEST_F(RectTransforms, DrivenPropertiesAreReappliedOnlyWhileScriptingRuns)
{
    TestScripting scripting;
    RectTransform& rect = NewPanel("Panel");
    rect.Awake(kAwakeAddedFromCode);
    // No manager sits in the scripting slot yet, so Awake must not call into scripting.
    EXPECT_TRUE(scripting.calls.empty());

    // Any manager in the scripting manager's slot stands for a running scripting runtime here.
    GameManager* tags = static_cast<GameManager*>(ProduceObject(kClassTagManager, 0, kMemBaseObject, kCreateObjectDefault));
    SetManagerInSlot(kMonoManagerSlot, tags);
    rect.Awake(kAwakeAddedFromCode);
    rect.Deactivate(0);
    // The slot is emptied before the manager is deleted, so that it does not keep a pointer to a
    // dead object.
    SetManagerInSlot(kMonoManagerSlot, nullptr);
    DeleteObject(tags);
    std::string expected = "reapply:" + std::to_string(rect.GetInstanceID());
    // One entry comes from Awake and one from Deactivate, which reapplies even with an argument of
    // 0.
    EXPECT_EQ((std::vector<std::string>{expected, expected}), scripting.calls);
}

TEST_F(RectTransforms, LayoutValuesAreSerializedAfterTheTransformsAndOldNamesAreRead)
{
    RectTransform& source = NewPanel("Source");
    source.SetAnchorMin(Vector2f(0.1f, 0.2f));
    source.SetAnchoredPosition(Vector2f(7, 8));
    source.SetSizeDelta(Vector2f(30, 40));

    TypeTree tree;
    GenerateObjectTypeTree(source, tree, kNoTransferFlags);
    EXPECT_STREQ("RectTransform", tree.Root().TypeName());
    // The pivot being the last child shows that the layout values follow those of the base class.
    EXPECT_STREQ("m_Pivot", tree.Root().LastChild().Name());
    EXPECT_STREQ("Vector2f", tree.Root().LastChild().TypeName());
    EXPECT_FALSE(tree.Root().FindDescendant("m_Father").IsEnd());

    std::vector<uint8_t> bytes = WriteObjectBytes(source, kTransferCloning);
    // Cloning leaves out the links to parent, children and owner. What remains is rotation,
    // position and scale (4 + 3 + 3 floats), then five two-float layout values.
    EXPECT_EQ(40u + 40u, bytes.size()) << "ten floats of Transform's, then ten of the layout";
    RectTransform& copy = NewPanel("Copy");
    ASSERT_TRUE(ReadObjectBytes(copy, bytes, kTransferCloning));
    EXPECT_EQ(Vector2f(0.1f, 0.2f), copy.GetAnchorMin());
    EXPECT_EQ(Vector2f(30, 40), copy.GetSizeDelta());

    // A file that stores the anchored position under its former name.
    tree.SetName(tree.Root().FindDescendant("m_AnchoredPosition"), "m_Position");
    // Written without the cloning flag, because the tree was generated without flags and the two
    // must describe the same fields.
    std::vector<uint8_t> full = WriteObjectBytes(source);
    RectTransform& old = NewPanel("Old");
    // Remembered before the read, which overwrites the owner link with the source's.
    GameObject* oldOwner = old.GetGameObjectPtr();
    ASSERT_TRUE(ReadObjectSafe(old, tree, full));
    EXPECT_EQ(Vector2f(7, 8), old.GetAnchoredPosition());
    // Reading took the source's links; the test owns neither. The owner link goes back to the game
    // object that lists it, which deletes only the components that name it as their owner.
    while (old.GetChildCount() > 0)
        old.RemoveChild(&old.GetChild(0));
    old.SetGameObjectInternal(oldOwner);
}
} // namespace

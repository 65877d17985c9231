/*
 * Checks how Transform links parents and children, finds transforms by path and repairs damaged
 * links. The tests build small trees with the fixture's helpers, discard the messages that
 * building caused, act on the tree and then compare links, values and recorded messages. Messages
 * are read through the MeshFilter that NewListened adds, and console text through a ConsoleCapture
 * created before the call under test. A few tests break the two-way link between parent and child
 * on purpose, and they repair or undo it before the fixture cleans up.
 */
#include <gtest/gtest.h>

#include "Runtime/Objects/LoadedObjectAwakeQueue.h"
#include "Tests/Runtime/Objects/Transform/TransformTestSupport.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
// Adds nothing to TransformTest. googletest names the suite after the fixture class, so the empty
// class lets these tests be filtered as a group.
class TransformHierarchy : public TransformTest
{
};

// Separates two outcomes that both leave the tree as it was: setting the present parent again
// succeeds, while a link that would close a loop returns false.
TEST_F(TransformHierarchy, SetParentToCurrentParentDoesNothingAndCyclesAreRefused)
{
    GameObject& root = NewListened("root");
    GameObject& child = NewListened("child", &root);
    GameObject& grandchild = NewListened("grandchild", &child);
    // NewListened clears the new object's own messages but not its parent's, so root still holds
    // the one from attaching child, and child the one from attaching grandchild.
    Listener(child).m_Received.clear();
    Listener(root).m_Received.clear();

    EXPECT_TRUE(TransformOf(child).SetParent(&TransformOf(root)));
    EXPECT_TRUE(Listener(child).m_Received.empty());
    EXPECT_TRUE(Listener(root).m_Received.empty());

    ConsoleCapture capture;
    // The loop is tried at two lengths: root under its own grandchild, and child directly under
    // itself.
    EXPECT_FALSE(TransformOf(root).SetParent(&TransformOf(grandchild)));
    EXPECT_FALSE(TransformOf(child).SetParent(&TransformOf(child)));
    EXPECT_EQ("", capture.Text()) << "a cycle is refused silently";
    // A refusal must leave both ends of the existing links alone: root still has no parent, and
    // child keeps root above it and grandchild below it.
    EXPECT_EQ(nullptr, TransformOf(root).GetParent());
    EXPECT_EQ(&TransformOf(root), TransformOf(child).GetParent());
    EXPECT_EQ(1, TransformOf(child).GetChildCount());
}

// Runs the same move once for each option. Position, rotation and scale of the new parent all
// differ from the old one's, so keeping the world values forces all three local values to be
// recomputed.
TEST_F(TransformHierarchy, ReparentingKeepsWorldOrLocalValuesAndAppendsAsLastChild)
{
    GameObject& oldParent = NewGameObject("old");
    GameObject& newParent = NewGameObject("new");
    NewChild(newParent, "sibling");
    TransformOf(oldParent).SetLocalPosition(Vector3f(1, 2, 3));
    TransformOf(newParent).SetLocalPosition(Vector3f(-4, 0, 1));
    TransformOf(newParent).SetLocalRotation(AxisAngle(Vector3f::zAxis, 1.0f));
    // The scale is uniform on purpose. A rotated child under a non-uniform scale would be skewed,
    // and three local scale factors could not reproduce its old world scale.
    TransformOf(newParent).SetLocalScale(Vector3f(2, 2, 2));

    for (int option : {int(Transform::kWorldPositionStays), int(Transform::kLocalPositionStays)})
    {
        SCOPED_TRACE(option);
        // Each pass makes a fresh object. The first one stays under newParent, so "moved" is
        // expected at index 1 in the first pass and at index 2 in the second, behind "sibling".
        GameObject& moved = NewChild(oldParent, "moved");
        Transform& t = TransformOf(moved);
        t.SetLocalPosition(Vector3f(0.5f, 1, 0));
        t.SetLocalRotation(AxisAngle(Vector3f::xAxis, 0.3f));
        // The world values have to be read before the move, while oldParent still determines them.
        Vector3f worldBefore = t.GetPosition();
        Quaternionf rotationBefore = t.GetRotation();
        Vector3f lossyBefore = t.GetLossyScale();
        Vector3f localBefore = t.GetLocalPosition();

        ASSERT_TRUE(t.SetParent(&TransformOf(newParent), option));
        EXPECT_EQ(&t, &TransformOf(newParent).GetChild(TransformOf(newParent).GetChildCount() - 1));
        if (option == Transform::kWorldPositionStays)
        {
            ExpectNear(worldBefore, t.GetPosition());
            ExpectSameRotation(rotationBefore, t.GetRotation());
            ExpectNear(lossyBefore, t.GetLossyScale());
            // The world scale was 1 and the new parent scales by 2, so the local scale has to
            // become 1 / 2 = 0.5 on each axis.
            ExpectNear(Vector3f(0.5f, 0.5f, 0.5f), t.GetLocalScale());
        }
        else
            EXPECT_EQ(localBefore, t.GetLocalPosition());
    }
}

// Pins down who hears about a move and in which order: the old and the new parent get one message
// each, the moved object and its descendant get three.
TEST_F(TransformHierarchy, ReparentingTellsBothParentsAndTheSubtree)
{
    GameObject& oldParent = NewListened("old");
    GameObject& newParent = NewListened("new");
    GameObject& moved = NewListened("moved", &oldParent);
    GameObject& below = NewListened("below", &moved);
    // Building the tree already sent messages to the parents. They have to go, because the checks
    // below compare complete lists.
    for (GameObject* gameObject : {&oldParent, &newParent, &moved, &below})
        Listener(*gameObject).m_Received.clear();

    ASSERT_TRUE(TransformOf(moved).SetParent(&TransformOf(newParent), Transform::kLocalPositionStays));

    EXPECT_EQ(std::vector<std::string>{"OnTransformChildrenChanged"}, Listener(oldParent).ReceivedNames());
    EXPECT_EQ(std::vector<std::string>{"OnTransformChildrenChanged"}, Listener(newParent).ReceivedNames());
    // The order matters as well as the names: the "before" message comes first, then the transform
    // change, and the parent change last.
    std::vector<std::string> subtree = {"OnBeforeTransformParentChanged", "OnTransformChanged",
                                        "OnTransformParentChanged"};
    EXPECT_EQ(subtree, Listener(moved).ReceivedNames());
    EXPECT_EQ(subtree, Listener(below).ReceivedNames());
    // Entry 1 is OnTransformChanged. The descendant's value is the moved object's value with 0x100
    // added: 0x2B + 0x100 = 0x12B.
    EXPECT_EQ(0x2B, Listener(moved).m_Received[1].value);
    EXPECT_EQ(0x12B, Listener(below).m_Received[1].value);
}

// A silent relink skips the messages but not the bookkeeping. Cached world data depends on the
// parent chain, so it has to be dropped for the moved transform and for those below it.
TEST_F(TransformHierarchy, SilentRelinkSendsNothingButInvalidatesCaches)
{
    GameObject& parent = NewListened("parent");
    GameObject& moved = NewListened("moved");
    GameObject& below = NewListened("below", &moved);
    TransformOf(moved).SetLocalPosition(Vector3f(1, 1, 1));
    // Reading the matrix fills the cache of "below". Without this the last check could pass merely
    // because nothing had been cached yet.
    TransformOf(below).GetLocalToWorldMatrix();
    Listener(moved).m_Received.clear();
    Listener(below).m_Received.clear();

    ASSERT_TRUE(TransformOf(moved).SetParent(&TransformOf(parent), Transform::kSilentRelink));
    EXPECT_TRUE(Listener(parent).m_Received.empty());
    EXPECT_TRUE(Listener(moved).m_Received.empty());
    // The local values stay as they are, which means that the world position may jump when the new
    // parent is not at the origin.
    EXPECT_EQ(Vector3f(1, 1, 1), TransformOf(moved).GetLocalPosition());
    EXPECT_FALSE(TransformOf(moved).IsCacheValid());
    EXPECT_FALSE(TransformOf(below).IsCacheValid());
}

// Tries to move a child from inside its parent's deactivation, by calling SetParent in a
// component's callback while SetActive is still running.
TEST_F(TransformHierarchy, ReparentingIsRefusedWhileAParentIsActivating)
{
    GameObject& parent = NewGameObject("parent");
    GameObject& child = NewChild(parent, "child");
    GameObject& elsewhere = NewGameObject("elsewhere");
    TestComponent& component = AddComponent(parent, kClassMeshFilter);
    // Starts as true so that the test also fails when the callback is not run at all.
    bool result = true;
    component.m_OnDeactivate = [&](TestComponent&) {
        result = TransformOf(child).SetParent(&TransformOf(elsewhere));
    };

    ConsoleCapture capture;
    parent.SetActive(false);
    EXPECT_FALSE(result);
    // Unlike a cycle, which is refused silently, this refusal has to leave an error in the
    // console.
    EXPECT_NE(std::string::npos,
              capture.Text().find("Cannot change GameObject hierarchy while activating or deactivating the parent."));
    EXPECT_EQ(&TransformOf(parent), TransformOf(child).GetParent());
}

// The active state in the hierarchy follows the parent chain. Moving under an inactive parent
// therefore deactivates the components, and moving back to the root level activates them again.
TEST_F(TransformHierarchy, ReparentingUnderInactiveParentDeactivatesTheSubtree)
{
    GameObject& inactive = NewGameObject("inactive", false);
    GameObject& moved = NewGameObject("moved");
    TestComponent& component = AddComponent(moved, kClassCamera);
    // Drops events logged while the objects were set up, so that front() below is the first event
    // caused by the move.
    EventLog().clear();

    ASSERT_TRUE(TransformOf(moved).SetParent(&TransformOf(inactive)));
    EXPECT_FALSE(moved.IsActiveInHierarchy());
    ASSERT_FALSE(EventLog().empty());
    EXPECT_EQ((ObjectModelEvent{component.GetInstanceID(), "Deactivate", 0}), EventLog().front());

    ASSERT_TRUE(TransformOf(moved).SetParent(nullptr));
    // Nobody calls SetActive on "moved" here. Its own flag stayed on, so losing the inactive
    // parent is enough to make it active again.
    EXPECT_TRUE(moved.IsActiveInHierarchy());
    EXPECT_EQ(kAwakeActivation, component.m_AwakeModes.back());
}

// The object marked here is the intended parent. The child itself is untouched, and after the
// refusal it has to remain a root.
TEST_F(TransformHierarchy, BeingDestroyedGameObjectsCannotBeReparented)
{
    GameObject& parent = NewGameObject("parent");
    GameObject& child = NewGameObject("child");
    parent.MarkBeingDestroyed();
    EXPECT_FALSE(TransformOf(child).SetParent(&TransformOf(parent)));
    EXPECT_EQ(nullptr, TransformOf(child).GetParent());
}

// Follows one list of three children through several moves. Single-letter names let the whole
// order be compared as one string.
TEST_F(TransformHierarchy, SiblingIndexMovesWithinTheParent)
{
    GameObject& parent = NewListened("parent");
    GameObject& a = NewListened("a", &parent);
    GameObject& b = NewListened("b", &parent);
    GameObject& c = NewListened("c", &parent);
    Transform& p = TransformOf(parent);
    auto order = [&] {
        std::string names;
        for (Transform* child : p.GetChildren())
            names += child->GetName();
        return names;
    };

    // "abc" becomes "cab": c is taken from the end and put in front, and the others shift back by
    // one.
    TransformOf(c).SetSiblingIndex(0, true);
    EXPECT_EQ("cab", order());
    // The parent stays the same, so OnBeforeTransformParentChanged is absent, although
    // OnTransformParentChanged is still sent.
    std::vector<std::string> expected = {"OnTransformChanged", "OnTransformParentChanged"};
    EXPECT_EQ(expected, Listener(c).ReceivedNames());
    EXPECT_EQ(0x80, Listener(c).m_Received[0].value);
    Listener(c).m_Received.clear();

    // A negative index means the last place, so "cab" becomes "abc".
    TransformOf(c).SetSiblingIndex(-1, true);
    EXPECT_EQ("abc", order());
    // An index past the end is limited to the last place: 7 with three children acts like 2, and
    // "abc" becomes "bca".
    TransformOf(a).SetSiblingIndex(7, false);
    EXPECT_EQ("bca", order());
    TransformOf(a).SetSiblingIndex(1, false);
    EXPECT_EQ("bac", order());
    Listener(b).m_Received.clear();
    // b already leads "bac". Even with true as the second argument, a move to the same place must
    // not announce anything.
    TransformOf(b).SetSiblingIndex(0, true);
    EXPECT_TRUE(Listener(b).m_Received.empty()) << "already there";
    EXPECT_EQ(1, TransformOf(a).GetSiblingIndex());
}

// RemoveFromParent undoes half of the link: the parent's list loses the child, but the child still
// points to the parent. Parent and child are both told.
TEST_F(TransformHierarchy, RemoveFromParentAnnouncesAndKeepsTheParentPointer)
{
    GameObject& parent = NewListened("parent");
    GameObject& first = NewListened("first", &parent);
    GameObject& second = NewListened("second", &parent);
    // Attaching the two children left messages with the parent, and the check below expects
    // exactly one.
    Listener(parent).m_Received.clear();

    TransformOf(first).RemoveFromParent(true);
    EXPECT_EQ(1, TransformOf(parent).GetChildCount());
    // The remaining child closes the gap and moves from index 1 to index 0.
    EXPECT_EQ(&TransformOf(second), &TransformOf(parent).GetChild(0));
    EXPECT_EQ(&TransformOf(parent), TransformOf(first).GetParent()) << "the caller destroys it next";
    EXPECT_EQ(std::vector<std::string>{"OnTransformChildrenChanged"}, Listener(parent).ReceivedNames());
    std::vector<std::string> expected = {"OnBeforeTransformParentChanged", "OnTransformChanged",
                                         "OnTransformParentChanged"};
    EXPECT_EQ(expected, Listener(first).ReceivedNames());
    // Restore the link so the fixture's clean-up sees a consistent tree.
    TransformOf(first).SetParent(nullptr, Transform::kSilentRelink);
}

// Covers the queries that walk up the parent chain, including the cases where a transform is
// compared with itself.
TEST_F(TransformHierarchy, RootDepthAndAncestry)
{
    GameObject& root = NewGameObject("root");
    GameObject& child = NewChild(root, "child");
    GameObject& grandchild = NewChild(child, "grandchild");
    GameObject& stranger = NewGameObject("stranger");
    EXPECT_EQ(&TransformOf(root), &TransformOf(grandchild).GetRoot());
    EXPECT_EQ(&TransformOf(root), &TransformOf(root).GetRoot());
    EXPECT_EQ(2, TransformOf(grandchild).GetDepth());
    EXPECT_EQ(0, TransformOf(root).GetDepth());
    EXPECT_TRUE(TransformOf(grandchild).IsChildOf(TransformOf(root)));
    // A transform counts as a child of itself, so callers that need a true descendant have to rule
    // out equality themselves.
    EXPECT_TRUE(TransformOf(grandchild).IsChildOf(TransformOf(grandchild)));
    EXPECT_FALSE(TransformOf(root).IsChildOf(TransformOf(grandchild)));
    EXPECT_FALSE(TransformOf(stranger).IsChildOf(TransformOf(root)));
    // The path leaves out the ancestor it starts from. With null it runs from the root and
    // includes the root's name, and from a transform to itself it is empty.
    EXPECT_EQ("child/grandchild", TransformOf(grandchild).GetPathFrom(&TransformOf(root)));
    EXPECT_EQ("root/child/grandchild", TransformOf(grandchild).GetPathFrom(nullptr));
    EXPECT_EQ("", TransformOf(root).GetPathFrom(&TransformOf(root)));
}

// The class ID passed is the same both times, so the different buckets, 6 for the root and 5 for
// the child, come from the object itself having a parent or not.
TEST_F(TransformHierarchy, AwakeQueuePutsRootTransformsInABucketOfTheirOwn)
{
    // The awake-queue tests install a query of their own and clear it afterwards; attach ours again.
    AttachTransformClass();
    GameObject& root = NewGameObject("root");
    GameObject& child = NewChild(root, "child");
    EXPECT_EQ(6, LoadedObjectAwakeQueue::BucketForClass(kClassTransform, TransformOf(root)));
    EXPECT_EQ(5, LoadedObjectAwakeQueue::BucketForClass(kClassTransform, TransformOf(child)));
}

class TransformPaths : public TransformTest
{
};

// Lookups relative to a transform, run from a table. Two children share the name "hull" and have
// different contents, so the table can tell a search that tries the next match from one that stops
// at the first.
TEST_F(TransformPaths, RelativeLookups)
{
    GameObject& root = NewGameObject("ship");
    GameObject& hullA = NewChild(root, "hull");
    GameObject& hullB = NewChild(root, "hull");
    GameObject& mast = NewChild(root, "mast");
    GameObject& cannon = NewChild(hullB, "cannon");
    GameObject& deck = NewChild(hullA, "deck");
    Transform& r = TransformOf(root);

    // Each row is a start, a path and the expected result, with null for no match. An empty path
    // gives the start itself, ".." climbs, a trailing slash is ignored, part of a name does not
    // match, and "." has no special meaning. "../../mast" from the cannon climbs to the second
    // hull, then to the ship, and descends to the mast.
    struct Case
    {
        Transform* from;
        const char* path;
        Transform* expected;
    } cases[] = {
        {&r, "", &r},
        {&TransformOf(mast), "..", &r},
        {&r, "..", nullptr},
        {&TransformOf(mast), "../hull", &TransformOf(hullA)},
        {&r, "hull/cannon", &TransformOf(cannon)}, // the first "hull" has no cannon: the second is tried
        {&r, "hull/deck", &TransformOf(deck)},
        {&r, "hul", nullptr},
        {&r, "hull/", &TransformOf(hullA)},
        {&r, ".", nullptr},
        {&TransformOf(cannon), "../../mast", &TransformOf(mast)},
    };
    for (const Case& test : cases)
        EXPECT_EQ(test.expected, test.from->FindDescendantByPath(test.path, false)) << test.path;
}

// Both children are called "item" and the inactive one comes first, so the flag alone decides
// which of them is returned.
TEST_F(TransformPaths, RequireActiveSkipsInactiveChildrenOnTheFirstLevel)
{
    GameObject& root = NewGameObject("root");
    GameObject& hidden = NewChild(root, "item");
    GameObject& shown = NewChild(root, "item");
    hidden.SetActive(false);
    EXPECT_EQ(&TransformOf(shown), TransformOf(root).FindDescendantByPath("item", true));
    EXPECT_EQ(&TransformOf(hidden), TransformOf(root).FindDescendantByPath("item", false));
}

// Searches active game objects without a starting transform. A path without a leading slash may
// begin at any matching object, while a leading slash demands that the first name is a root.
TEST_F(TransformPaths, ActiveLookupFromTheRoots)
{
    GameObject& root = NewGameObject("Level");
    GameObject& child = NewChild(root, "Spawner");
    // The name itself contains a slash. It has to be found by its full name although no object
    // called "Reef" exists, and a trailing slash makes no difference.
    GameObject& slashed = NewGameObject("Reef/North");
    GameObject& nested = NewGameObject("Deep", true);
    // Puts "Deep" on the third level, so that the absolute path at the end of the first group has
    // to descend twice from the root.
    TransformOf(nested).SetParent(&TransformOf(child));

    EXPECT_EQ(&TransformOf(root), FindActiveTransformByPath("Level"));
    EXPECT_EQ(&TransformOf(root), FindActiveTransformByPath("/Level"));
    EXPECT_EQ(&TransformOf(child), FindActiveTransformByPath("Level/Spawner"));
    EXPECT_EQ(&TransformOf(child), FindActiveTransformByPath("Spawner")) << "non-root game objects match too";
    EXPECT_EQ(nullptr, FindActiveTransformByPath("/Spawner")) << "a leading slash wants a root";
    EXPECT_EQ(nullptr, FindActiveTransformByPath("Lev"));
    EXPECT_EQ(&TransformOf(slashed), FindActiveTransformByPath("Reef/North"));
    EXPECT_EQ(&TransformOf(slashed), FindActiveTransformByPath("Reef/North/"));
    EXPECT_EQ(nullptr, FindActiveTransformByPath("/"));
    EXPECT_EQ(nullptr, FindActiveTransformByPath(""));
    EXPECT_EQ(&TransformOf(nested), FindActiveTransformByPath("/Level/Spawner/Deep"));

    // From here on two active roots are called "Level". The tag makes the result predictable,
    // since the tagged object is preferred to the untagged twin.
    root.SetTag(2);
    GameObject& twin = NewGameObject("Level");
    EXPECT_EQ(&TransformOf(root), FindActiveTransformByPath("Level")) << "tagged game objects first";
    EXPECT_NE(&TransformOf(twin), FindActiveTransformByPath("/Level"));
}

// The lookup limits how many steps it follows. A path that would end at an existing object still
// gives null when it is far too long.
TEST_F(TransformPaths, RunawayRelativePathEndsInNull)
{
    GameObject& root = NewGameObject("a");
    NewChild(root, "b");
    std::string path;
    // Each round steps down to b and back up to a, so 3000 rounds make 6000 steps, and the final
    // "b" makes 6001.
    for (int i = 0; i < 3000; ++i)
        path += "b/../";
    path += "b";
    EXPECT_EQ(nullptr, TransformOf(root).FindDescendantByPath(path.c_str(), false));
    // Five steps are well within the limit. This call fails if the long lookup leaves its step
    // count behind.
    EXPECT_NE(nullptr, TransformOf(root).FindDescendantByPath("b/../b/../b", false)) << "the counter was restored";
}

class TransformConsistency : public TransformTest
{
};

// Puts in values that a file might contain but a transform cannot use, then lets CheckConsistency
// replace them. The repair works per component, so the good ones survive.
TEST_F(TransformConsistency, LoadedValuesAreRepaired)
{
    Transform& t = NewDetachedTransform();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // SetLocalRotation stores its argument without normalizing it, which is what lets the zero
    // quaternion get in.
    t.SetLocalRotation(Quaternionf(0, 0, 0, 0));
    t.SetLocalPosition(Vector3f(inf, 1, 2));
    t.SetLocalScale(Vector3f(1, nan, 1));
    t.CheckConsistency();
    EXPECT_EQ(Quaternionf::identity(), t.GetLocalRotation());
    // The infinite x becomes 0 while y and z are kept. The NaN in the scale also becomes 0, not 1.
    EXPECT_EQ(Vector3f(0, 1, 2), t.GetLocalPosition());
    EXPECT_EQ(Vector3f(1, 0, 1), t.GetLocalScale());
    // The scale type has to match the repaired scale (1, 0, 1), whose factors are not all equal.
    EXPECT_EQ(Transform::kNonUniformScaleTransform, t.GetScaleType());

    // A quaternion of length 3 is not discarded but normalized: (0, 0, 0, 3) / 3 is the identity.
    t.SetLocalRotation(Quaternionf(0, 0, 0, 3));
    t.CheckConsistency();
    EXPECT_EQ(Quaternionf::identity(), t.GetLocalRotation());
}

// Damages both directions of the link: entries in the parent's list that do not belong there, and
// a child that the list lacks. Afterwards the list must hold exactly the two real children.
TEST_F(TransformConsistency, BrokenChildLinksAreRepairedWithOneMessageEach)
{
    GameObject& parent = NewGameObject("parent");
    GameObject& child = NewChild(parent, "child");
    GameObject& stray = NewGameObject("stray");
    GameObject& unlisted = NewGameObject("unlisted");
    Transform& p = TransformOf(parent);
    // Simulate what a damaged file leaves behind: the child twice, a child with another parent, a null
    // entry, and a child whose parent does not list it.
    TransformOf(child).SetParent(&p, Transform::kSilentRelink);
    ImmediatePtr<Transform> children[] = {&TransformOf(child), &TransformOf(stray), nullptr, &TransformOf(child)};
    // The child list is written directly because SetParent would keep both sides in step and could
    // not produce this state.
    const_cast<Transform::TransformList&>(p.GetChildren()).AssignRange(children, children + 4);
    TransformOf(unlisted).SetParent(&p, Transform::kSilentRelink);
    // Removes the list entry again, while "unlisted" goes on pointing to p as its parent.
    p.RemoveChild(&TransformOf(unlisted));

    ConsoleCapture capture;
    // This call puts "unlisted" back into p's list, which p could not do from its own entries. The
    // list then has five entries, and p's check drops the stray one, the null and the second link
    // to child, which leaves two.
    TransformOf(unlisted).CheckConsistency();
    p.CheckConsistency();

    ASSERT_EQ(2, p.GetChildCount());
    EXPECT_EQ(&TransformOf(child), &p.GetChild(0));
    EXPECT_EQ(&TransformOf(unlisted), &p.GetChild(1));
    const std::string& text = capture.Text();
    EXPECT_NE(std::string::npos, text.find("CheckConsistency: Transform child can't be loaded"));
    EXPECT_NE(std::string::npos, text.find("CheckConsistency: Transform child has another parent"));
    const std::string duplicate =
        "CheckConsistency: Transform child is linked multiple times to parent; removed extraneous links from parent";
    // Looks for the message, then searches again from just behind its start: a second hit would
    // mean that the duplicate was reported twice.
    size_t first = text.find(duplicate);
    EXPECT_NE(std::string::npos, first);
    EXPECT_EQ(std::string::npos, text.find(duplicate, first + 1));
}
} // namespace

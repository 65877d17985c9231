/*
 * Tests activation, component lists, and layers and tags of game objects through TestComponents
 * that record what reaches them. A typical test builds a small hierarchy, clears what the set-up
 * recorded, makes one call and compares the event log, the received messages or the global lists
 * of active game objects. Those lists are shared by the whole process, so the tests look for their
 * own game objects and do not compare a list as a whole.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectRegistry.h"

#include "Runtime/Objects/GameObject.h"
#include "Tests/Runtime/Objects/GameObjectTestSupport.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
// Walks a circular list whose head is only a marker: the loop ends on returning to the head, and
// the head's owner is never read. An empty list is a head that points to itself and gives an empty
// vector.
std::vector<GameObject*> ListContents(const ActiveListLink& head)
{
    std::vector<GameObject*> result;
    for (const ActiveListLink* link = head.next; link != &head; link = link->next)
        result.push_back(link->owner);
    return result;
}

bool IsInList(const ActiveListLink& head, GameObject& gameObject)
{
    for (GameObject* listed : ListContents(head))
    {
        if (listed == &gameObject)
            return true;
    }
    return false;
}

class GameObjectActivation : public GameObjectTest
{
};

// Separates a game object's own flag from its state in the hierarchy. Activating the child sets
// the flag, but with an inactive parent nothing is awakened; the single 0 is from adding the
// component.
TEST_F(GameObjectActivation, NewGameObjectIsInactiveAndChildOfInactiveParentStaysInactive)
{
    GameObject& parent = NewGameObject("parent", false);
    EXPECT_FALSE(parent.IsActiveInHierarchy());
    EXPECT_FALSE(IsInList(GetActiveGameObjectLists()->untagged, parent));

    GameObject& child = NewGameObject("child", false);
    ASSERT_TRUE(TransformOf(child).SetParent(&TransformOf(parent)));
    TestComponent& component = AddComponent(child, kClassMeshFilter);
    EXPECT_EQ(std::vector<int>{0}, component.m_AwakeModes) << "added to an inactive game object";

    child.Activate();
    EXPECT_TRUE(child.IsActive());
    EXPECT_FALSE(child.IsActiveInHierarchy());
    EXPECT_EQ(std::vector<int>{0}, component.m_AwakeModes) << "nothing awakened under an inactive parent";
}

TEST_F(GameObjectActivation, ActivatingParentAwakensChildrenBeforeParentAndLinksEach)
{
    GameObject& parent = NewGameObject("parent", false);
    GameObject& child = NewGameObject("child", false);
    GameObject& grandchild = NewGameObject("grandchild", false);
    TransformOf(child).SetParent(&TransformOf(parent));
    TransformOf(grandchild).SetParent(&TransformOf(child));
    // Under an inactive parent these calls only set the own flags. Without them, activating the
    // parent would not reach the child or the grandchild.
    child.SetActive(true);
    grandchild.SetActive(true);
    TestComponent& parentComponent = AddComponent(parent, kClassMeshFilter);
    TestComponent& childComponent = AddComponent(child, kClassMeshFilter);
    TestComponent& grandchildComponent = AddComponent(grandchild, kClassCamera);
    // Adding the components has already logged an Awake for each, which must not count towards the
    // order checked below.
    EventLog().clear();

    parent.Activate();

    std::vector<ObjectModelEvent> expected = {{grandchildComponent.GetInstanceID(), "Awake", 8},
                                              {childComponent.GetInstanceID(), "Awake", 8},
                                              {parentComponent.GetInstanceID(), "Awake", 8}};
    EXPECT_EQ(expected, EventLog());
    EXPECT_TRUE(grandchild.IsActiveInHierarchy());
    // Each newly active game object went to the front; the parent was linked last.
    std::vector<GameObject*> untagged = ListContents(GetActiveGameObjectLists()->untagged);
    // The list may also hold game objects from elsewhere, so only a lower bound is checked. It has
    // to stop the test, because the next lines index up to 2.
    ASSERT_GE(untagged.size(), 3u);
    EXPECT_EQ(&parent, untagged[0]);
    EXPECT_EQ(&child, untagged[1]);
    EXPECT_EQ(&grandchild, untagged[2]);
}

TEST_F(GameObjectActivation, DeactivatingParentRunsBottomUpAtOnceAndUnlinks)
{
    GameObject& parent = NewGameObject("parent");
    GameObject& child = NewChild(parent, "child");
    GameObject& grandchild = NewChild(child, "grandchild");
    TestComponent& parentComponent = AddComponent(parent, kClassMeshFilter);
    TestComponent& childComponent = AddComponent(child, kClassMeshFilter);
    TestComponent& grandchildComponent = AddComponent(grandchild, kClassMeshFilter);
    EventLog().clear();

    // The 3 has no effect of its own here; it shows that the mode reaches the components of every
    // level unchanged.
    parent.Deactivate(3);

    std::vector<ObjectModelEvent> expected = {{grandchildComponent.GetInstanceID(), "Deactivate", 3},
                                              {childComponent.GetInstanceID(), "Deactivate", 3},
                                              {parentComponent.GetInstanceID(), "Deactivate", 3}};
    EXPECT_EQ(expected, EventLog());
    for (GameObject* gameObject : {&parent, &child, &grandchild})
    {
        EXPECT_FALSE(gameObject->IsActiveInHierarchy());
        EXPECT_FALSE(IsInList(GetActiveGameObjectLists()->untagged, *gameObject));
    }
    // The child is inactive only through its parent, so activating the parent again would bring it
    // back.
    EXPECT_TRUE(child.IsActive()) << "only the parent's own flag changes";
}

// The persistent mark overrides the own flag in the normal query, so an activated prefab still
// counts as inactive. The uncached query looks at the flags alone and says true.
TEST_F(GameObjectActivation, PersistentGameObjectIsNeverActive)
{
    GameObject& gameObject = NewGameObject("prefab", false);
    gameObject.SetIsPersistent(true);
    gameObject.Activate();
    EXPECT_TRUE(gameObject.IsActive());
    EXPECT_FALSE(gameObject.IsActiveInHierarchy());
    EXPECT_TRUE(gameObject.IsActiveInHierarchyUncached()) << "the uncached answer ignores the persistent bit";
    gameObject.SetIsPersistent(false);
}

TEST_F(GameObjectActivation, ReentrantActivationDuringDeactivationIsRefused)
{
    GameObject& gameObject = NewGameObject("target");
    TestComponent& component = AddComponent(gameObject, kClassMeshFilter);
    // The callback runs in the middle of SetActive(false) and tries to activate the same game
    // object again. The call must be refused with a message, not nested.
    component.m_OnDeactivate = [&](TestComponent&) { gameObject.ActivateAwakeRecursively(0); };

    ConsoleCapture capture;
    gameObject.SetActive(false);
    EXPECT_NE(std::string::npos, capture.Text().find("GameObject is already being activated or deactivated."));
    EXPECT_FALSE(gameObject.IsActiveInHierarchy());
    // The mark that blocks nested calls must be gone once the outer call returns, or the game
    // object could never be activated again.
    EXPECT_FALSE(gameObject.IsActivating());
}

// The counterpart of the refused case above: switching the game object off from within its own
// Awake is allowed, gives no message and leaves it inactive.
TEST_F(GameObjectActivation, AwakeCallbackMayDeactivateItsGameObject)
{
    GameObject& gameObject = NewGameObject("target", false);
    TestComponent& component = AddComponent(gameObject, kClassMeshFilter);
    component.m_OnAwake = [&](TestComponent& self) {
        // Reacts only to the Awake of an activation. The recorded mode is already there, because
        // TestComponent stores it before it runs the callback.
        if (self.m_AwakeModes.back() == kAwakeActivation)
            gameObject.SetActive(false);
    };

    ConsoleCapture capture;
    gameObject.SetActive(true);
    EXPECT_EQ("", capture.Text());
    EXPECT_FALSE(gameObject.IsActiveInHierarchy());
    EXPECT_EQ(kAwakeActivation, component.m_AwakeModes.back());
}

TEST_F(GameObjectActivation, SetActiveRecursivelySetsEveryOwnFlag)
{
    GameObject& parent = NewGameObject("parent");
    GameObject& child = NewChild(parent, "child");
    // Unlike Deactivate on the parent, this clears the child's own flag too. Activating just the
    // parent afterwards would leave the child off, so the way back is recursive as well.
    parent.SetActiveRecursively(false);
    EXPECT_FALSE(parent.IsActive());
    EXPECT_FALSE(child.IsActive());
    EXPECT_FALSE(child.IsActiveInHierarchy());
    parent.SetActiveRecursively(true);
    EXPECT_TRUE(child.IsActiveInHierarchy());
}

TEST_F(GameObjectActivation, DeletingAnActiveGameObjectLeavesNoLinkBehind)
{
    GameObject& before = NewGameObject("before");
    // Produced directly and not through NewGameObject, because the fixture would delete it a
    // second time in TearDown.
    GameObject* doomed = static_cast<GameObject*>(ProduceObject(kClassGameObject, 0, kMemBaseObject, kCreateObjectDefault));
    doomed->SetName("doomed");
    doomed->AddComponentInternal(&NewDetachedTransform());
    doomed->Activate();
    // New links go to the front, so the list reads after, doomed, before. The doomed link is in
    // the middle, and unlinking it has to join its two neighbours.
    GameObject& after = NewGameObject("after");
    ASSERT_TRUE(IsInList(GetActiveGameObjectLists()->untagged, *doomed));

    // The transform is in the fixture's list and is deleted there. It is taken off first, so that
    // it does not go on pointing to a deleted game object.
    doomed->RemoveComponentAtIndex(0);
    DeleteObject(doomed);
    std::vector<GameObject*> listed = ListContents(GetActiveGameObjectLists()->untagged);
    // The deleted address is only compared, never followed.
    EXPECT_EQ(listed.end(), std::find(listed.begin(), listed.end(), doomed));
    EXPECT_NE(listed.end(), std::find(listed.begin(), listed.end(), &before));
    EXPECT_NE(listed.end(), std::find(listed.begin(), listed.end(), &after));
    EXPECT_EQ(nullptr, FindActiveTransformByPath("doomed"));
}

class GameObjectComponents : public GameObjectTest
{
};

TEST_F(GameObjectComponents, AddingToActiveGameObjectAwakensAndTellsEveryComponent)
{
    GameObject& gameObject = NewGameObject("holder");
    TestComponent& first = AddComponent(gameObject, kClassMeshFilter);
    TestComponent& second = AddComponent(gameObject, kClassMeshFilter);

    EXPECT_EQ(std::vector<int>{kAwakeActivation}, second.m_AwakeModes);
    EXPECT_EQ(&gameObject, second.GetGameObjectPtr());
    // The first component heard about its own arrival and then about the second one, so the entry
    // of interest is at index 1.
    ASSERT_EQ(2u, first.m_Received.size());
    EXPECT_EQ("OnDidAddComponent", first.m_Received[1].name);
    EXPECT_EQ(second.GetInstanceID(), first.m_Received[1].value);
    ASSERT_EQ(1u, second.m_Received.size()) << "the new component is told about itself";
    EXPECT_EQ(second.GetInstanceID(), second.m_Received[0].value);
    // The Transform takes index 0 and the first component index 1.
    EXPECT_EQ(2, gameObject.GetComponentIndex(&second));
}

TEST_F(GameObjectComponents, RemovingDetachesAndTellsTheRest)
{
    GameObject& gameObject = NewGameObject("holder");
    TestComponent& stays = AddComponent(gameObject, kClassMeshFilter);
    TestComponent& leaves = AddComponent(gameObject, kClassMeshFilter);
    // Both components have already received OnDidAddComponent messages, which would spoil the
    // counts below.
    stays.m_Received.clear();
    leaves.m_Received.clear();

    gameObject.RemoveComponentAtIndex(gameObject.GetComponentIndex(&leaves));

    EXPECT_EQ(nullptr, leaves.GetGameObjectPtr());
    EXPECT_EQ(-1, gameObject.GetComponentIndex(&leaves));
    // The component is detached before the message goes out, so only those that stay are told.
    // They get its instance ID as the value.
    EXPECT_TRUE(leaves.m_Received.empty());
    ASSERT_EQ(1u, stays.m_Received.size());
    EXPECT_EQ("OnDidRemoveComponent", stays.m_Received[0].name);
    EXPECT_EQ(leaves.GetInstanceID(), stays.m_Received[0].value);
}

// The list order behind the expected values is Transform 0, MeshRenderer 1, TrailRenderer 2,
// MeshFilter 3, BoxCollider 4. Two of them derive from Renderer, and all five count as components.
TEST_F(GameObjectComponents, LookupsByClass)
{
    GameObject& gameObject = NewGameObject("holder");
    TestComponent& meshRenderer = AddComponent(gameObject, kClassMeshRenderer);
    TestComponent& trail = AddComponent(gameObject, kClassTrailRenderer);
    TestComponent& filter = AddComponent(gameObject, kClassMeshFilter);
    TestComponent& box = AddComponent(gameObject, kClassBoxCollider);

    EXPECT_EQ(&TransformOf(gameObject), gameObject.FindTransformComponent());
    EXPECT_EQ(&TransformOf(gameObject), gameObject.FindComponentByClassID(kClassTransform));
    EXPECT_EQ(&trail, gameObject.FindComponentByClassID(kClassTrailRenderer));
    EXPECT_EQ(nullptr, gameObject.FindComponentByClassID(kClassRenderer)) << "exact class only";
    EXPECT_EQ(&meshRenderer, gameObject.FindComponentDerivedFrom(kClassRenderer));
    EXPECT_EQ(2, gameObject.CountComponentsDerivedFrom(kClassRenderer));
    EXPECT_EQ(5, gameObject.CountComponentsDerivedFrom(kClassComponent));
    // Sprite renderers conflict with mesh filters and mesh renderers: the first in list order wins.
    EXPECT_EQ(&meshRenderer, gameObject.FindComponentConflictingWith(kClassSpriteRenderer));
    // The query takes a base class that is not itself in the list: the conflict is found between
    // the box collider and the 2D collider family.
    EXPECT_EQ(&box, gameObject.FindComponentConflictingWith(kClassCollider2D));
    EXPECT_EQ(nullptr, gameObject.FindComponentConflictingWith(kClassCamera));
    EXPECT_EQ(3, gameObject.GetComponentIndex(&filter));
}

TEST_F(GameObjectComponents, HideFlagsReachEveryComponent)
{
    GameObject& gameObject = NewGameObject("holder");
    TestComponent& component = AddComponent(gameObject, kClassMeshFilter);
    // The bit 0x40 is not kept: 0x45 without it is 0x05, and that value is passed on to the
    // Transform and the other component.
    gameObject.SetHideFlags(0x45);
    EXPECT_EQ(0x05, gameObject.GetHideFlags());
    EXPECT_EQ(0x05, component.GetHideFlags());
    EXPECT_EQ(0x05, TransformOf(gameObject).GetHideFlags());
    TestComponent& later = AddComponent(gameObject, kClassCamera);
    EXPECT_EQ(0x05, later.GetHideFlags()) << "a new component takes the game object's flags";
}

// A component has no name of its own. Detached, it answers with its class name and ignores
// SetName; attached, it reads and writes the name of its game object.
TEST_F(GameObjectComponents, ComponentNameFollowsItsGameObject)
{
    TestComponent& detached = NewDetachedComponent(kClassMeshFilter);
    EXPECT_STREQ("MeshFilter", detached.GetName());
    detached.SetName("ignored");
    EXPECT_STREQ("MeshFilter", detached.GetName());

    GameObject& gameObject = NewGameObject("Diver");
    gameObject.AddComponentInternal(&detached);
    EXPECT_STREQ("Diver", detached.GetName());
    detached.SetName("Harpoon");
    EXPECT_STREQ("Harpoon", gameObject.GetName());
    EXPECT_EQ(gameObject.GetInstanceID(), detached.GetGameObjectInstanceID());
}

TEST_F(GameObjectComponents, ConsistencyCheckAppendsUnlistedComponent)
{
    GameObject& gameObject = NewGameObject("holder");
    TestComponent& component = NewDetachedComponent(kClassMeshFilter);
    // Sets the owner only and leaves the game object's list alone. That makes the half-finished
    // link that the check has to complete.
    component.SetGameObjectInternal(&gameObject);

    ConsoleCapture capture;
    component.CheckConsistency();
    EXPECT_NE(std::string::npos,
              capture.Text().find("CheckConsistency: GameObject does not reference component MeshFilter. Fixing."));
    // Appended at the end, after the Transform. As the game object is active, the component is
    // also awakened, just as in a normal add.
    EXPECT_EQ(gameObject.GetComponentCount() - 1, gameObject.GetComponentIndex(&component));
    EXPECT_EQ(std::vector<int>{kAwakeActivation}, component.m_AwakeModes);

    capture.Clear();
    component.CheckConsistency();
    EXPECT_EQ("", capture.Text()) << "a listed component is left alone";
}

TEST_F(GameObjectComponents, InterestMaskIsCombinedAndHandedOutOnChange)
{
    GameObject& gameObject = NewGameObject("holder");
    TestComponent& quiet = AddComponent(gameObject, kClassCamera);
    TestComponent& interested = NewDetachedComponent(kClassCamera);
    interested.m_Interest = 0x10;
    // Joining the game object may already have handed this component a mask, so the record starts
    // empty before the change that matters.
    quiet.m_InterestCalls.clear();
    // The masks are joined bit by bit: 0 from the quiet component and 0x10 from this one give
    // 0x10. The result differs from the old mask, so it is handed out.
    gameObject.AddComponentInternal(&interested);
    EXPECT_EQ(0x10u, gameObject.GetMessageInterest());
    EXPECT_EQ(std::vector<uint32_t>{0x10}, quiet.m_InterestCalls);

    gameObject.UpdateMessageInterest();
    EXPECT_EQ(std::vector<uint32_t>{0x10}, quiet.m_InterestCalls) << "unchanged mask: nobody is told";

    gameObject.MarkBeingDestroyed();
    // The mask does change here, from 0x10 to 0, but the components are not told. Their record
    // keeps its single entry.
    gameObject.UpdateMessageInterest();
    EXPECT_EQ(0u, gameObject.GetMessageInterest());
    EXPECT_EQ(std::vector<uint32_t>{0x10}, quiet.m_InterestCalls) << "a dying game object tells nobody";
}

// Both components must hear WillDestroy while they are still listed, in list order. The Transform
// is no TestComponent and leaves no event.
TEST_F(GameObjectComponents, MarkBeingDestroyedWarnsEveryComponentInOrder)
{
    GameObject& gameObject = NewGameObject("holder");
    TestComponent& first = AddComponent(gameObject, kClassCamera);
    TestComponent& second = AddComponent(gameObject, kClassCamera);
    EventLog().clear();
    gameObject.MarkBeingDestroyed();
    EXPECT_TRUE(gameObject.IsBeingDestroyed());
    std::vector<ObjectModelEvent> expected = {{first.GetInstanceID(), "WillDestroy", 0},
                                              {second.GetInstanceID(), "WillDestroy", 0}};
    EXPECT_EQ(expected, EventLog());
}

class GameObjectLayerAndTag : public GameObjectTest
{
};

// 31 is the highest valid layer. The call with 32 is refused as a whole: the old layer stays, and
// the component gets no second OnLayersChanged.
TEST_F(GameObjectLayerAndTag, LayerRangeIsChecked)
{
    GameObject& gameObject = NewGameObject("holder");
    TestComponent& component = AddComponent(gameObject, kClassMeshFilter);
    component.m_Received.clear();

    gameObject.SetLayer(31);
    EXPECT_EQ(31u, gameObject.GetLayer());
    EXPECT_EQ(std::vector<std::string>{"OnLayersChanged"}, component.ReceivedNames());

    ConsoleCapture capture;
    gameObject.SetLayer(32);
    EXPECT_EQ(31u, gameObject.GetLayer());
    EXPECT_NE(std::string::npos,
              capture.Text().find("A game object can only be in one layer. The layer needs to be in the range [0...31]"));
    EXPECT_EQ(1u, component.m_Received.size());
}

TEST_F(GameObjectLayerAndTag, TagMovesActiveGameObjectBetweenLists)
{
    GameObject& other = NewGameObject("other");
    // All tagged game objects share one list whatever their tag. This one is there first, so the
    // later check of the front shows that a newly tagged game object is put before it.
    other.SetTag(7);
    GameObject& gameObject = NewGameObject("tagged");
    TestComponent& component = AddComponent(gameObject, kClassMeshFilter);
    component.m_Received.clear();
    ASSERT_TRUE(IsInList(GetActiveGameObjectLists()->untagged, gameObject));

    gameObject.SetTag(5);
    EXPECT_EQ(5, gameObject.GetTag());
    EXPECT_FALSE(IsInList(GetActiveGameObjectLists()->untagged, gameObject));
    EXPECT_EQ(&gameObject, ListContents(GetActiveGameObjectLists()->tagged).front());
    EXPECT_EQ(std::vector<std::string>{"OnLayersChanged"}, component.ReceivedNames());

    gameObject.SetActive(false);
    EXPECT_FALSE(IsInList(GetActiveGameObjectLists()->tagged, gameObject));
    // The tag of an inactive game object changes without linking it anywhere. It would get into a
    // list only on activation.
    gameObject.SetTag(0);
    EXPECT_FALSE(IsInList(GetActiveGameObjectLists()->untagged, gameObject)) << "inactive: in no list";
}

TEST_F(GameObjectLayerAndTag, CopyBasicFieldsSharesNameAndResetsCache)
{
    GameObject& source = NewGameObject("Shark");
    source.SetLayer(4);
    source.SetTag(3);
    GameObject& clone = NewGameObject("clone", false);
    // The clone starts inactive and Activate is never called on it. The own flag arrives with the
    // copy, and the cached hierarchy state must be dropped, or the clone would go on answering
    // false.
    source.CopyBasicFields(clone);
    EXPECT_STREQ("Shark", clone.GetName());
    EXPECT_EQ(4u, clone.GetLayer());
    EXPECT_EQ(3, clone.GetTag());
    EXPECT_TRUE(clone.IsActive());
    EXPECT_TRUE(clone.IsActiveInHierarchy()) << "recomputed from the copied flag";
}
} // namespace

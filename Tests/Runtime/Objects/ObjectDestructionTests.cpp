/*
 * Drives immediate and delayed destruction of components, single game objects and whole
 * hierarchies, and checks what is notified, what is refused and what is left alive. Test
 * components log their events under their instance ID and can run a callback while they are
 * deactivated, which lets a test start a second destruction in the middle of the first. Objects
 * may be freed by the time a test looks, so survival is judged by looking a saved ID up in the
 * registry. Hierarchies are freed on another thread, so tests that depend on the freeing call
 * WaitForBatchDeletes first.
 */
#include <thread>

#include <gtest/gtest.h>

#include "Runtime/Objects/BatchDelete.h"
#include "Runtime/Objects/ComponentRules.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Objects/ObjectDestruction.h"
#include "Tests/Runtime/Objects/ComponentRulesTestSupport.h"
#include "Tests/Runtime/Objects/ObjectTestSupport.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
class ObjectDestruction : public ObjectLifeTest
{
protected:
    TestComponent& AddTest(GameObject& gameObject, int classID)
    {
        // The cast below is unchecked, so classID has to be a class that the test support produces
        // as a TestComponent. Light and MeshFilter are the ones used here.
        Component* component = AddComponent(gameObject, classID, nullptr, nullptr);
        EXPECT_NE(nullptr, component);
        return *static_cast<TestComponent*>(component);
    }
    static bool Exists(int instanceID) { return FindObjectInMap(instanceID) != nullptr; }

    TestScripting m_Scripting;
};

// Picks the events of one object out of the shared log, oldest first, each as its name and value,
// such as "Deactivate:1". It goes by ID and not by reference, so it still works once the object is
// freed.
std::vector<std::string> Whats(int instanceID)
{
    std::vector<std::string> whats;
    for (const ObjectModelEvent& event : EventLog())
    {
        if (event.instanceID == instanceID)
            whats.push_back(event.what + ":" + std::to_string(event.value));
    }
    return whats;
}

TEST_F(ObjectDestruction, AComponentIsDeactivatedNotifiedRemovedAndDeleted)
{
    GameObject& gameObject = NewObject("Obj");
    TestComponent& light = AddTest(gameObject, kClassLight);
    TestComponent& filter = AddTest(gameObject, kClassMeshFilter);
    // Saved now, because light is a dangling reference once it is destroyed.
    int lightID = light.GetInstanceID();
    // Drops whatever building the object logged, so the comparison below sees the destruction
    // alone.
    EventLog().clear();

    DestroyObjectImmediate(&light);
    EXPECT_EQ((std::vector<std::string>{"Deactivate:1", "WillDestroy:0"}), Whats(lightID));
    EXPECT_FALSE(Exists(lightID));
    // Transform, Light and MeshFilter made three; two remain.
    EXPECT_EQ(2, gameObject.GetComponentCount());
    // The removal is announced to the components that stay, so the filter hears of it.
    ASSERT_FALSE(filter.m_Received.empty());
    EXPECT_EQ("OnDidRemoveComponent", filter.m_Received.back().name);

    // On an inactive game object there is nothing to deactivate.
    TestComponent& second = AddTest(gameObject, kClassLight);
    int secondID = second.GetInstanceID();
    // Done before the log is cleared, so the Deactivate event of this call does not count against
    // the destruction.
    gameObject.Deactivate(0);
    EventLog().clear();
    DestroyObjectImmediate(&second);
    EXPECT_EQ(std::vector<std::string>{"WillDestroy:0"}, Whats(secondID));
    EXPECT_FALSE(Exists(secondID));
}

TEST_F(ObjectDestruction, AComponentDestroyingItselfWhileDeactivatedStopsThere)
{
    GameObject& gameObject = NewObject("Obj");
    TestComponent& light = AddTest(gameObject, kClassLight);
    int lightID = light.GetInstanceID();
    // The component takes itself off its owner and frees itself inside the deactivation step.
    // DestroyObjectImmediate therefore has to find out, before its next step, that the component
    // is gone; going on to WillDestroy would touch freed memory.
    light.m_OnDeactivate = [](TestComponent& self) {
        GameObject& owner = self.GetGameObject();
        owner.RemoveComponentAtIndex(owner.GetComponentIndex(&self));
        DeleteObject(&self);
    };
    EventLog().clear();
    DestroyObjectImmediate(&light);
    EXPECT_FALSE(Exists(lightID));
    EXPECT_EQ(std::vector<std::string>{"Deactivate:1"}, Whats(lightID)) << "no WillDestroy on a deleted component";
}

TEST_F(ObjectDestruction, RefusalsAreLoggedAndLeaveTheObjectAlive)
{
    GameObject& gameObject = NewObject("Obj");
    Component* flare = AddComponent(gameObject, kClassFlareLayer, nullptr, nullptr);
    ASSERT_NE(nullptr, flare);
    // Adding the FlareLayer brought in the Camera it depends on. The order is Transform at 0,
    // Camera at 1 and FlareLayer at 2.
    Component& camera = gameObject.GetComponentAtIndex(1);
    TestObject* bundle = NewTestObject(kClassAssetBundle);
    // Exists searches the registry by ID, so the bundle needs an ID for the check in the loop to
    // find it.
    TakeNextRuntimeInstanceID(*bundle);

    struct Case
    {
        Object* object;
        bool disallowImmediate;
        const char* message;
    };
    // The first three are refused for what the object is, with the guard off. The last two are
    // objects that could otherwise be destroyed and are refused only because the guard is on.
    const Case cases[] = {
        {&gameObject.GetTransform(), false,
         "Can't destroy Transform component of 'Obj'. If you want to destroy the game object, please call 'Destroy' on "
         "the game object instead. Destroying the transform component is not allowed."},
        {&camera, false, "Can't remove Camera because FlareLayer depends on it"},
        {bundle, false, "Destroying AssetBundle directly is not permitted.\nUse AssetBundle.UnloadBundle to destroy an AssetBundle."},
        {flare, true,
         "Destroying components immediately is not permitted during physics trigger/contact, animation event callbacks "
         "or OnValidate. You must use Destroy instead."},
        {&gameObject, true,
         "Destroying GameObjects immediately is not permitted during physics trigger/contact, animation event "
         "callbacks or OnValidate. You must use Destroy instead."},
    };
    for (const Case& c : cases)
    {
        // Read before the attempt, so that a destruction that wrongly succeeds shows up as a
        // failed lookup and not as a read of freed memory.
        int id = c.object->GetInstanceID();
        ConsoleCapture console;
        SetDisallowImmediateDestroy(c.disallowImmediate);
        DestroyObjectImmediate(c.object);
        // The flag is process-wide. It is reset right after the call so that it does not leak into
        // the next case or another test.
        SetDisallowImmediateDestroy(false);
        EXPECT_NE(std::string::npos, console.Text().find(c.message)) << console.Text();
        EXPECT_TRUE(Exists(id)) << c.message;
    }
    EXPECT_EQ(3, gameObject.GetComponentCount());
    // DeleteObject does not apply the refusal tested above, and no game object owns the bundle, so
    // it is removed here.
    DeleteObject(bundle);
}

TEST_F(ObjectDestruction, SkippingTheRemoveCheckDestroysADependedOnComponent)
{
    GameObject& gameObject = NewObject("Obj");
    ASSERT_NE(nullptr, AddComponent(gameObject, kClassFlareLayer, nullptr, nullptr));
    int cameraID = gameObject.GetComponentAtIndex(1).GetInstanceID();
    // The same Camera under a FlareLayer is refused in the test above; the flag is the only
    // difference.
    DestroyObjectImmediate(&gameObject.GetComponentAtIndex(1), kDestroySkipRemoveCheck);
    EXPECT_FALSE(Exists(cameraID));
}

TEST_F(ObjectDestruction, RectTransformsAreNotDestroyedAlone)
{
    GameObject& gameObject = NewObject("Panel");
    Component* rect = AddComponentWithClass(gameObject, kClassRectTransform, nullptr, nullptr);
    ASSERT_NE(nullptr, rect);
    ConsoleCapture console;
    DestroyObjectImmediate(rect);
    EXPECT_NE(std::string::npos,
              console.Text().find("Can't destroy RectTransform component of 'Panel'. If you want to destroy the game "
                                  "object, please call 'Destroy' on the game object instead. Destroying the "
                                  "RectTransform component is not allowed."));
    // The RectTransform has taken the place of the game object's transform and still holds it
    // after the refusal.
    EXPECT_EQ(rect, gameObject.FindTransformComponent());
}

TEST_F(ObjectDestruction, RepeatedDestructionOfAScriptIsRefused)
{
    ScriptingClass& script = m_Scripting.AddScript("Mover");
    GameObject& gameObject = NewObject("Obj");
    Component* behaviour = AddComponent(gameObject, kClassMonoBehaviour, &script, nullptr);
    ASSERT_NE(nullptr, behaviour);
    m_Scripting.destroying.push_back(behaviour);
    ConsoleCapture console;
    DestroyObjectImmediate(behaviour);
    EXPECT_NE(std::string::npos,
              console.Text().find("Destroying object multiple times. Don't use DestroyImmediate on the same object in "
                                  "OnDisable or OnDestroy."));
    EXPECT_TRUE(Exists(behaviour->GetInstanceID()));
    m_Scripting.destroying.clear();
}

TEST_F(ObjectDestruction, ADetachedComponentIsNotifiedAndDeleted)
{
    Object* light = ProduceObject(kClassLight, 0, kMemBaseObject, kCreateObjectDefault);
    int id = light->GetInstanceID();
    DestroyObjectImmediate(light);
    // Without a game object there is no active state to leave, so no Deactivate event comes before
    // the notice.
    EXPECT_EQ(std::vector<std::string>{"WillDestroy:0"}, Whats(id));
    EXPECT_FALSE(Exists(id));
}

TEST_F(ObjectDestruction, AHierarchyIsUnregisteredInBatchesAndFreedOnTheDeletionThread)
{
    // A root with a MeshFilter and 99 children with a Light: 3 + 99 * 3 = 300 objects.
    GameObject& root = CreateGameObject("Root", "Transform", "MeshFilter", nullptr);
    std::vector<int> ids = {root.GetInstanceID()};
    std::vector<std::thread::id> freedOn;
    // Only this one component records its thread, so exactly one entry is expected. The deletion
    // thread writes to the vector, so it may be read only after WaitForBatchDeletes.
    static_cast<TestComponent&>(root.GetComponentAtIndex(1)).m_OnDestroy = [&freedOn] {
        freedOn.push_back(std::this_thread::get_id());
    };
    for (int i = 0; i < 99; ++i)
    {
        GameObject& child = NewChildObject(root, "Child");
        AddTest(child, kClassLight);
        ids.push_back(child.GetInstanceID());
        ids.push_back(child.GetComponentAtIndex(1).GetInstanceID());
    }

    int before = GetFinishedDeleteBatchCount();
    DestroyObjectImmediate(&root);
    // 300 objects fill one batch of 256 and leave 44 for a second. Both are finished, and the IDs
    // are out of the registry, before DestroyObjectImmediate returns; only the freeing may still
    // be running.
    EXPECT_EQ(before + 2, GetFinishedDeleteBatchCount()) << "256, then the rest";
    for (int id : ids)
        EXPECT_FALSE(Exists(id));
    WaitForBatchDeletes();
    ASSERT_EQ(1u, freedOn.size());
    EXPECT_NE(std::this_thread::get_id(), freedOn[0]);
}

TEST_F(ObjectDestruction, AComponentThatBrokenDataListsTwiceInTheHierarchyIsFreedOnce)
{
    // The child's transform is also on the root's list, as a corrupt scene can leave it.
    GameObject& root = NewObject("Root");
    GameObject& child = NewChildObject(root, "Child");
    Transform& childTransform = child.GetTransform();
    root.AddComponentInternal(&childTransform);
    // Names child as the owner, so the root's component list and the transform's own back
    // reference disagree.
    childTransform.SetGameObjectInternal(&child);
    const int ids[] = {root.GetInstanceID(), child.GetInstanceID(), childTransform.GetInstanceID()};

    DestroyObjectImmediate(&root);
    // Freeing happens on the deletion thread, so a transform collected twice would do its damage
    // there, before this returns.
    WaitForBatchDeletes();
    for (int id : ids)
        EXPECT_FALSE(Exists(id));
}

TEST_F(ObjectDestruction, EveryTransformOfAGameObjectLeavesItsParentAndTakesItsChildren)
{
    // A second transform, as a prefab keeps it or a transform that named its owner only from its own
    // side is added: it hangs under another parent and has a child of its own.
    GameObject& gameObject = NewObject("Twice");
    Transform& second = *static_cast<Transform*>(ProduceObject(kClassTransform, 0, kMemBaseObject, kCreateObjectDefault));
    gameObject.AddComponentInternal(&second);
    GameObject& parent = NewObject("Parent");
    GameObject& child = NewObject("Child");
    // From here the second transform hangs under Parent while the first one has no parent.
    // Following only the first would miss both Parent's child list and the Child object.
    ASSERT_TRUE(second.SetParent(&parent.GetTransform(), Transform::kLocalPositionStays));
    ASSERT_TRUE(child.GetTransform().SetParent(&second, Transform::kLocalPositionStays));
    const int ids[] = {gameObject.GetInstanceID(), second.GetInstanceID(), child.GetInstanceID()};

    DestroyObjectImmediate(&gameObject);
    WaitForBatchDeletes();
    for (int id : ids)
        EXPECT_FALSE(Exists(id));
    EXPECT_EQ(0, parent.GetTransform().GetChildCount()) << "no parent keeps a freed child";
}

TEST_F(ObjectDestruction, ADestroyedChildLeavesItsParentAndItsSubtreeGoesWithIt)
{
    GameObject& root = NewObject("Root");
    GameObject& child = NewChildObject(root, "Child");
    GameObject& grandchild = NewChildObject(child, "Grandchild");
    TestComponent& filter = AddTest(root, kClassMeshFilter);
    int childID = child.GetInstanceID();
    int grandchildID = grandchild.GetInstanceID();
    // Forgets the messages that building the hierarchy sent, so only those of the destruction are
    // compared.
    filter.m_Received.clear();

    DestroyObjectImmediate(&child);
    EXPECT_FALSE(Exists(childID));
    EXPECT_FALSE(Exists(grandchildID));
    EXPECT_EQ(0, root.GetTransform().GetChildCount());
    // The root hears of its lost child once; the grandchild going with it adds no second message.
    EXPECT_EQ(std::vector<std::string>{"OnTransformChildrenChanged"}, filter.ReceivedNames());
}

TEST_F(ObjectDestruction, AGameObjectActivatingInsideTheSubtreeSurvivesAsARoot)
{
    GameObject& root = NewObject("Root");
    GameObject& child = NewChildObject(root, "Child");
    GameObject& grandchild = NewChildObject(child, "Grandchild");
    TestComponent& light = AddTest(child, kClassLight);
    int rootID = root.GetInstanceID();
    // Runs while child is being deactivated, so the destruction of root meets a game object in its
    // subtree that must not be freed.
    light.m_OnDeactivate = [&root](TestComponent&) { DestroyObjectImmediate(&root); };
    Track(child);

    ConsoleCapture console;
    child.Deactivate(0);
    EXPECT_NE(std::string::npos, console.Text().find("Cannot destroy GameObject while it is being activated or deactivated."));
    EXPECT_FALSE(Exists(rootID));
    EXPECT_TRUE(Exists(grandchild.GetInstanceID()));
    // The parent is freed, so child must have been cut loose from it. The grandchild below was not
    // being deactivated itself, but it stays because it belongs to child's subtree.
    EXPECT_EQ(nullptr, child.GetTransform().GetParent());
    EXPECT_EQ(&child.GetTransform(), grandchild.GetTransform().GetParent());
}

TEST_F(ObjectDestruction, DestroyingWhileActivatingIsRefused)
{
    GameObject& root = NewObject("Root");
    TestComponent& light = AddTest(root, kClassLight);
    GameObject* self = &root;
    // Both requests arrive while root is in the middle of Deactivate. Each is refused with its own
    // message, one for the game object and one for the component.
    light.m_OnDeactivate = [self](TestComponent& component) {
        DestroyObjectImmediate(self);
        DestroyObjectImmediate(&component);
    };
    ConsoleCapture console;
    root.Deactivate(0);
    EXPECT_NE(std::string::npos, console.Text().find("Cannot destroy GameObject while it is being activated or deactivated."));
    EXPECT_NE(std::string::npos,
              console.Text().find("Cannot destroy Component while GameObject is being activated or deactivated."));
    EXPECT_TRUE(Exists(root.GetInstanceID()));
    EXPECT_TRUE(Exists(light.GetInstanceID()));
}

TEST_F(ObjectDestruction, DelayedDestructionWithoutDelayWaitsForTheNextPass)
{
    DelayedCallManager* manager = static_cast<DelayedCallManager*>(
        ProduceObject(kClassDelayedCallManager, 0, kMemBaseObject, kCreateObjectDefault));
    // Installed in the slot before anything is scheduled, so that delayed calls land in the
    // manager this test updates by hand.
    SetManagerInSlot(kDelayedCallManagerSlot, manager);
    GameObject& target = NewObject("Target");
    int targetID = target.GetInstanceID();

    // Static because the callback is a lambda without captures and has no other way to reach the
    // target.
    static GameObject* s_Target;
    s_Target = &target;
    // The first Update runs this call, which queues the destruction during that very pass. The
    // target therefore outlives the pass, is passed over by the start-up frame and goes in the
    // fixed-frame pass.
    ScheduleDelayedCall([](Object*, void*) { DestroyObjectDelayed(s_Target); }, targetID, nullptr, nullptr,
                        kRunDynamicFrameRate, 0.0f, 0.0f);
    manager->Update(kRunDynamicFrameRate);
    EXPECT_TRUE(Exists(targetID)) << "not in the pass that scheduled it";
    manager->Update(kRunStartupFrame);
    EXPECT_TRUE(Exists(targetID)) << "only fixed- and dynamic-frame passes destroy";
    manager->Update(kRunFixedFrameRate);
    EXPECT_FALSE(Exists(targetID));

    DeleteObject(manager);
}
} // namespace

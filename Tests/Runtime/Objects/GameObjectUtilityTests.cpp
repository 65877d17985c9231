/*
 * Exercises the free functions that create GameObjects, find them by tag, broadcast messages to
 * them, search their hierarchy for components, and turn tag names and objects into numbers and
 * text. The tests run on one fixture and build a small scene with its helpers before querying it.
 * Objects made directly with CreateGameObject or ProduceObject are passed to Track by the test,
 * apart from the tag manager, which is deleted explicitly. Expected orders in the tests follow
 * from the order in which objects are tagged, parented or given components, so setup lines cannot
 * be swapped freely.
 */
#include <gtest/gtest.h>

#include "Runtime/Objects/ComponentRules.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Objects/ObjectDestruction.h"
#include "Runtime/Objects/TagManager.h"
#include "Tests/Runtime/Objects/ComponentRulesTestSupport.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
// TagNamesFromScripts ties this number to the name "MainCamera", and the camera test tags its
// objects with it.
constexpr int kMainCameraTag = 5;

class SceneQueries : public ObjectLifeTest
{
protected:
    GameObject& NewTagged(const char* name, int tag)
    {
        GameObject& gameObject = NewObject(name);
        gameObject.SetTag(tag);
        return gameObject;
    }
    // The cast relies on kClassCamera producing a TestCamera under this fixture, which gives tests
    // direct access to SetEnabled.
    TestCamera& AddCamera(GameObject& gameObject)
    {
        Component* camera = AddComponent(gameObject, kClassCamera, nullptr, nullptr);
        EXPECT_NE(nullptr, camera);
        return *static_cast<TestCamera*>(camera);
    }

    // Supplies script classes through AddScript and records raised script exceptions in order, so
    // a test can compare the whole list at its end.
    TestScripting m_Scripting;
};

TEST_F(SceneQueries, CreatedGameObjectsAreActiveBeforeTheirComponentsArrive)
{
    ConsoleCapture console;
    // The class names form a variadic list that ends at nullptr. The unknown class in the middle
    // is reported and skipped, and Camera after it is still added. The console capture has to
    // exist before this call to see the message.
    GameObject& gameObject = CreateGameObject("Rig", "Transform", "NoSuchClass", "Camera", nullptr);
    Track(gameObject);
    EXPECT_NE(std::string::npos, console.Text().find("Can't add component because class 'NoSuchClass' doesn't exist!"));
    EXPECT_TRUE(gameObject.IsActiveInHierarchy());
    EXPECT_STREQ("Rig", gameObject.GetName());
    EXPECT_EQ((std::vector<std::string>{"Transform", "Camera"}), ComponentClassNames(gameObject));
    // No activation call follows creation, so the camera can only be in its manager if that
    // happened while CreateGameObject was adding components.
    EXPECT_TRUE(static_cast<Behaviour*>(gameObject.FindComponentByClassID(kClassCamera))->IsAddedToManager());

    // The flag false leaves the object inactive, and the hide flags 61 are expected on the
    // GameObject as well as on its first component. Transform is not in the list, yet it comes
    // first in the result, so it is added implicitly.
    GameObject& hidden = CreateGameObjectWithHideFlags("Hidden", false, 61, "Camera", nullptr);
    Track(hidden);
    EXPECT_FALSE(hidden.IsActive());
    EXPECT_EQ(61, hidden.GetHideFlags());
    EXPECT_EQ(61, hidden.GetComponentAtIndex(0).GetHideFlags());
    EXPECT_EQ((std::vector<std::string>{"Transform", "Camera"}), ComponentClassNames(hidden));

    // A null name is accepted and replaced by a default, and the object still gets its Transform.
    GameObject& unnamed = NewGameObjectFromScript(nullptr);
    Track(unnamed);
    EXPECT_STREQ("New Game Object", unnamed.GetName());
    EXPECT_EQ(std::vector<std::string>{"Transform"}, ComponentClassNames(unnamed));
}

TEST_F(SceneQueries, TagLookupsSeeOnlyActiveTaggedGameObjectsLatestFirst)
{
    GameObject& first = NewTagged("First", 3);
    GameObject& second = NewTagged("Second", 3);
    GameObject& sleeping = NewTagged("Sleeping", 3);
    // Sleeping was tagged last and would lead a latest-first search, so both lookups below also
    // prove that inactive objects are left out.
    sleeping.Deactivate(0);
    NewObject("Untagged");

    EXPECT_EQ(&second, FindGameObjectWithTag(3));
    dynamic_array<GameObject*> found(kMemTempAlloc);
    FindGameObjectsWithTag(3, found);
    // Second was tagged after First, hence the reversed order.
    EXPECT_EQ((std::vector<GameObject*>{&second, &first}), std::vector<GameObject*>(found.begin(), found.end()));
    // Emptied so that the two earlier results cannot make the next check fail.
    found.clear();
    // Tag 0 matches nothing although an active GameObject that was never given a tag exists.
    FindGameObjectsWithTag(0, found);
    EXPECT_TRUE(found.empty());
    EXPECT_EQ(nullptr, FindGameObjectWithTag(4));
}

TEST_F(SceneQueries, TheMainCameraIsTheFirstEnabledOneTaggedMainCamera)
{
    EXPECT_EQ(nullptr, FindMainCamera());
    GameObject& later = NewTagged("Later", kMainCameraTag);
    TestCamera& enabled = AddCamera(later);
    GameObject& latest = NewTagged("Latest", kMainCameraTag);
    TestCamera& disabled = AddCamera(latest);
    // Latest is the more recently tagged object and so is met first; with its only camera
    // disabled, the search has to go on to Later instead of stopping there.
    disabled.SetEnabled(false);
    EXPECT_EQ(&enabled, FindMainCamera());
    // With both cameras disabled the result is null: a disabled camera is not used as a fallback.
    enabled.SetEnabled(false);
    EXPECT_EQ(nullptr, FindMainCamera());
}

TEST_F(SceneQueries, BroadcastsSkipGameObjectsDestroyedOrCreatedDuringThem)
{
    GameObject& a = NewObject("A");
    GameObject& b = NewObject("B");
    // Taken now because a may be destroyed during the broadcast, after which its reference must
    // not be touched.
    int aID = a.GetInstanceID();
    NewObject("Sleeping").Deactivate(0);
    auto* filterA = static_cast<TestComponent*>(AddComponent(a, kClassMeshFilter, nullptr, nullptr));
    auto* filterB = static_cast<TestComponent*>(AddComponent(b, kClassMeshFilter, nullptr, nullptr));
    // Also serves as the run-once flag of the callback: once it is set, later deliveries change
    // nothing.
    GameObject* created = nullptr;
    // Whichever receives first destroys the other and creates a newcomer with a receiver.
    auto onMessage = [&](TestComponent& self, const std::string&) {
        if (created != nullptr)
            return;
        // The order of delivery is left open, so the callback works out which object it is on and
        // destroys the one that has not received yet.
        GameObject& other = &self == filterA ? b : a;
        DestroyObjectImmediate(&other);
        created = &CreateGameObject("Newcomer", "Transform", "MeshFilter", nullptr);
        Track(*created);
    };
    filterA->m_OnMessage = onMessage;
    filterB->m_OnMessage = onMessage;
    // Drops anything recorded during setup, so the count of one below refers to the broadcast
    // alone.
    filterA->m_Received.clear();
    filterB->m_Received.clear();

    MessageData data = MessageData::FromBool(true);
    SendMessageToAllGameObjects(kOnApplicationPause, data);
    ASSERT_NE(nullptr, created);
    // The newcomer may have received other messages while being created; only the broadcast one is
    // ruled out.
    auto& newcomer = static_cast<TestComponent&>(*created->FindComponentByClassID(kClassMeshFilter));
    for (const ReceivedMessage& message : newcomer.m_Received)
        EXPECT_NE("OnApplicationPause", message.name);
    // Looking up the saved ID tells which of the two is still alive without dereferencing a
    // destroyed object.
    GameObject& survivor = FindObjectInMap(aID) != nullptr ? a : b;
    auto& received = static_cast<TestComponent&>(*survivor.FindComponentByClassID(kClassMeshFilter)).m_Received;
    ASSERT_EQ(1u, received.size());
    EXPECT_EQ("OnApplicationPause", received[0].name);
}

TEST_F(SceneQueries, ComponentsAreFoundUpAndDownTheHierarchy)
{
    GameObject& root = NewObject("Root");
    GameObject& child = NewChildObject(root, "Child");
    GameObject& leaf = NewChildObject(child, "Leaf");
    GameObject& sibling = NewChildObject(root, "Sibling");
    Component* rootLight = AddComponent(root, kClassLight, nullptr, nullptr);
    Component* leafLight = AddComponent(leaf, kClassLight, nullptr, nullptr);
    Component* siblingLight = AddComponent(sibling, kClassLight, nullptr, nullptr);

    // The search begins at the object itself, so Leaf yields its own light and not the one on
    // Root. Child has none and therefore falls through to its parent.
    EXPECT_EQ(leafLight, leaf.FindComponentInParents(kClassLight));
    EXPECT_EQ(rootLight, child.FindComponentInParents(kClassLight));
    EXPECT_EQ(nullptr, child.FindComponentInParents(kClassCamera));

    dynamic_array<Component*> lights(kMemTempAlloc);
    // Asking for the base class kClassBehaviour also collects the derived lights. The order is
    // depth first: Root, then Leaf beneath Child, then Sibling.
    CollectComponentsInHierarchy(root, kClassBehaviour, lights);
    EXPECT_EQ((std::vector<Component*>{rootLight, leafLight, siblingLight}),
              std::vector<Component*>(lights.begin(), lights.end()));
    dynamic_array<Component*> transforms(kMemTempAlloc);
    CollectComponentsInHierarchy(child, kClassTransform, transforms);
    // Child and Leaf only; the start object counts, its parent and sibling do not.
    EXPECT_EQ(2u, transforms.size());
}

TEST_F(SceneQueries, ScriptComponentsAreFoundByScriptClass)
{
    ScriptingClass& vehicle = m_Scripting.AddScript("Vehicle");
    ScriptingClass& ship = m_Scripting.AddScript("Ship", &vehicle);
    ScriptingClass& rock = m_Scripting.AddScript("Rock");
    GameObject& gameObject = NewObject("Obj");
    Component* light = AddComponent(gameObject, kClassLight, nullptr, nullptr);
    Component* shipBehaviour = AddComponent(gameObject, kClassMonoBehaviour, &ship, nullptr);

    // A native class with no script matches by base class, and the light wins because it was added
    // before the script component.
    EXPECT_EQ(light, FindComponentOfClassOrScript(gameObject, kClassBehaviour, nullptr));
    // Ship derives from Vehicle, so a search by the base script finds it. An unrelated script, or
    // kClassMonoBehaviour with a null script, finds nothing even though a script component is
    // present.
    EXPECT_EQ(shipBehaviour, FindComponentOfClassOrScript(gameObject, kClassMonoBehaviour, vehicle.script));
    EXPECT_EQ(nullptr, FindComponentOfClassOrScript(gameObject, kClassMonoBehaviour, rock.script));
    EXPECT_EQ(nullptr, FindComponentOfClassOrScript(gameObject, kClassMonoBehaviour, nullptr));
}

TEST_F(SceneQueries, TagNamesFromScripts)
{
    TagManager* tags = static_cast<TagManager*>(ProduceObject(kClassTagManager, 0, kMemBaseObject, kCreateObjectDefault));
    tags->Reset();
    // TagFromNameForScript takes no manager argument, so the test's own manager is placed in the
    // slot first.
    SetManagerInSlot(kTagManagerSlot, tags);

    UTF16String mainCamera("MainCamera");
    EXPECT_EQ(kMainCameraTag, TagFromNameForScript(&mainCamera));
    EXPECT_TRUE(m_Scripting.exceptions.empty());
    // A null name and an unknown name both return -1 and differ only in the exception raised,
    // which the "null:" and "engine:" prefixes tell apart.
    EXPECT_EQ(-1, TagFromNameForScript(nullptr));
    UTF16String unknown("Ghost");
    EXPECT_EQ(-1, TagFromNameForScript(&unknown));
    EXPECT_EQ((std::vector<std::string>{"null:Tag: tag name is null.", "engine:Tag: Ghost is not defined."}),
              m_Scripting.exceptions);

    DeleteObject(tags);
}

TEST_F(SceneQueries, ObjectsAndPathsAreDescribed)
{
    GameObject& a = NewObject("A");
    GameObject& b = NewChildObject(a, "B");
    GameObject& cube = NewObject("Cube");
    ScriptingClass& mover = m_Scripting.AddScript("Mover");
    Component* behaviour = AddComponent(cube, kClassMonoBehaviour, &mover, nullptr);
    TestMaterial* material =
        static_cast<TestMaterial*>(ProduceObject(kClassMaterial, 0, kMemBaseObject, kCreateObjectDefault));
    material->SetName("Hull");
    Track(*material);

    struct Case
    {
        Object* object;
        const char* path;
        const char* described;
        const char* description;
    };
    // A component takes the path and name of its GameObject, while the type in brackets is its
    // own: a script component shows its script class, "Cube (Mover)". An object outside the
    // hierarchy, or null, gives an empty path and also an empty description of that path, without
    // the usual prefix.
    const Case cases[] = {
        {&a, "A", "Scene hierarchy path \"A\"", "A (ZentuEngine.GameObject)"},
        {&b.GetTransform(), "A/B", "Scene hierarchy path \"A/B\"", "B (ZentuEngine.Transform)"},
        {&cube.GetTransform(), "Cube", "Scene hierarchy path \"Cube\"", "Cube (ZentuEngine.Transform)"},
        {behaviour, "Cube", "Scene hierarchy path \"Cube\"", "Cube (Mover)"},
        {material, "", "", "Hull (ZentuEngine.Material)"},
        {nullptr, "", "", "null"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.path, GetHierarchyPath(c.object));
        EXPECT_EQ(c.described, DescribeHierarchyPath(c.object));
        EXPECT_EQ(c.description, DescribeObject(c.object));
    }
    // The casts check the type at run time and return null on a mismatch, so a GameObject is not a
    // component and a Transform is not a script component.
    EXPECT_EQ(&a, CastToGameObject(&a));
    EXPECT_EQ(nullptr, CastToGameObject(material));
    EXPECT_EQ(nullptr, CastToComponent(&a));
    EXPECT_EQ(behaviour, CastToMonoBehaviour(behaviour));
    EXPECT_EQ(nullptr, CastToMonoBehaviour(&a.GetTransform()));
}
} // namespace

// Component queries by managed type, objects of a type, delayed destruction, scriptable objects made
// from code, messages by name, the class ID of a managed class, and the enabled-state animation binding.
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/ManagedRuntime/Boxing.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/List.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoBehaviourPropertyBinding.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingUtilities.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Objects/ComponentRules.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Objects/ObjectDestruction.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/IAnimation.h"
#include "Runtime/Player/ModuleInterfaces.h"
#include "Tests/Runtime/Mono/MonoBehaviourTestScripts.h"
#include "Tests/Runtime/Mono/ScriptingUtilitiesTestScripts.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
using ComponentList = System::Collections::Generic::List<ZentuEngine::Component*>;

// The queries under test take a managed type object, not a class record, so each class passes
// through here first.
System::Object* TypeOf(zm::ClassRecord* klass)
{
    return reinterpret_cast<System::Object*>(GetScriptingTypeObject(klass));
}

// Keeps track of what a test creates by instance ID rather than by pointer, so that TearDown can
// clean up even after a test has destroyed some of the objects itself.
class ScriptingUtilitiesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Delayed destruction needs a manager in this slot. One that is already there is used and
        // left in place; only an empty slot gets a manager made by the fixture.
        if (GetManagerInSlotOrNull(kDelayedCallManagerSlot) == nullptr)
        {
            m_OwnCalls = static_cast<DelayedCallManager*>(
                ProduceObject(kClassDelayedCallManager, 0, kMemBaseObject, kCreateObjectDefault));
            SetManagerInSlot(kDelayedCallManagerSlot, m_OwnCalls);
        }
    }
    void TearDown() override
    {
        // An ID may no longer name anything, because the test destroyed the object or it went
        // along with an earlier entry. Each one is therefore looked up just before it is
        // destroyed.
        for (int id : m_Objects)
            if (Object* object = FindObjectInMap(id))
                DestroyObjectImmediate(object);
        // The queue is emptied whoever owns the manager, so calls a test left behind cannot run in
        // a later test.
        GetDelayedCallManager().ClearAll();
        if (m_OwnCalls)
        {
            // The slot is cleared first, so it never points at a deleted manager.
            SetManagerInSlot(kDelayedCallManagerSlot, nullptr);
            DeleteObject(m_OwnCalls);
        }
    }

    GameObject& NewGameObject(const char* name, GameObject* parent = nullptr, bool active = true)
    {
        GameObject& gameObject = CreateGameObjectWithHideFlags(name, active, 0, "Transform", nullptr);
        // New game objects go to the front, so TearDown destroys children before their parents:
        // root, child, grandchild are destroyed as grandchild, child, root. Scripts are appended
        // at the back and so outlast the game objects that use them.
        m_Objects.insert(m_Objects.begin(), gameObject.GetInstanceID());
        if (parent != nullptr)
            gameObject.GetTransform().SetParent(&parent->GetTransform());
        return gameObject;
    }
    // Gives the class a MonoScript first if it has none. Only a MonoScript made here is listed for
    // destruction; one that existed before stays. The component is not listed, since it goes with
    // its game object.
    MonoBehaviour* AddScript(GameObject& gameObject, zm::ClassRecord* klass)
    {
        if (FindScriptForClass(reinterpret_cast<ScriptingClassPtr>(klass)) == nullptr)
            m_Objects.push_back(CreateMonoScriptForClass(klass)->GetInstanceID());
        EngineString error;
        Component* added =
            AddComponent(gameObject, kClassMonoBehaviour, reinterpret_cast<ScriptingClassPtr>(klass), &error);
        EXPECT_TRUE(error.empty()) << error;
        return static_cast<MonoBehaviour*>(added);
    }
    // The names of the game objects of the components in a result array.
    static std::vector<std::string> OwnerNames(System::Object* result)
    {
        std::vector<std::string> names;
        auto* array = reinterpret_cast<System::Array*>(result);
        for (int i = 0; i < GetScriptingArrayLength(array); ++i)
        {
            auto* component =
                static_cast<Component*>(GetNativeObjectFromWrapper(GetScriptingArrayReferenceElement(array, i)));
            // A wrapper without a native object shows up as the name "null", so an empty element
            // fails the comparison readably instead of being dereferenced.
            names.push_back(component ? component->GetGameObject().GetName() : "null");
        }
        return names;
    }

    // Non-null only if the slot was empty in SetUp, which is how TearDown knows whether the
    // manager is its own to delete.
    DelayedCallManager* m_OwnCalls = nullptr;
    // Instance IDs in order of destruction: game objects from newest to oldest, then scripts and
    // scriptable objects in the order they were added.
    std::vector<int> m_Objects;
};

TEST_F(ScriptingUtilitiesTest, ComponentQueriesWalkTheHierarchyAsAsked)
{
    GameObject& root = NewGameObject("root");
    GameObject& child = NewGameObject("child", &root);
    GameObject& grandchild = NewGameObject("grandchild", &child);
    AddScript(root, FinScript::StaticClass());
    AddScript(child, FastFinScript::StaticClass())->SetEnabled(false); // disabled still counts
    AddScript(grandchild, FinScript::StaticClass());
    // This is what separates the includeInactive cases. Searching down from root without inactive
    // objects loses "grandchild", and searching up from grandchild then begins with "child".
    grandchild.SetActive(false);
    System::Object* fin = TypeOf(FinScript::StaticClass());

    struct Case
    {
        GameObject* start;
        bool recursive;
        bool includeInactive;
        // 0 searches the start and what lies below it, 1 the start and what lies above it. The
        // last case passes 5, which is neither, and expects an empty array.
        int direction;
        std::vector<std::string> owners;
    };
    const Case cases[] = {
        {&root, false, false, 0, {"root"}},
        {&root, true, true, 0, {"root", "child", "grandchild"}},
        {&root, true, false, 0, {"root", "child"}},
        {&grandchild, true, false, 1, {"child", "root"}},
        {&grandchild, true, true, 1, {"grandchild", "child", "root"}},
        {&root, true, true, 5, {}},
    };
    for (const Case& c : cases)
    {
        // The fifth value, false here, asks for all matches instead of the first. The last one,
        // also false, makes the result an array of Component whatever type was asked for, which
        // the element class check below confirms.
        ComponentQuery query{c.start, fin, nullptr, c.recursive, false, c.includeInactive, c.direction, false};
        System::Object* result = FindComponentsByManagedType(query);
        EXPECT_EQ(OwnerNames(result), c.owners) << c.start->GetName() << " direction " << c.direction;
        EXPECT_EQ(reinterpret_cast<System::Array*>(result)->GetClass()->elementClass,
                  GetScriptingManager().GetCommonClasses().component);
    }

    // With the fifth value true the result is a single wrapper, not an array. The search goes up
    // from the inactive grandchild and leaves inactive objects out, so the first owner it meets is
    // "child", although the script there is disabled.
    ComponentQuery first{&grandchild, fin, nullptr, true, true, false, 1, false};
    System::Object* found = FindComponentsByManagedType(first);
    EXPECT_EQ(static_cast<Component*>(GetNativeObjectFromWrapper(found))->GetGameObject().GetName(),
              std::string("child"));

    // A native type matches every component deriving from its class; typed arrays carry the class.
    zm::ClassRecord* component = GetScriptingManager().GetCommonClasses().component;
    // root carries two components, its Transform and its FinScript. Both derive from Component, so
    // the name comes up twice.
    ComponentQuery native{&root, TypeOf(component), nullptr, false, false, true, 0, true};
    System::Object* all = FindComponentsByManagedType(native);
    EXPECT_EQ(OwnerNames(all), std::vector<std::string>({"root", "root"}));
    EXPECT_EQ(reinterpret_cast<System::Array*>(all)->GetClass()->elementClass, component);
    EXPECT_NE(nullptr, GetComponentByTypeFast(root, TypeOf(component)));
    // The fast lookup accepts derived scripts as well: child's only script is a FastFinScript, yet
    // it is found as a FinScript. The reverse does not hold for root, whose FinScript is no
    // FastFinScript.
    EXPECT_NE(nullptr, GetComponentByTypeFast(child, fin));
    EXPECT_EQ(nullptr, GetComponentByTypeFast(root, TypeOf(FastFinScript::StaticClass())));

    // A query without a type raises a managed exception rather than giving an empty result.
    ComponentQuery untyped{&root, nullptr, nullptr, false, false, true, 0, false};
    EXPECT_THROW(FindComponentsByManagedType(untyped), zm::ManagedException);
}

TEST_F(ScriptingUtilitiesTest, ListQueriesReuseALongEnoughItemsArray)
{
    GameObject& gameObject = NewGameObject("school");
    for (int i = 0; i < 3; ++i)
        AddScript(gameObject, FinScript::StaticClass());
    ComponentList* list = zm::New<ComponentList>();
    list->ctor(8);
    auto* items = list->_items;
    // All eight slots are filled by hand and _size is set to match, so the list holds more than
    // the query will return and leftover entries would show.
    list->_size = 8;
    for (int i = 0; i < 8; ++i)
        (*items)[i] =
            reinterpret_cast<ZentuEngine::Component*>(gameObject.GetComponentAtIndex(0).GetCachedScriptingObject());
    int version = list->_version;

    ComponentQuery query{&gameObject, TypeOf(FinScript::StaticClass()), list, false, false, true, 0, true};
    // With a list given, the matches go into it and the return value is null. Three matches fit
    // into eight slots, so the array is kept, _size drops to 3, slots 3 to 7 become null, and
    // _version rises by one for the whole refill, not once per element.
    EXPECT_EQ(nullptr, FindComponentsByManagedType(query));
    EXPECT_EQ(list->_items, items);
    EXPECT_EQ(list->_size, 3);
    EXPECT_EQ(list->_version, version + 1);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ((*items)[i] == nullptr, i >= 3) << i;

    // Six more scripts make nine, one more than the old array can hold. The list gets a new array
    // of exactly nine, and _version again rises by one.
    for (int i = 0; i < 6; ++i)
        AddScript(gameObject, FinScript::StaticClass());
    FindComponentsByManagedType(query);
    EXPECT_NE(list->_items, items);
    EXPECT_EQ(list->_items->Length(), 9);
    EXPECT_EQ(list->_size, 9);
    EXPECT_EQ(list->_version, version + 2);
}

TEST_F(ScriptingUtilitiesTest, FindObjectsOfTypeLeavesOutWhatModeOneHides)
{
    GameObject& active = NewGameObject("active");
    GameObject& inactive = NewGameObject("inactive", nullptr, false);
    GameObject& stored = NewGameObject("stored");
    MonoBehaviour* kept = AddScript(active, FinScript::StaticClass());
    AddScript(inactive, FinScript::StaticClass());
    MonoBehaviour* persistent = AddScript(stored, FinScript::StaticClass());
    // Mode 1 leaves out persistent objects and those on inactive game objects, so of the three
    // FinScripts it returns only the one on "active". Mode 0 returns all three.
    persistent->SetIsPersistent(true);
    System::Object* data = CreateScriptableObjectFromType(TypeOf(ReefData::StaticClass()));
    ASSERT_NE(nullptr, data);
    // A scriptable object sits on no game object, so it has to be listed here for TearDown to
    // destroy it.
    m_Objects.push_back(GetInstanceIDFromWrapper(data));

    System::Array* fins = FindObjectsOfTypeForScript(TypeOf(FinScript::StaticClass()), 1);
    ASSERT_EQ(GetScriptingArrayLength(fins), 1);
    EXPECT_EQ(GetScriptingArrayReferenceElement(fins, 0), kept->GetInstance());
    EXPECT_EQ(fins->GetClass()->elementClass, FinScript::StaticClass());
    // The ReefData instance has no game object that could be active, and mode 1 still returns it.
    System::Array* reefs = FindObjectsOfTypeForScript(TypeOf(ReefData::StaticClass()), 1);
    ASSERT_EQ(GetScriptingArrayLength(reefs), 1);
    EXPECT_EQ(GetScriptingArrayReferenceElement(reefs, 0), data);
    EXPECT_EQ(GetScriptingArrayLength(FindObjectsOfTypeForScript(TypeOf(FinScript::StaticClass()), 0)), 3);
    persistent->SetIsPersistent(false);
    // Hide flags holding 4 hide an object from every mode but 2.
    kept->SetHideFlags(4);
    EXPECT_EQ(GetScriptingArrayLength(FindObjectsOfTypeForScript(TypeOf(FinScript::StaticClass()), 0)), 2);
    EXPECT_EQ(GetScriptingArrayLength(FindObjectsOfTypeForScript(TypeOf(FinScript::StaticClass()), 2)), 3);
    kept->SetHideFlags(0);

    // A missing type and a type from outside the engine's objects are both reported on the console
    // and answered with null, not with an empty array or an exception.
    ConsoleCapture console;
    EXPECT_EQ(nullptr, FindObjectsOfTypeForScript(nullptr, 1));
    EXPECT_NE(console.Text().find("FindAllObjectsOfType: Invalid Type"), std::string::npos);
    zm::ClassRecord* text = GetScriptingManager().GetCommonClasses().systemString;
    EXPECT_EQ(nullptr, FindObjectsOfTypeForScript(TypeOf(text), 1));
    EXPECT_NE(console.Text().find("FindAllObjectsOfType: The type has to be derived from ZentuEngine.Object. Type is "
                                  "String."),
              std::string::npos)
        << console.Text();
}

TEST_F(ScriptingUtilitiesTest, DestroyWithoutDelayDisablesTheDirectChildrenOnly)
{
    GameObject& root = NewGameObject("root");
    GameObject& child = NewGameObject("child", &root);
    GameObject& grandchild = NewGameObject("grandchild", &child);
    MonoBehaviour* rootScript = AddScript(root, FinScript::StaticClass());
    MonoBehaviour* childScript = AddScript(child, FinScript::StaticClass());
    MonoBehaviour* grandchildScript = AddScript(grandchild, FinScript::StaticClass());
    // Other calls may already be queued, so the checks below compare with this count instead of
    // with zero.
    size_t queued = GetDelayedCallManager().GetQueuedCallCount();

    // Even with no delay the destruction itself is only queued, which is why the queue grows by
    // one. What happens at once is that scripts on root and on its direct child are disabled; the
    // grandchild's script is one level too deep and stays enabled.
    DestroyObjectWithDelay(root.GetInstanceID(), 0.0f);
    EXPECT_FALSE(rootScript->GetEnabled());
    EXPECT_FALSE(childScript->GetEnabled());
    EXPECT_TRUE(grandchildScript->GetEnabled());
    EXPECT_EQ(GetDelayedCallManager().GetQueuedCallCount(), queued + 1);

    DestroyObjectWithDelay(0, 0.0f); // names nothing: nothing happens
    EXPECT_EQ(GetDelayedCallManager().GetQueuedCallCount(), queued + 1);
    GetDelayedCallManager().Update(kRunDynamicFrameRate);
    EXPECT_EQ(nullptr, FindObjectInMap(root.GetInstanceID()));
}

TEST_F(ScriptingUtilitiesTest, ScriptableObjectsFromCode)
{
    m_Objects.push_back(CreateMonoScriptForClass(ReefData::StaticClass())->GetInstanceID());
    // Creation by name looks for a script of that name. FinScript needs one here so that its
    // failure below is about its base class and not about a missing script.
    if (FindScriptForClass(reinterpret_cast<ScriptingClassPtr>(FinScript::StaticClass())) == nullptr)
        m_Objects.push_back(CreateMonoScriptForClass(FinScript::StaticClass())->GetInstanceID());

    System::Object* byName = CreateScriptableObjectFromName("ReefData");
    ASSERT_NE(nullptr, byName);
    auto* behaviour = static_cast<MonoBehaviour*>(GetNativeObjectFromWrapper(byName));
    m_Objects.push_back(behaviour->GetInstanceID());
    EXPECT_EQ(byName->GetClass(), ReefData::StaticClass());
    EXPECT_EQ(behaviour->GetScriptKind(), 1);

    const struct
    {
        const char* name;
        const char* message;
    } failures[] = {
        {"Plankton", "Instance of Plankton couldn't be created because there is no script with that name."},
        {"FinScript",
         "Instance of FinScript couldn't be created. The the script class needs to derive from ScriptableObject."},
    };
    for (const auto& failure : failures)
    {
        // A new capture for each case keeps the message of one from satisfying the check of the
        // other.
        ConsoleCapture console;
        EXPECT_EQ(nullptr, CreateScriptableObjectFromName(failure.name));
        EXPECT_NE(console.Text().find(failure.message), std::string::npos) << console.Text();
    }

    ConsoleCapture console;
    ReefData* made = zm::New<ReefData>();
    // An object made directly on the managed side has no native counterpart yet. This call gives
    // it one, logs the advice to use CreateInstance, and returns the instance ID. Calling it again
    // for the same object returns the same ID instead of making a second counterpart.
    int32_t instanceID = CreateScriptableObjectForNew(made);
    ASSERT_NE(0, instanceID);
    m_Objects.push_back(instanceID);
    EXPECT_NE(console.Text().find("ReefData must be instantiated using the ScriptableObject.CreateInstance method "
                                  "instead of new ReefData."),
              std::string::npos)
        << console.Text();
    EXPECT_EQ(CreateScriptableObjectForNew(made), instanceID);
    // The ID leads back to the very object made above, so the native side was bound to it and not
    // to a fresh wrapper. An ID of 0 names nothing.
    EXPECT_EQ(ScriptingWrapperForInstanceID(instanceID), made);
    EXPECT_EQ(ScriptingWrapperForInstanceID(0), nullptr);
}

TEST_F(ScriptingUtilitiesTest, MessagesByNameReachEveryScriptAndTheAncestors)
{
    GameObject& parent = NewGameObject("parent");
    GameObject& child = NewGameObject("child", &parent);
    MonoBehaviour* enabled = AddScript(child, MessageScript::StaticClass());
    MonoBehaviour* disabled = AddScript(child, MessageScript::StaticClass());
    disabled->SetEnabled(false);
    MonoBehaviour* above = AddScript(parent, MessageScript::StaticClass());
    // Reads the counter on the managed instance, so the checks see what the script itself
    // received.
    auto calls = [](MonoBehaviour* behaviour) { return static_cast<MessageScript*>(behaviour->GetInstance())->calls; };

    // SendScriptMessage stays on the one game object: both scripts on child are called, the
    // disabled one too, while the parent's counter remains 0.
    EXPECT_TRUE(SendScriptMessage(child, "TakeInt", zm::Box<int32_t>(4)));
    EXPECT_EQ(calls(enabled), 1);
    EXPECT_EQ(calls(disabled), 1);
    EXPECT_EQ(calls(above), 0);
    // The return value tells whether a script took the call, and none here answers to "Breathe".
    EXPECT_FALSE(CallScriptMethodByName(child, "Breathe", nullptr));

    // The upward variant starts on child itself and then goes on to the parent, so enabled reaches
    // 2 and above gets its first call.
    EXPECT_TRUE(SendScriptMessageUpwards(child, "Poke", nullptr));
    EXPECT_EQ(calls(enabled), 2);
    EXPECT_EQ(calls(above), 1);

    // "Poke" got through a moment ago. On an inactive game object the call returns false and the
    // counter stays at 2.
    child.SetActive(false);
    EXPECT_FALSE(CallScriptMethodByName(child, "Poke", nullptr));
    EXPECT_EQ(calls(enabled), 2);
}

// A managed class takes the ID of the native class behind its base classes, not of one that shares
// its name, so Reef::GameObject gives kClassMonoBehaviour. ReefData gives the same, because a
// scriptable object is a MonoBehaviour on the native side. A class outside the engine's hierarchy,
// such as String, gives -1.
TEST_F(ScriptingUtilitiesTest, ClassIDsOfManagedClasses)
{
    const CommonScriptingClasses& common = GetScriptingManager().GetCommonClasses();
    const struct
    {
        zm::ClassRecord* klass;
        int classID;
    } cases[] = {
        {common.monoBehaviour, kClassMonoBehaviour},
        {FastFinScript::StaticClass(), kClassMonoBehaviour},
        {ReefData::StaticClass(), kClassMonoBehaviour},
        {Reef::GameObject::StaticClass(), kClassMonoBehaviour},
        {common.component, kClassComponent},
        {common.systemString, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetClassIDForScriptingClass(c.klass), c.classID) << c.klass->name;
}

TEST_F(ScriptingUtilitiesTest, EnabledStateAnimationBinding)
{
    GameObject& gameObject = NewGameObject("animated");
    MonoBehaviour* behaviour = AddScript(gameObject, FinScript::StaticClass());
    MonoBehaviourPropertyBinding binding;
    BoundCurve bound{behaviour, 0};
    uint32_t key = 7;
    // "m_Enabled" is accepted only with false as the second argument; the same name with true is
    // refused, and so is "m_Speed".
    EXPECT_TRUE(binding.GenerateBinding("m_Enabled", false, key));
    EXPECT_FALSE(binding.GenerateBinding("m_Enabled", true, key));
    EXPECT_FALSE(binding.GenerateBinding("m_Speed", false, key));
    EXPECT_EQ(binding.BindValue(key, bound), 100001);

    const struct
    {
        float value;
        bool enabled;
    } cases[] = {{0.0005f, false}, {0.002f, true}, {-0.002f, true}, {0.0f, false}, {1.0f, true}};
    // What counts is the distance from zero, not the sign: 0.0005 disables, while 0.002 and -0.002
    // both enable. Reading back gives exactly 1 or 0 and not the value written, so 0.002 comes
    // back as 1.
    for (const auto& c : cases)
    {
        binding.SetFloatValue(bound, c.value);
        EXPECT_EQ(behaviour->GetEnabled(), c.enabled) << c.value;
        EXPECT_EQ(binding.GetFloatValue(bound), c.enabled ? 1.0f : 0.0f);
    }
}

// Takes the place of the animation module and remembers the last binding registered, with class ID
// and binding type as its key. Unregistering forgets the binding only if both numbers match, so a
// cleanup with a wrong pair leaves registered set and is noticed.
class RecordingAnimation : public IAnimation
{
public:
    void RegisterCustomBinding(int classID, int bindingType, IAnimationBinding* binding) override
    {
        registered = binding;
        key = {classID, bindingType};
    }
    void UnregisterCustomBinding(int classID, int bindingType) override
    {
        if (key == std::pair<int, int>(classID, bindingType))
            registered = nullptr;
    }
    IAnimationBinding* registered = nullptr;
    std::pair<int, int> key;
};

TEST_F(ScriptingUtilitiesTest, TheBindingJoinsTheAnimationModuleForClass114AndLeavesIt)
{
    // The interface is shared by the whole process, and animation lives on this function's stack.
    // The previous one must be put back before returning, or a dangling pointer would stay
    // installed.
    IAnimation* previous = GetAnimationInterface();
    RecordingAnimation animation;
    SetAnimationInterface(&animation);
    // Registration and cleanup both run while the recorder is installed, since it is the recorder
    // that has to see the binding come and go.
    RegisterMonoBehaviourPropertyBinding();
    EXPECT_NE(animation.registered, nullptr);
    EXPECT_EQ(animation.key, std::make_pair(int(kClassMonoBehaviour), kMonoBehaviourEnabledBinding));
    uint32_t key = 0;
    // Shows that the registered object really handles the enabled state and is not just some
    // non-null binding.
    EXPECT_TRUE(animation.registered->GenerateBinding("m_Enabled", false, key));
    CleanupMonoBehaviourPropertyBinding();
    EXPECT_EQ(animation.registered, nullptr);
    SetAnimationInterface(previous);
}
} // namespace

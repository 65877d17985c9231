// The natives of objects, components, game objects, transforms and behaviours: the receiver rule,
// wrapper identity, the refusals and exception texts of their tables.
#include <gtest/gtest.h>

#include "Managed/ZentuEngine/GameObject.h"
#include "Managed/ZentuEngine/Transform.h"
#include "Runtime/Core/Math/Rotation.h"
#include "Runtime/Mono/InternalCalls/ObjectInternalCalls.h"
#include "Runtime/Mono/InternalCalls/ScriptingPlayerServices.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/ComponentRules.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Objects/Transform/RectTransform.h"
#include "Runtime/Persistence/ResourceManager.h"
#include "Tests/Runtime/Mono/InternalCallTestSupport.h"
#include "Tests/Runtime/Mono/MonoTestScripts.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
// Calls the scripting natives directly with managed wrappers and checks the outcome on both sides:
// what the native returns and what the engine object then holds. RaisedBy turns an exception into
// its type and message, so failures are compared as whole strings and an empty string means that
// nothing was raised. A tag manager is provided before each test body, since the tag natives look
// names up in it. Game objects come from NewGameObject, and those made by another route are handed
// to Adopt once their pointer is known. One test goes through the managed classes instead, to show
// that their members arrive at the same natives.
class ObjectNatives : public InternalCallTest
{
protected:
    void SetUp() override { m_Tags = &Provide<TagManager>(kTagManagerSlot, kClassTagManager); }

    // A wrapper whose engine object is gone: instance ID kept, cached pointer cleared.
    System::Object* DestroyedWrapper()
    {
        GameObject& gameObject = NewGameObject("Gone");
        // The wrapper has to be fetched while the engine object is alive, because WrapperOf takes
        // a reference to it. After the destruction only this managed pointer may still be used;
        // gameObject dangles.
        System::Object* wrapper = WrapperOf(gameObject);
        DestroyObjectImmediate(&gameObject);
        return wrapper;
    }

    TagManager* m_Tags = nullptr;
};

// The space after the colon belongs to the expected text: the type is followed by an empty
// message. The checks for null arguments further down expect "(null)" as the message, so the two
// strings tell which of the two checks raised.
const char* const kEmptyNullReference = "System.NullReferenceException: ";
} // namespace

TEST_F(ObjectNatives, NullAndDestroyedReceiversRaiseAnEmptyNullReferenceException)
{
    System::Object* gone = DestroyedWrapper();
    // A nonzero ID shows that the wrapper was once bound. Without this the second pass of the loop
    // could be testing a wrapper that never had an engine object, which is a different case from a
    // destroyed one.
    ASSERT_NE(0, GetInstanceIDFromWrapper(gone));
    // The cast gives both list elements the same type; a bare nullptr beside a System::Object*
    // would leave the element type of the braced list undeducible.
    for (System::Object* receiver : {static_cast<System::Object*>(nullptr), gone})
    {
        EXPECT_EQ(kEmptyNullReference, RaisedBy([&] { Object_get_name(receiver); }));
        EXPECT_EQ(kEmptyNullReference, RaisedBy([&] { GameObject_get_layer(receiver); }));
        Vector3f position;
        EXPECT_EQ(kEmptyNullReference, RaisedBy([&] { Transform_INTERNAL_get_position(receiver, &position); }));
        EXPECT_EQ(kEmptyNullReference, RaisedBy([&] { Behaviour_set_enabled(receiver, true); }));
    }
    // ToString is the one instance member that answers for a destroyed object.
    EXPECT_EQ("null", Text(Object_ToString(gone)));
    // A null reference gets the same answer as the destroyed wrapper, so the text alone doesn't
    // tell the two apart.
    EXPECT_EQ("null", Text(Object_ToString(nullptr)));
}

TEST_F(ObjectNatives, DestroyedArgumentsCountAsNone)
{
    System::Object* gone = DestroyedWrapper();
    GameObject& parent = NewGameObject("Parent");
    GameObject& child = NewGameObject("Child", &parent);
    System::Object* transform = WrapperOf(child.GetTransform());
    // The child starts out under Parent, so the null parent checked next can only come from this
    // call: a destroyed argument detaches the child, and neither raises nor leaves the old parent
    // in place.
    Transform_SetParent(transform, gone, true);
    EXPECT_EQ(nullptr, child.GetTransform().GetParent()) << "a destroyed parent is no parent";
    // The rule for arguments differs from the rule for receivers: destroying something already
    // gone, or null, is accepted quietly, and RaisedBy returns an empty string.
    EXPECT_EQ("", RaisedBy([&] { Object_Destroy(gone, 0.0f); }));
    EXPECT_EQ("", RaisedBy([&] { Object_DestroyImmediate(nullptr, false); }));
}

// The native is given the address of slot[1] but delivers its result in the word before it,
// slot[0]. Callers must therefore pass a pointer that has a writable reference directly in front
// of it.
TEST_F(ObjectNatives, GetComponentFastPathClearsTheSlotBeforeRaising)
{
    GameObject& gameObject = NewGameObject("Holder");
    System::Object* type = reinterpret_cast<System::Object*>(
        GetScriptingTypeObject(GetScriptingManager().GetClassForClassID(kClassTransform)));
    // The 0x1 is a marker that is never dereferenced. Starting from a value other than null makes
    // it visible that the failing call wrote to slot[0].
    System::Object* slot[2] = {reinterpret_cast<System::Object*>(0x1), nullptr};
    EXPECT_EQ(kEmptyNullReference, RaisedBy([&] { GameObject_GetComponentFastPath(nullptr, type, &slot[1]); }));
    // The clearing comes before the receiver check, so a caller that catches the exception finds
    // null here and not a stale reference.
    EXPECT_EQ(nullptr, slot[0]);

    System::Object* result = GameObject_GetComponentFastPath(WrapperOf(gameObject), type, &slot[1]);
    EXPECT_EQ(WrapperOf(gameObject.GetTransform()), result);
    EXPECT_EQ(result, slot[0]);
    System::Object* fromComponent =
        Component_GetComponentFastPath(WrapperOf(gameObject.GetTransform()), type, &slot[1]);
    EXPECT_EQ(result, fromComponent);
}

TEST_F(ObjectNatives, WrappersOfEngineObjectsAreTheSameOnEveryCall)
{
    GameObject& gameObject = NewGameObject("Same");
    System::Object* wrapper = WrapperOf(gameObject);
    System::Object* transform = GameObject_get_transform(wrapper);
    ASSERT_NE(nullptr, transform);
    EXPECT_EQ(transform, GameObject_get_transform(wrapper));
    EXPECT_EQ(transform, Component_get_transform(transform));
    EXPECT_EQ(wrapper, Component_get_gameObject(transform));
    // A transform without a parent is its own root, so the call returns the very wrapper it was
    // given.
    EXPECT_EQ(transform, Transform_get_root(transform));
}

TEST_F(ObjectNatives, CreateGameObjectNamesAndBindsTheObjectUnderConstruction)
{
    zm::ClassRecord* klass = GetScriptingManager().GetClassForClassID(kClassGameObject);
    struct Case
    {
        const char* name;
        const char* expected;
    };
    // Null and empty names are separate cases: null selects the default "New Game Object", while
    // an empty string is kept as an empty name.
    for (Case c : {Case{nullptr, "New Game Object"}, Case{"Reef", "Reef"}, Case{"", ""}})
    {
        // The managed object exists first and the native then builds the engine object and binds
        // it to this one. That is why WrapperOf must later return managed itself; a second wrapper
        // would break reference equality in scripts.
        System::Object* managed = CreateScriptingObject(klass);
        GameObject_Internal_CreateGameObject(managed, c.name ? CreateScriptingString(c.name) : nullptr);
        auto* gameObject = static_cast<GameObject*>(GetNativeObjectFromWrapper(managed));
        ASSERT_NE(nullptr, gameObject);
        Adopt(*gameObject);
        EXPECT_STREQ(c.expected, gameObject->GetName());
        // The new object already holds one component, its transform, although no component was
        // asked for.
        EXPECT_EQ(1, gameObject->GetComponentCount());
        EXPECT_EQ(kClassTransform, gameObject->GetComponentClassIDAtIndex(0));
        EXPECT_EQ(managed, WrapperOf(*gameObject));
        EXPECT_EQ(c.expected, Text(Object_get_name(managed)));
    }
}

TEST_F(ObjectNatives, ActiveStatesUnderAnInactiveParent)
{
    GameObject& parent = NewGameObject("Parent");
    GameObject& child = NewGameObject("Child", &parent);
    System::Object* wrapper = WrapperOf(child);
    // Only the parent is switched off. The child's own flag stays true, while its state in the
    // hierarchy becomes false because an ancestor is inactive.
    GameObject_SetActive(WrapperOf(parent), false);
    EXPECT_TRUE(GameObject_get_activeSelf(wrapper));
    // The active getter follows the hierarchy state, not the object's own flag: here it agrees
    // with activeInHierarchy and differs from activeSelf.
    EXPECT_FALSE(GameObject_get_active(wrapper));
    EXPECT_FALSE(GameObject_get_activeInHierarchy(wrapper));
    GameObject_set_active(WrapperOf(parent), true);
    EXPECT_TRUE(GameObject_get_active(wrapper));
    EXPECT_TRUE(GameObject_get_activeInHierarchy(wrapper));
}

TEST_F(ObjectNatives, LayersOutsideTheRangeAreRefusedWithALoggedError)
{
    GameObject& gameObject = NewGameObject("Layered");
    System::Object* wrapper = WrapperOf(gameObject);
    // A valid layer is stored first so that a refused call can be told from one that clamps or
    // resets: after 32 and -1, the nearest values outside 0 to 31, the getter must still give 9.
    GameObject_set_layer(wrapper, 9);
    for (int layer : {32, -1})
    {
        ConsoleCapture console;
        GameObject_set_layer(wrapper, layer);
        EXPECT_NE(
            std::string::npos,
            console.Text().find("A game object can only be in one layer. The layer needs to be in the range [0...31]"))
            << layer;
        EXPECT_EQ(9, GameObject_get_layer(wrapper));
    }
}

TEST_F(ObjectNatives, TagsByNameWithTheirFailures)
{
    GameObject& gameObject = NewGameObject("Tagged");
    System::Object* wrapper = WrapperOf(gameObject);
    EXPECT_EQ("Untagged", Text(GameObject_get_tag(wrapper)));
    GameObject_set_tag(wrapper, CreateScriptingString("Player"));
    EXPECT_EQ("Player", Text(GameObject_get_tag(wrapper)));
    EXPECT_EQ(wrapper, GameObject_FindGameObjectWithTag(CreateScriptingString("Player")));
    System::Array* all = GameObject_FindGameObjectsWithTag(CreateScriptingString("Player"));
    ASSERT_EQ(1, GetScriptingArrayLength(all));
    EXPECT_EQ(wrapper, GetScriptingArrayReferenceElement(all, 0));

    EXPECT_EQ("System.NullReferenceException: Tag: tag name is null.",
              RaisedBy([&] { GameObject_set_tag(wrapper, nullptr); }));
    EXPECT_EQ("ZentuEngine.ZentuException: Tag: Kelp is not defined.",
              RaisedBy([&] { GameObject_FindGameObjectWithTag(CreateScriptingString("Kelp")); }));
    // The failed calls before this left the tag alone; a null name is rejected before anything is
    // stored.
    EXPECT_EQ("Player", Text(GameObject_get_tag(wrapper)));
    // Setting the tag by number on the engine object goes past the lookup by name, so the object
    // can carry a number that has no name. The getter is where this shows, and it raises instead
    // of returning a made-up name.
    gameObject.SetTag(12345);
    EXPECT_EQ("ZentuEngine.ZentuException: GameObject has undefined tag!",
              RaisedBy([&] { GameObject_get_tag(wrapper); }));
}

TEST_F(ObjectNatives, ChildrenByIndexAndPathAndAncestry)
{
    GameObject& root = NewGameObject("Root");
    GameObject& child = NewGameObject("Fin", &root);
    System::Object* rootTransform = WrapperOf(root.GetTransform());
    System::Object* childTransform = WrapperOf(child.GetTransform());
    EXPECT_EQ(1, Transform_get_childCount(rootTransform));
    EXPECT_EQ(childTransform, Transform_GetChild(rootTransform, 0));
    // With one child only index 0 is valid, so 1 and -1 are the nearest misses on either side. A
    // bad index raises, whereas a path that Transform_Find can't match just gives null.
    for (int index : {1, -1})
        EXPECT_EQ("ZentuEngine.ZentuException: Transform child out of bounds",
                  RaisedBy([&] { Transform_GetChild(rootTransform, index); }))
            << index;
    EXPECT_EQ(childTransform, Transform_Find(rootTransform, CreateScriptingString("Fin")));
    EXPECT_EQ(nullptr, Transform_Find(rootTransform, CreateScriptingString("Tail")));
    EXPECT_TRUE(Transform_IsChildOf(childTransform, childTransform));
    EXPECT_TRUE(Transform_IsChildOf(childTransform, rootTransform));
    EXPECT_FALSE(Transform_IsChildOf(rootTransform, childTransform));
    // Here a null argument raises the same exception as a null receiver, unlike
    // Transform_SetParent, which takes a destroyed parent as no parent.
    EXPECT_EQ(kEmptyNullReference, RaisedBy([&] { Transform_IsChildOf(childTransform, nullptr); }));
    EXPECT_EQ(rootTransform, Transform_get_parentInternal(childTransform));
    EXPECT_EQ(rootTransform, Transform_get_root(childTransform));
}

TEST_F(ObjectNatives, SetParentKeepsWorldOrLocalValuesByItsFlag)
{
    GameObject& parent = NewGameObject("Parent");
    parent.GetTransform().SetPosition(Vector3f(10.0f, 0.0f, 0.0f));
    struct Case
    {
        bool worldPositionStays;
        Vector3f expectedLocal;
    };
    // The parent stands at x = 10 and the child at world x = 1. Keeping the world position gives a
    // local x of 1 - 10 = -9; otherwise the old local value 1 is kept and now counts from the
    // parent. Each case uses a new child, so the first parenting doesn't affect the second.
    for (Case c : {Case{true, Vector3f(-9.0f, 0.0f, 0.0f)}, Case{false, Vector3f(1.0f, 0.0f, 0.0f)}})
    {
        GameObject& child = NewGameObject("Child");
        System::Object* transform = WrapperOf(child.GetTransform());
        const Vector3f start(1.0f, 0.0f, 0.0f);
        Transform_INTERNAL_set_position(transform, &start);
        Transform_SetParent(transform, WrapperOf(parent.GetTransform()), c.worldPositionStays);
        Vector3f local;
        Transform_INTERNAL_get_localPosition(transform, &local);
        EXPECT_EQ(c.expectedLocal.x, local.x) << c.worldPositionStays;
    }
}

TEST_F(ObjectNatives, LookAtFallsBackForAParallelUpAndKeepsTheRotationForAZeroForward)
{
    GameObject& gameObject = NewGameObject("Looker");
    System::Object* transform = WrapperOf(gameObject.GetTransform());
    const Vector3f up(0.0f, 1.0f, 0.0f);
    const Vector3f ahead(1.0f, 0.0f, 0.0f);
    Transform_INTERNAL_CALL_LookAt(transform, &ahead, &up);
    Quaternionf rotation;
    Transform_INTERNAL_get_rotation(transform, &rotation);
    Vector3f forward = Transform_INTERNAL_CALL_TransformDirection(transform, &Vector3f::zAxis);
    EXPECT_NEAR(1.0f, forward.x, 1e-5f);

    // Straight above the object, the direction to the target is parallel to up, so the two span no
    // plane from which a sideways axis could be derived.
    const Vector3f above(0.0f, 5.0f, 0.0f);
    Transform_INTERNAL_CALL_LookAt(transform, &above, &up);
    forward = Transform_INTERNAL_CALL_TransformDirection(transform, &Vector3f::zAxis);
    EXPECT_NEAR(1.0f, forward.y, 1e-5f) << "forward parallel to up turns (0, 0, 1) onto forward";

    Quaternionf before;
    Transform_INTERNAL_get_rotation(transform, &before);
    // The target is the object's own position, so the direction has zero length and no rotation
    // follows from it. The previous turn from z onto y has x and w of about -0.707 and 0.707, so a
    // reset to identity (0 and 1) would be caught. Exact comparison is right because nothing
    // should be written.
    const Vector3f here(0.0f, 0.0f, 0.0f);
    Transform_INTERNAL_CALL_LookAt(transform, &here, &up);
    Quaternionf after;
    Transform_INTERNAL_get_rotation(transform, &after);
    EXPECT_EQ(before.x, after.x);
    EXPECT_EQ(before.w, after.w);
}

TEST_F(ObjectNatives, EnabledStateOfScriptBehaviours)
{
    GameObject& gameObject = NewGameObject("Diver");
    zm::ClassRecord* klass = TestDiver::StaticClass();
    // A script for the class may already exist from elsewhere, so one is created only when the
    // lookup finds none. It must be in place before AddComponent, which is given just the class.
    if (FindScriptForClass(reinterpret_cast<ScriptingClassPtr>(klass)) == nullptr)
        Adopt(*CreateMonoScriptForClass(klass));
    EngineString error;
    Component* script =
        AddComponent(gameObject, kClassMonoBehaviour, reinterpret_cast<ScriptingClassPtr>(klass), &error);
    ASSERT_NE(nullptr, script) << error.c_str();
    System::Object* wrapper = WrapperOf(*script);
    ASSERT_NE(nullptr, wrapper);
    EXPECT_TRUE(Behaviour_get_enabled(wrapper));
    EXPECT_TRUE(Behaviour_get_isActiveAndEnabled(wrapper));
    Behaviour_set_enabled(wrapper, false);
    EXPECT_FALSE(Behaviour_get_enabled(wrapper));
    EXPECT_FALSE(Behaviour_get_isActiveAndEnabled(wrapper));
    Behaviour_set_enabled(wrapper, true);
    // The behaviour's own flag and its effective state part here: enabled stays true on an
    // inactive game object, but isActiveAndEnabled needs both.
    GameObject_SetActive(WrapperOf(gameObject), false);
    EXPECT_TRUE(Behaviour_get_enabled(wrapper));
    EXPECT_FALSE(Behaviour_get_isActiveAndEnabled(wrapper));
    // The name in front is the game object's, also for a component; the class in brackets carries
    // its namespace if it has one.
    EXPECT_EQ("Diver (TestDiver)", Text(Object_ToString(wrapper)));
    EXPECT_EQ("Diver (ZentuEngine.GameObject)", Text(Object_ToString(WrapperOf(gameObject))));
}

TEST_F(ObjectNatives, CoroutineNativesRefuseComponentsThatAreNotScripts)
{
    GameObject& gameObject = NewGameObject("Plain");
    System::Object* transform = WrapperOf(gameObject.GetTransform());
    System::Object* anything = CreateScriptingString("x");
    EXPECT_EQ("System.ArgumentException: Coroutines can only be started from a MonoBehaviour",
              RaisedBy([&] { MonoBehaviour_StartCoroutine(transform, CreateScriptingString("Swim"), nullptr); }));
    // The second argument must not be null, or the argument check would raise first and the
    // receiver's type would not be reached. A plain string is enough, as the transform is refused
    // before the string matters.
    EXPECT_EQ("System.ArgumentException: Coroutines can only be started from a MonoBehaviour",
              RaisedBy([&] { MonoBehaviour_StartCoroutine_Auto(transform, anything); }));
    EXPECT_EQ("System.ArgumentException: Coroutines can only be stopped on a MonoBehaviour",
              RaisedBy([&] { MonoBehaviour_StopCoroutineViaEnumerator_Auto(transform, anything); }));
    // The argument check comes first, before the receiver's.
    EXPECT_EQ("System.NullReferenceException: (null)",
              RaisedBy([&] { MonoBehaviour_StartCoroutine(nullptr, nullptr, nullptr); }));
    // The receiver is wrong as well, being a transform, yet the null argument decides the
    // exception.
    EXPECT_EQ("System.NullReferenceException: (null)",
              RaisedBy([&] { MonoBehaviour_StopCoroutine_Auto(transform, nullptr); }));
}

TEST_F(ObjectNatives, DontDestroyOnLoadGoesToThePlayersServiceForBoundObjectsOnly)
{
    // Static storage lets the lambda below use the list without a capture. It also outlives the
    // test body, so it is cleared first in case the test runs again in the same process.
    static std::vector<int> kept;
    kept.clear();
    ScriptingPlayerServices services{};
    services.dontDestroyOnLoad = [](Object& object) { kept.push_back(object.GetInstanceID()); };
    SetScriptingPlayerServices(&services);
    GameObject& gameObject = NewGameObject("Kept");
    Object_DontDestroyOnLoad(WrapperOf(gameObject));
    Object_DontDestroyOnLoad(nullptr);
    Object_DontDestroyOnLoad(DestroyedWrapper());
    // The services struct is a local, so its pointer is withdrawn before it goes out of scope.
    // This also sets up the last part, where a call without a service logs a message.
    SetScriptingPlayerServices(nullptr);
    EXPECT_EQ(std::vector<int>{gameObject.GetInstanceID()}, kept);

    ConsoleCapture console;
    Object_DontDestroyOnLoad(WrapperOf(gameObject));
    EXPECT_NE(std::string::npos, console.Text().find("The player provides no DontDestroyOnLoad service to scripts."));
}

TEST_F(ObjectNatives, ResourcesLoadLowersThePathAndTriesTheNextEntryOfThePath)
{
    ResourceManager& resources = Provide<ResourceManager>(kResourceManagerSlot, kClassResourceManager);
    GameObject& plain = NewGameObject("Plain");
    GameObject& scripted = NewGameObject("Scripted");
    zm::ClassRecord* klass = TestDiver::StaticClass();
    if (FindScriptForClass(reinterpret_cast<ScriptingClassPtr>(klass)) == nullptr)
        Adopt(*CreateMonoScriptForClass(klass));
    EngineString error;
    Component* script = AddComponent(scripted, kClassMonoBehaviour, reinterpret_cast<ScriptingClassPtr>(klass), &error);
    ASSERT_NE(nullptr, script) << error.c_str();
    // Both entries share one path and differ in what they can supply. A request for Behaviour
    // passes over the plain object, which has none, and returns the script component of the
    // second; a request for Object is satisfied by the first. Keys are stored in lower case, since
    // the native lowers the requested path before the lookup.
    resources.GetContainer().insert({"reef/kelp", PPtr<Object>(&plain)});
    resources.GetContainer().insert({"reef/kelp", PPtr<Object>(&scripted)});

    auto typeOf = [](zm::ClassRecord* k) { return reinterpret_cast<System::Object*>(GetScriptingTypeObject(k)); };
    EXPECT_EQ(WrapperOf(*script), Resources_Load(CreateScriptingString("Reef/Kelp"),
                                                 typeOf(GetScriptingManager().GetClassForClassID(kClassBehaviour))));
    EXPECT_EQ(WrapperOf(plain), Resources_Load(CreateScriptingString("REEF/KELP"),
                                               typeOf(GetScriptingManager().GetClassForClassID(kClassObject))));
    EXPECT_EQ(nullptr, Resources_Load(CreateScriptingString("reef/coral"),
                                      typeOf(GetScriptingManager().GetClassForClassID(kClassObject))));
    EXPECT_EQ("System.NullReferenceException: (null)",
              RaisedBy([&] { Resources_Load(CreateScriptingString("reef/kelp"), nullptr); }));
    // The entries point to this test's game objects, so they are removed before the test ends.
    resources.GetContainer().clear();
}

TEST_F(ObjectNatives, ManagedMembersReachTheirNativesThroughTheirSlots)
{
    zm::ClassRecord* klass = ZentuEngine::GameObject::StaticClass();
    System::Object* managed = CreateScriptingObject(klass);
    ScriptingMethodRef constructor = FindScriptingMethod(klass, ".ctor", 1);
    ASSERT_TRUE(constructor);
    void* arguments[] = {CreateScriptingString("Manta")};
    // An exception from the managed constructor comes back through this pointer, so it has to be
    // checked before the object is used.
    System::Exception* exception = nullptr;
    InvokeScriptingMethod(constructor, managed, arguments, &exception);
    ASSERT_EQ(nullptr, exception);
    auto* native = static_cast<GameObject*>(GetNativeObjectFromWrapper(managed));
    ASSERT_NE(nullptr, native);
    Adopt(*native);

    auto* gameObject = static_cast<ZentuEngine::GameObject*>(managed);
    EXPECT_EQ("Manta", Text(gameObject->get_name()));
    ZentuEngine::Transform* transform = gameObject->get_transform();
    ASSERT_NE(nullptr, transform);
    EXPECT_EQ(ZentuEngine::Transform::StaticClass(), transform->GetClass());
    transform->set_position(ZentuEngine::Vector3{1.0f, 2.0f, 3.0f});
    // The position is set through the managed class and read from the engine object, so the value
    // must have crossed the binding and not just been kept on the managed side.
    EXPECT_EQ(Vector3f(1.0f, 2.0f, 3.0f), native->GetTransform().GetPosition());
    EXPECT_EQ(3.0f, transform->get_position().z);
    EXPECT_EQ(transform, gameObject->GetComponent<ZentuEngine::Transform>());
    EXPECT_EQ(transform, gameObject->GetComponent(GetScriptingTypeObject(ZentuEngine::Transform::StaticClass())));
    EXPECT_EQ(gameObject, transform->get_gameObject());

    // The slot stays bound: a later call on a destroyed object fails in the receiver rule, not in a lookup.
    DestroyObjectImmediate(native);
    EXPECT_EQ(kEmptyNullReference, RaisedBy([&] { transform->get_position(); }));
    EXPECT_EQ("null", Text(transform->ToString()));
}

TEST_F(ObjectNatives, RectTransformSettersSkipValuesWithinTheirTolerance)
{
    GameObject& panel = CreateGameObjectWithHideFlags("Panel", true, 0, "RectTransform", nullptr);
    Adopt(panel);
    // The transform is a RectTransform only because the object was created with that component
    // name; the cast confirms it before the wrapper goes to natives that expect one.
    auto* rect = dynamic_cast<RectTransform*>(&panel.GetTransform());
    ASSERT_NE(nullptr, rect);
    System::Object* wrapper = WrapperOf(*rect);
    const Vector2f start(100.0f, 0.25f);
    RectTransform_INTERNAL_set_sizeDelta(wrapper, &start);
    Vector2f read;
    RectTransform_INTERNAL_get_sizeDelta(wrapper, &read);
    EXPECT_EQ(100.0f, read.x);
    // 100 is within 1e-6 of its magnitude plus 8e-5: unchanged; a step of 1e-3 is stored.
    const Vector2f close(100.00007f, 0.25f);
    // The step of about 7e-5 is some nine times the spacing of floats near 100, so the value
    // passed in really differs from the stored one. Reading back exactly 100 therefore shows that
    // the setter skipped it, not that rounding hid it.
    RectTransform_INTERNAL_set_sizeDelta(wrapper, &close);
    RectTransform_INTERNAL_get_sizeDelta(wrapper, &read);
    EXPECT_EQ(100.0f, read.x);
    const Vector2f apart(100.001f, 0.25f);
    RectTransform_INTERNAL_set_sizeDelta(wrapper, &apart);
    RectTransform_INTERNAL_get_sizeDelta(wrapper, &read);
    EXPECT_EQ(100.001f, read.x);
    const Vector2f pivot(0.0f, 1.0f);
    RectTransform_INTERNAL_set_pivot(wrapper, &pivot);
    RectTransform_INTERNAL_get_pivot(wrapper, &read);
    EXPECT_EQ(1.0f, read.y);
    Rectf area;
    RectTransform_INTERNAL_get_rect(wrapper, &area);
    // The width is the last stored size delta, 100.001. Moving the pivot to (0, 1) in between
    // hasn't changed it.
    EXPECT_EQ(100.001f, area.width);
}

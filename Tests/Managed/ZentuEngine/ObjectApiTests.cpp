// The Object, Component and GameObject API as scripts call it: identity of engine objects on their two
// wrapper fields, the checks before internal calls, the typed queries and the component walks.
#include <gtest/gtest.h>

#include "Managed/ZentuEngine/Component.h"
#include "Managed/ZentuEngine/GameObject.h"
#include "Managed/ZentuEngine/Transform.h"
#include "Platform/ManagedRuntime/Boxing.h"
#include "Platform/ManagedRuntime/Invoke.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Objects/ScriptComponentHooks.h"
#include "Runtime/Objects/TagManager.h"
#include "Tests/Runtime/Mono/InternalCallTestSupport.h"
#include "Tests/Runtime/Mono/MonoTestScripts.h"
#include "Tests/Support/ConsoleCapture.h"

using ZentuEngine::CheckedCast;

namespace
{
class ObjectApi : public InternalCallTest
{
protected:
    void SetUp() override
    {
        Provide<TagManager>(kTagManagerSlot, kClassTagManager);
        // The scripts of the test classes, made here so that they go with the fixture's objects rather
        // than when AddComponent first needs them.
        for (zm::ClassRecord* klass : {TestDiver::StaticClass(), TestDeepDiver::StaticClass()})
            if (FindScriptForClass(reinterpret_cast<ScriptingClassPtr>(klass)) == nullptr)
                Adopt(*CreateMonoScriptForClass(klass));
    }

    // The static_cast checks nothing at run time, so this relies on the wrapper of a native
    // GameObject being a managed GameObject.
    ZentuEngine::GameObject* Managed(GameObject& gameObject)
    {
        return static_cast<ZentuEngine::GameObject*>(WrapperOf(gameObject));
    }
    ZentuEngine::GameObject* NewManaged(const char* name, GameObject* parent = nullptr, bool active = true)
    {
        return Managed(NewGameObject(name, parent, active));
    }
    ZentuEngine::GameObject* Destroyed(const char* name)
    {
        GameObject& gameObject = NewGameObject(name);
        // The wrapper has to be fetched before the destruction, since the native object may not be
        // touched afterwards. The wrapper outlives it: its cached pointer becomes null while its
        // instance ID stays, which is the state the tests call destroyed.
        ZentuEngine::GameObject* wrapper = Managed(gameObject);
        DestroyObjectImmediate(&gameObject);
        return wrapper;
    }
    // A second wrapper object carrying the given one's fields: what two wrappers of one engine object
    // look like to the identity rules.
    static ZentuEngine::GameObject* Twin(ZentuEngine::Object* of)
    {
        // Allocated without running a constructor, because a GameObject constructor would create
        // an engine object of its own. Copying the two fields is all that identity needs, and it
        // works for live and destroyed objects alike.
        auto* twin = zm::New<ZentuEngine::GameObject>();
        twin->m_InstanceID = of->m_InstanceID;
        twin->m_CachedPtr = of->m_CachedPtr;
        return twin;
    }
    static TestDiver* AddDiver(ZentuEngine::GameObject* gameObject) { return gameObject->AddComponent<TestDiver>(); }
    // Gives a placeholder for null, so that a failed lookup shows up as a text mismatch and not as
    // an exception inside the comparison.
    static std::string Name(ZentuEngine::Object* object) { return object ? Text(object->get_name()) : "<none>"; }
};

// Keeps an exception whose message is null apart from one whose message is an empty string. The
// tests depend on that difference: null targets give the first, destroyed objects the second.
const char kNoMessage[] = "<no message>";

// The message of the NullReferenceException the call raised: kNoMessage when it has none at all.
std::string NullReferenceMessage(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const zm::ManagedException& raised)
    {
        System::Exception* exception = raised.Exception();
        // A non-fatal check: an exception of another class fails the test, but its message is
        // still returned, so the caller's comparison reports as well.
        EXPECT_STREQ("NullReferenceException", exception->GetClass()->name);
        return exception->_message ? Text(exception->_message) : kNoMessage;
    }
    // Reached only when the call returned normally. The text differs from both kinds of message,
    // so a missing exception cannot pass for an empty one.
    return "<nothing raised>";
}
} // namespace

TEST_F(ObjectApi, EqualityTruthTestAndHashFollowTheTwoWrapperFields)
{
    ZentuEngine::GameObject* live = NewManaged("Live");
    ZentuEngine::GameObject* other = NewManaged("Other");
    ZentuEngine::GameObject* gone = Destroyed("Gone");
    ZentuEngine::GameObject* goneTwin = Twin(gone);
    using ZentuEngine::Object;
    struct Case
    {
        const char* what;
        Object* a;
        Object* b;
        bool equal;
    };
    // Null is paired with a destroyed and with a live object in both orders, as either side may be
    // the one that has to be tested for being alive. The twins are distinct managed objects, so
    // those rows pass only if the fields are compared and not the wrapper pointers.
    const Case cases[] = {
        {"null and null", nullptr, nullptr, true},
        {"null and live", nullptr, live, false},
        {"live and null", live, nullptr, false},
        {"null and destroyed", nullptr, gone, true},
        {"destroyed and null", gone, nullptr, true},
        {"two wrappers of one destroyed object", gone, goneTwin, true},
        {"two wrappers of one live object", live, Twin(live), true},
        {"destroyed and live", gone, live, false},
        {"two live objects", live, other, false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.equal, Object::CompareObjects(c.a, c.b)) << c.what;
        EXPECT_EQ(c.equal, Object::Equal(c.a, c.b)) << c.what;
        EXPECT_EQ(!c.equal, Object::NotEqual(c.a, c.b)) << c.what;
        // The truth test agrees with comparing unequal to null.
        EXPECT_EQ(Object::IsAlive(c.a), Object::NotEqual(c.a, nullptr)) << c.what;
    }
    EXPECT_FALSE(Object::IsAlive(gone));
    EXPECT_TRUE(Object::IsAlive(live));
    EXPECT_NE(0, gone->GetInstanceID()) << "a destroyed object keeps its instance ID";
    // The hash is the instance ID itself. As the ID survives destruction, an object used as a key
    // keeps its hash when the engine object goes away.
    EXPECT_EQ(gone->GetInstanceID(), gone->GetHashCode());
    EXPECT_EQ(nullptr, gone->GetCachedPtr());
    EXPECT_NE(nullptr, live->GetCachedPtr());
    EXPECT_FALSE(Object::IsNativeObjectAlive(gone));
    // Unlike IsAlive, which answers false for null, this call needs an object and raises when it
    // gets none.
    EXPECT_EQ(kNoMessage, NullReferenceMessage([] { Object::IsNativeObjectAlive(nullptr); }));
}

TEST_F(ObjectApi, EqualsTakesAnythingButAnEngineObjectAsNull)
{
    ZentuEngine::GameObject* live = NewManaged("Live");
    ZentuEngine::GameObject* gone = Destroyed("Gone");
    // The string carries the live object's name and the boxed integer its instance ID, so an
    // Equals that matched on either value would be caught.
    System::Object* strangers[] = {nullptr, zm::NewString("Live"), zm::Box<int32_t>(live->GetInstanceID())};
    for (System::Object* stranger : strangers)
    {
        // Follows from two rules: a stranger counts as null, and a destroyed object equals null.
        // The live object fails the second, so it differs from each stranger.
        EXPECT_TRUE(gone->Equals(stranger));
        EXPECT_FALSE(live->Equals(stranger));
    }
    EXPECT_TRUE(live->Equals(Twin(live)));
    EXPECT_FALSE(gone->Equals(live));
}

TEST_F(ObjectApi, InstanceCallsOnNullRaiseWithoutMessageAndOnDestroyedObjectsWithAnEmptyOne)
{
    ZentuEngine::GameObject* gone = Destroyed("Gone");
    const zm::MethodRecord* getName = zm::FindMethod(ZentuEngine::Object::StaticClass(), "get_name", 0);
    ASSERT_NE(nullptr, getName);
    auto invoke = [&](void* target)
    {
        System::Exception* exception = nullptr;
        // Invoke hands a managed exception back through its last argument and does not throw it.
        // It is raised again below so that NullReferenceMessage can catch it like one from a
        // direct call.
        zm::Invoke(getName, target, nullptr, &exception);
        if (exception)
            zm::Raise(exception);
    };
    EXPECT_EQ(kNoMessage, NullReferenceMessage([&] { invoke(nullptr); }));
    EXPECT_EQ(kNoMessage, NullReferenceMessage([&] { zm::NotNull(static_cast<ZentuEngine::Object*>(nullptr)); }));
    EXPECT_EQ("", NullReferenceMessage([&] { invoke(gone); }));
    EXPECT_EQ("", NullReferenceMessage([&] { gone->get_transform(); }));
    // Reading the ID needs no engine object, so it does not raise here, whereas get_name and
    // get_transform do.
    EXPECT_NE(0, gone->GetInstanceID());
}

// Invoked by name as the script code calls it, with the enum's boxed value: the game object and its
// components take the six low bits.
TEST_F(ObjectApi, HideFlagsCrossAsTheirEnumAndReachEveryComponent)
{
    GameObject& gameObject = NewGameObject("Hidden");
    const zm::MethodRecord* setter = zm::FindMethod(ZentuEngine::Object::StaticClass(), "set_hideFlags", 1);
    ASSERT_NE(nullptr, setter);
    EXPECT_STREQ("HideFlags", setter->parameterTypes[0]->klass->name);
    // 61 | 64 is 125. Bit 64 lies just above the six low bits, so the engine has to drop it: 125 &
    // 63 gives the 61 expected below.
    ZentuEngine::HideFlags flags = static_cast<ZentuEngine::HideFlags>(61 | 64);
    // Invoke takes one pointer per parameter, and for a value type that pointer is the address of
    // the value, hence &flags and not the flags themselves.
    void* arguments[] = {&flags};
    System::Exception* exception = nullptr;
    zm::Invoke(setter, WrapperOf(gameObject), arguments, &exception);
    ASSERT_EQ(nullptr, exception);
    EXPECT_EQ(61, gameObject.GetHideFlags());
    // The flags were set on the game object only. Finding them on its Transform shows that the
    // setter passes them on to components.
    EXPECT_EQ(61, gameObject.GetTransform().GetHideFlags());
}

TEST_F(ObjectApi, ToStringNamesTheObjectAndItsTypeOrSaysNull)
{
    ZentuEngine::GameObject* gameObject = NewManaged("Reef");
    TestDiver* diver = AddDiver(gameObject);
    EXPECT_EQ("Reef (ZentuEngine.GameObject)", Text(gameObject->ToString()));
    // A component has no name of its own and shows that of its game object, followed by its own
    // full class name. TestDiver has no namespace, so no dot precedes it below.
    EXPECT_EQ("Reef (ZentuEngine.Transform)", Text(gameObject->get_transform()->ToString()));
    EXPECT_EQ("Reef (TestDiver)", Text(diver->ToString()));
    EXPECT_EQ("null", Text(Destroyed("Gone")->ToString()));
}

TEST_F(ObjectApi, InstantiateChecksItsSourceAndNamesEveryCloneAfterIt)
{
    ZentuEngine::GameObject* source = NewManaged("Grouper");
    AddDiver(source);
    System::Type* gameObjectType = ZentuEngine::TypeOf<ZentuEngine::GameObject>();
    // Counted before the failing calls and compared after them, to show that the null check comes
    // before anything is created.
    int32_t before = ZentuEngine::Object::FindObjectsOfType(gameObjectType)->Length();
    EXPECT_EQ("System.ArgumentException: Instantiate needs an object to clone, and null was given.",
              RaisedBy([] { ZentuEngine::Object::Instantiate(static_cast<ZentuEngine::Object*>(nullptr)); }));
    EXPECT_EQ(
        "System.ArgumentException: Instantiate needs an object to clone, and null was given.",
        RaisedBy(
            [] {
                // The overload with a position and rotation is a separate entry point and must
                // make the same check itself.
                ZentuEngine::Object::Instantiate(nullptr, ZentuEngine::Vector3{}, ZentuEngine::Quaternion{0, 0, 0, 1});
            }));
    EXPECT_EQ(before, ZentuEngine::Object::FindObjectsOfType(gameObjectType)->Length()) << "nothing was cloned";

    ZentuEngine::GameObject* first = ZentuEngine::Object::Instantiate(source);
    ZentuEngine::GameObject* second = ZentuEngine::Object::Instantiate(source);
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    // The engine made the clones, not the fixture's NewGameObject, so they have to be adopted to
    // go with the fixture's other objects. The asserts come first because the cached pointer is
    // read here.
    Adopt(*static_cast<::Object*>(first->GetCachedPtr()));
    Adopt(*static_cast<::Object*>(second->GetCachedPtr()));
    EXPECT_EQ("Grouper(Clone)", Name(first));
    // Both clones come from the same source, so each gets the suffix once and no number is added
    // to tell them apart.
    EXPECT_EQ("Grouper(Clone)", Name(second));
    EXPECT_TRUE(ZentuEngine::Object::NotEqual(first, second));
    EXPECT_NE(nullptr, first->GetComponent<TestDiver>()) << "the clone has its source's components";

    // A component clones its whole game object and comes back as the component's type.
    TestDiver* diver = source->GetComponent<TestDiver>();
    TestDiver* clonedDiver = ZentuEngine::Object::Instantiate(diver);
    ASSERT_NE(nullptr, clonedDiver);
    // The game object is adopted and not the cloned component, since the whole object was cloned
    // and the component belongs to it.
    Adopt(*static_cast<::Object*>(clonedDiver->get_gameObject()->GetCachedPtr()));
    EXPECT_EQ("Grouper(Clone)", Name(clonedDiver->get_gameObject()));

    ZentuEngine::Object* placed =
        ZentuEngine::Object::Instantiate(source, ZentuEngine::Vector3{1, 2, 3}, ZentuEngine::Quaternion{0, 0, 0, 1});
    // This overload returns the base Object type, so the result is cast back with a check before
    // GameObject members are used.
    auto* placedObject = CheckedCast<ZentuEngine::GameObject>(placed);
    Adopt(*static_cast<::Object*>(placedObject->GetCachedPtr()));
    // The three coordinates differ, so a swapped component would show: y must be 2, not 1 or 3.
    EXPECT_EQ(2.0f, placedObject->get_transform()->get_position().y);
}

TEST_F(ObjectApi, CheckedCastsRaiseInvalidCastExceptionWithBothClassNames)
{
    ZentuEngine::GameObject* gameObject = NewManaged("Kelp");
    EXPECT_EQ("System.InvalidCastException: Unable to cast object of type 'ZentuEngine.GameObject' to type "
              "'ZentuEngine.Transform'.",
              RaisedBy([&] { CheckedCast<ZentuEngine::Transform>(gameObject); }));
    // Null passes a cast to any class, as in managed code, so a caller must still test the result
    // before using it.
    EXPECT_EQ(nullptr, CheckedCast<ZentuEngine::Transform>(nullptr));
    EXPECT_EQ(gameObject, CheckedCast<ZentuEngine::Object>(gameObject));
}

TEST_F(ObjectApi, FindObjectOfTypeGivesTheFirstInEngineOrderOrNull)
{
    // Asked before any instance exists: finding nothing gives null and raises nothing.
    EXPECT_EQ(nullptr, ZentuEngine::Object::FindObjectOfType<TestDeepDiver>());
    ZentuEngine::GameObject* a = NewManaged("A");
    ZentuEngine::GameObject* b = NewManaged("B");
    a->AddComponent<TestDeepDiver>();
    b->AddComponent<TestDeepDiver>();
    zm::Array<ZentuEngine::Object*>* all = ZentuEngine::Object::FindObjectsOfType(ZentuEngine::TypeOf<TestDeepDiver>());
    ASSERT_EQ(2, all->Length());
    // The test does not assume whether A's or B's component comes first, only that the single
    // query agrees with the first element of the array query.
    EXPECT_EQ(all->Data()[0], ZentuEngine::Object::FindObjectOfType<TestDeepDiver>());
    zm::Array<TestDeepDiver*>* typed = ZentuEngine::Object::FindObjectsOfType<TestDeepDiver>();
    ASSERT_EQ(2, typed->Length());
    // The typed query returns its elements in the same order as the untyped one, so an index means
    // the same object in both.
    EXPECT_EQ(all->Data()[1], typed->Data()[1]);
}

TEST_F(ObjectApi, TypedGetComponentFindsOwnComponentsOfInactiveObjectsAndRaisesOnDestroyedOnes)
{
    // Created inactive. Adding a component and querying the object itself both ignore the active
    // state, unlike the walks over children and parents tested below.
    ZentuEngine::GameObject* gameObject = NewManaged("Sleeper", nullptr, false);
    TestDiver* diver = AddDiver(gameObject);
    ASSERT_NE(nullptr, diver);
    EXPECT_EQ(diver, gameObject->GetComponent<TestDiver>());
    // Asking through any component searches the game object it sits on, so the Transform finds the
    // diver and the diver finds the Transform.
    EXPECT_EQ(diver, gameObject->get_transform()->GetComponent<TestDiver>());
    EXPECT_EQ(gameObject->get_transform(), diver->GetComponent<ZentuEngine::Transform>());
    EXPECT_EQ(nullptr, gameObject->GetComponent<TestDeepDiver>());
    EXPECT_EQ(diver, gameObject->GetComponent(ZentuEngine::TypeOf<TestDiver>()));
    EXPECT_EQ(diver, gameObject->get_transform()->GetComponent(ZentuEngine::TypeOf<TestDiver>()));
    ZentuEngine::GameObject* gone = Destroyed("Gone");
    // A destroyed object raises with an empty message and does not return null, so null keeps the
    // single meaning that there is no such component.
    EXPECT_EQ("", NullReferenceMessage([&] { gone->GetComponent<ZentuEngine::Transform>(); }));
}

TEST_F(ObjectApi, GetComponentInChildrenWalksDepthFirstAndSkipsWhatIsInactive)
{
    // root ── sleeping (inactive): diver ── hidden: diver
    //      ├─ plain ── deep: diver
    //      └─ late: diver
    GameObject& root = NewGameObject("Root");
    // Made the first child on purpose: a walk that did not skip inactive objects would meet its
    // diver, or the one on Hidden below it, before any other.
    GameObject& sleeping = NewGameObject("Sleeping", &root, false);
    GameObject& plain = NewGameObject("Plain", &root);
    GameObject& late = NewGameObject("Late", &root);
    TestDiver* hidden = AddDiver(NewManaged("Hidden", &sleeping));
    TestDiver* deep = AddDiver(NewManaged("Deep", &plain));
    AddDiver(Managed(late));
    TestDiver* asleep = AddDiver(Managed(sleeping));
    ASSERT_NE(nullptr, hidden);

    // Plain has no diver, so the walk goes down to Deep before it turns to Late. A breadth-first
    // walk would have reached Late first, as it sits one level higher.
    EXPECT_EQ(deep, Managed(root)->GetComponentInChildren<TestDiver>());
    EXPECT_EQ(deep, Managed(root)->get_transform()->GetComponentInChildren<TestDiver>());
    // The starting object gets no exception from the active check. Hidden is active itself, but
    // its inactive parent makes it inactive in the hierarchy.
    EXPECT_EQ(nullptr, Managed(sleeping)->GetComponentInChildren<TestDiver>())
        << "below an inactive object everything is inactive in the hierarchy";
    EXPECT_EQ(asleep, Managed(sleeping)->GetComponent<TestDiver>()) << "the plain query still finds it";
    EXPECT_EQ(nullptr, Managed(root)->GetComponentInChildren<TestDeepDiver>());
}

TEST_F(ObjectApi, GetComponentInParentSkipsInactiveObjectsUpToTheActiveOnes)
{
    // top: diver ── middle (inactive): diver ── bottom: diver
    GameObject& top = NewGameObject("Top");
    // Switching Middle off also makes Bottom inactive in the hierarchy. Both carry divers, so the
    // result shows that they are passed over and that the walk goes on upwards instead of stopping
    // at them.
    GameObject& middle = NewGameObject("Middle", &top, false);
    GameObject& bottom = NewGameObject("Bottom", &middle);
    TestDiver* topDiver = AddDiver(Managed(top));
    AddDiver(Managed(middle));
    AddDiver(Managed(bottom));

    EXPECT_EQ(topDiver, Managed(bottom)->GetComponentInParent<TestDiver>());
    EXPECT_EQ(topDiver, Managed(bottom)->get_transform()->GetComponentInParent<TestDiver>());
    // The starting object counts as the first step of the walk, so an active object with the
    // component finds its own.
    EXPECT_EQ(topDiver, Managed(top)->GetComponentInParent<TestDiver>());
    EXPECT_EQ(nullptr, Managed(bottom)->GetComponentInParent<TestDeepDiver>());
}

TEST_F(ObjectApi, ListFillsReuseOrReplaceTheStorageAndNullTheTail)
{
    using ComponentList = System::Collections::Generic::List<ZentuEngine::Component*>;
    ZentuEngine::GameObject* gameObject = NewManaged("Holder");
    TestDiver* diver = AddDiver(gameObject);
    ZentuEngine::Transform* transform = gameObject->get_transform();

    auto* roomy = zm::New<ComponentList>();
    // Five entries are filled in so that the result of two leaves three old ones behind. Without
    // them the clearing of the tail could not be seen.
    roomy->ctor(5);
    for (int i = 0; i < 5; ++i)
        roomy->Add(transform);
    zm::Array<ZentuEngine::Component*>* storage = roomy->_items;
    // The version has to rise although the storage stays the same, because enumerators of a List
    // use it to notice that the list changed under them.
    int32_t version = roomy->_version;
    gameObject->GetComponents<ZentuEngine::Component>(roomy);
    EXPECT_EQ(2, roomy->get_Count());
    EXPECT_EQ(storage, roomy->_items) << "large enough: reused";
    EXPECT_GT(roomy->_version, version);
    // The Transform exists from the start, so it precedes the components added later.
    EXPECT_EQ(transform, storage->Data()[0]);
    EXPECT_EQ(diver, storage->Data()[1]);
    // Slots 2 to 4 lie beyond the new count but still belong to the array. Left as they were, they
    // would keep references to objects the list no longer holds.
    for (int i = 2; i < 5; ++i)
        EXPECT_EQ(nullptr, storage->Data()[i]) << i;

    auto* tight = zm::New<ComponentList>();
    tight->ctor();
    diver->GetComponents<ZentuEngine::Component>(tight);
    EXPECT_EQ(2, tight->get_Count());
    // Two elements need a length of two. The fill sets the array itself and does not go through
    // Add, which would leave spare capacity.
    EXPECT_EQ(2, tight->_items->Length()) << "replaced by an array of exactly the needed length";

    auto* divers = zm::New<System::Collections::Generic::List<TestDiver*>>();
    divers->ctor();
    // This object has nothing but its Transform, so the fill must accept an empty result. The same
    // list is filled again below, which shows that the empty fill left it usable.
    Managed(NewGameObject("Parent"))->GetComponentsInChildren<TestDiver>(true, divers);
    EXPECT_EQ(0, divers->get_Count());
    gameObject->GetComponentsInChildren<TestDiver>(false, divers);
    ASSERT_EQ(1, divers->get_Count());
    EXPECT_EQ(diver, divers->get_Item(0));
    zm::Array<TestDiver*>* array = gameObject->GetComponentsInChildren<TestDiver>(false);
    ASSERT_EQ(1, array->Length());
    // The array is created with the requested element class and not as an array of Component, so
    // managed code can treat it as a TestDiver array.
    EXPECT_EQ(TestDiver::StaticClass(), array->AsArray()->GetClass()->elementClass);

    EXPECT_EQ("System.ArgumentException: Type cannot be null.",
              RaisedBy([&] { gameObject->GetComponentsInternal(nullptr, false, false, true, false, nullptr); }));
}

TEST_F(ObjectApi, GameObjectConstructorsCreateAddComponentsInOrderAndRaiseAfterCreatingOnANullArray)
{
    // New only allocates the wrapper. The engine object is created by ctor, so there is no cached
    // pointer to adopt before that call.
    auto* plain = zm::New<ZentuEngine::GameObject>();
    plain->ctor();
    Adopt(*static_cast<::Object*>(plain->GetCachedPtr()));
    EXPECT_EQ("New Game Object", Name(plain));
    // A game object gives itself, so code can ask for the game object without knowing whether it
    // holds one or a component.
    EXPECT_EQ(plain, plain->get_gameObject());

    auto* types = zm::Array<System::Type*>::New(2);
    types->Data()[0] = ZentuEngine::TypeOf<TestDiver>();
    types->Data()[1] = ZentuEngine::TypeOf<TestDeepDiver>();
    auto* crew = zm::New<ZentuEngine::GameObject>();
    crew->ctor(zm::NewString("Crew"), types);
    Adopt(*static_cast<::Object*>(crew->GetCachedPtr()));
    auto* components = zm::New<System::Collections::Generic::List<ZentuEngine::Component*>>();
    components->ctor();
    crew->GetComponents<ZentuEngine::Component>(components);
    // The Transform that each game object has takes index 0, so the two requested types follow at
    // 1 and 2 in the order of the array.
    ASSERT_EQ(3, components->get_Count());
    EXPECT_EQ(TestDiver::StaticClass(), components->get_Item(1)->GetClass());
    EXPECT_EQ(TestDeepDiver::StaticClass(), components->get_Item(2)->GetClass());

    auto* orphan = zm::New<ZentuEngine::GameObject>();
    // The constructor makes and names the engine object first and reads the array afterwards. The
    // null array therefore raises, but leaves a complete game object behind.
    EXPECT_EQ(kNoMessage, NullReferenceMessage([&] { orphan->ctor(zm::NewString("Orphan"), nullptr); }));
    ASSERT_TRUE(ZentuEngine::Object::IsAlive(orphan)) << "the game object exists before the array is read";
    // Needed although the constructor raised: the object exists in the engine and would otherwise
    // not go with the fixture's objects. The assert above guards the cached pointer read here.
    Adopt(*static_cast<::Object*>(orphan->GetCachedPtr()));
    EXPECT_EQ(orphan, ZentuEngine::GameObject::Find(zm::NewString("Orphan")));
    auto* left = zm::New<System::Collections::Generic::List<ZentuEngine::Component*>>();
    left->ctor();
    orphan->GetComponents<ZentuEngine::Component>(left);
    EXPECT_EQ(1, left->get_Count()) << "its Transform only";
}

TEST_F(ObjectApi, AddComponentOfTheWrongKindGivesNull)
{
    ZentuEngine::GameObject* gameObject = NewManaged("Host");
    // A class that is no component gives null without raising, and nothing is left on the object
    // for the query below to find.
    EXPECT_EQ(nullptr, gameObject->AddComponent<TestStatics>());
    EXPECT_EQ(nullptr, gameObject->GetComponent<TestStatics>());
}

TEST_F(ObjectApi, MessagesNobodyHandlesReportNothingWhateverTheOptions)
{
    ZentuEngine::GameObject* gameObject = NewManaged("Quiet");
    TestDiver* diver = AddDiver(gameObject);
    // Capturing starts after the setup, so only output from the sends below can make the text
    // non-empty.
    ConsoleCapture console;
    for (auto options :
         {ZentuEngine::SendMessageOptions::RequireReceiver, ZentuEngine::SendMessageOptions::DontRequireReceiver})
    {
        EXPECT_EQ("", RaisedBy([&] { gameObject->SendMessage(zm::NewString("Nobody"), options); }));
        // The overload with an argument is called with null for it. An empty string from RaisedBy
        // means that nothing was raised.
        EXPECT_EQ("", RaisedBy([&] { diver->SendMessage(zm::NewString("Nobody"), nullptr, options); }));
        EXPECT_EQ("", RaisedBy([&] { diver->SendMessageUpwards(zm::NewString("Nobody"), options); }));
    }
    EXPECT_EQ("", console.Text());
    // A boxed integer arrives as the method's int parameter. The second send uses 42, so the value
    // left over from this one could not satisfy its check.
    diver->SendMessage(zm::NewString("TakeInt"), zm::Box<int32_t>(41),
                       ZentuEngine::SendMessageOptions::RequireReceiver);
    EXPECT_EQ(41, diver->lastInt);
    gameObject->SendMessage(zm::NewString("TakeInt"), zm::Box<int32_t>(42));
    EXPECT_EQ(42, diver->lastInt);
}

TEST_F(ObjectApi, ComponentTagGoesThroughItsGameObject)
{
    ZentuEngine::GameObject* gameObject = NewManaged("Tagged");
    TestDiver* diver = AddDiver(gameObject);
    EXPECT_EQ("Untagged", Text(diver->get_tag()));
    // The Transform's tag is compared with the game object's own, so any component gives the same
    // answer.
    EXPECT_EQ(Text(gameObject->get_tag()), Text(diver->get_transform()->get_tag()));
}

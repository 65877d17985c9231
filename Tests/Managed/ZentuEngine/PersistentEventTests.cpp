// Persistent events: saved listeners bound by name run before runtime ones, the snapshot changes only
// between invocations, stored arguments reach their methods, and what cannot be bound is skipped.
#include <gtest/gtest.h>

#include <string>

#include "Managed/ZentuEngine/ZentuEvent.h"
#include "Platform/ManagedRuntime/Image.h"
#include "Platform/ManagedRuntime/StackTrace.h"
#include "Tests/Runtime/Mono/InternalCallTestSupport.h"

// The second name is the assembly part of stored type names such as "Shore.Socket,
// PersistentEventTests" below. If one changes, the others must follow, or the lookups take the
// fallback type.
ZM_DEFINE_IMAGE(PersistentEventTestImage, "PersistentEventTests");

namespace
{
using namespace ZentuEngine::Events;

// The shared log of listener calls in the order they ran. The fixture empties it before each test,
// and tests that invoke more than once clear it between invocations.
std::string g_Heard;

void Hear(const std::string& what)
{
    // Separates entries with one space and puts none in front, so the expected strings can be
    // written out exactly.
    g_Heard += g_Heard.empty() ? what : " " + what;
}

// Engine objects of the tests: alive while their cached pointer is set.
class Socket : public ZentuEngine::Object
{
    ZM_CLASS(Socket, ZentuEngine::Object)
};

class BaseLamp : public ZentuEngine::Object
{
    ZM_CLASS(BaseLamp, ZentuEngine::Object)
public:
    System::String* label;

private:
    // Private and in the base class, so a search limited to public methods or to Lamp's own would
    // miss it.
    void Flicker() { Hear(Text(label) + ".Flicker"); }
};

class Lamp : public BaseLamp
{
    ZM_CLASS(Lamp, BaseLamp)
public:
    ZentuEventOf<int32_t>* relay; // invoked again by Echo, subscribed to by Recruit

    void Switch() { Hear(Text(label) + ".Switch"); }
    void Level(int32_t value) { Hear(Text(label) + ".Level(" + std::to_string(value) + ")"); }
    // Logged as an integer after multiplying by ten, which avoids formatting a float: 2.5 becomes
    // 25.
    void Dim(float value) { Hear(Text(label) + ".Dim(" + std::to_string(static_cast<int>(value * 10)) + ")"); }
    void Caption(System::String* value) { Hear(Text(label) + ".Caption(" + Text(value) + ")"); }
    void Blink(bool value) { Hear(Text(label) + ".Blink(" + (value ? "on" : "off") + ")"); }
    void Plug(Socket* value) { Hear(Text(label) + ".Plug(" + (value ? "socket" : "null") + ")"); }
    void Hold(ZentuEngine::Object* value) { Hear(Text(label) + ".Hold(" + (value ? "object" : "null") + ")"); }
    void Boxed(System::Object* value) { Hear(Text(label) + ".Boxed(" + (value ? "object" : "null") + ")"); }
    void Named(System::String* value) { Hear(Text(label) + ".Named(" + Text(value) + ")"); }
    void Fail(int32_t)
    {
        ZM_FRAME();
        Hear(Text(label) + ".Fail");
        zm::RaiseException("System", "InvalidOperationException", "lamp burnt out");
    }
    void Echo(int32_t value)
    {
        Hear(Text(label) + ".Echo(" + std::to_string(value) + ")");
        // Only the value 1 starts the nested invocation, and that one passes 2, so the recursion
        // ends after one level.
        if (value == 1)
            relay->Invoke(2);
    }
    // Defined further down because its body uses CallbackOf, which in turn needs the complete Lamp
    // class.
    void Recruit(int32_t value);
};

ZentuEngine::Object* AliveObject(ZentuEngine::Object* object, int32_t id)
{
    // Its address serves as the cached pointer of each test object. Being non-null is what
    // matters; there is no engine object behind it, so nothing may use it as one.
    static int nativeStandIn;
    object->m_InstanceID = id;
    object->m_CachedPtr = &nativeStandIn;
    return object;
}

Lamp* NewLamp(const char* label)
{
    static int32_t nextID = 1000;
    auto* lamp = zm::New<Lamp>();
    // No two lamps may share an ID, as engine objects are compared by it. The counter is static
    // and incremented first, so the first lamp gets 1001.
    AliveObject(lamp, ++nextID);
    lamp->label = zm::NewString(label);
    return lamp;
}

const zm::MethodRecord* MethodOf(const char* name)
{
    // Looked up by name without parameter types, so an overload of a Lamp method would make the
    // result ambiguous. A missing method fails the test without stopping it, and null is returned.
    const zm::MethodRecord* method = zm::FindMethod(Lamp::StaticClass(), name, -1);
    EXPECT_NE(nullptr, method) << name;
    return method;
}

template <class... T> EventCallbackOf<T...>* CallbackOf(Lamp* lamp, const char* name)
{
    // The template arguments must match the method's parameters; the static_cast does not check
    // that. Each call makes a new delegate, so unsubscribing with another one works only because
    // delegates are compared by target and method.
    return static_cast<EventCallbackOf<T...>*>(zm::NewDelegate(EventCallbackOf<T...>::StaticClass(), lamp, MethodOf(name)));
}

// Adds to the stored list directly, as loaded data would, without telling the event. It must
// therefore run before the first Invoke, or be followed by OnAfterDeserialize, for the listener to
// be bound. The caller sets the argument values on the returned listener.
SavedListener* Save(ZentuEventCore* event, ZentuEngine::Object* target, const char* function, ListenerMode mode)
{
    auto* listener = zm::New<SavedListener>();
    listener->ctor();
    listener->listenerObject = target;
    // Null stays null and is not turned into an empty string, so both forms of a missing name can
    // be tested.
    listener->functionName = function ? zm::NewString(function) : nullptr;
    listener->argumentMode = mode;
    event->savedListeners->listeners->Add(listener);
    return listener;
}

template <class... T> ZentuEventOf<T...>* NewEvent()
{
    auto* event = zm::New<ZentuEventOf<T...>>();
    // The constructor has to run before Save, which reaches through the event's savedListeners to
    // the list inside.
    event->ctor();
    return event;
}

void Lamp::Recruit(int32_t value)
{
    Hear(Text(label) + ".Recruit(" + std::to_string(value) + ")");
    // When relay is the event being invoked, this adds to its listeners in the middle of the
    // invocation. Each call adds one more subscription.
    relay->Subscribe(CallbackOf<int32_t>(this, "Level"));
}
} // namespace

// Registers the class under the managed namespace Shore, although the C++ class sits in an unnamed
// namespace. Stored type names have to use Shore.
ZM_BEGIN_CLASS(Socket, PersistentEventTestImage, "Shore", "Socket")
ZM_END_CLASS()

ZM_BEGIN_CLASS(BaseLamp, PersistentEventTestImage, "Shore", "BaseLamp")
ZM_FIELD(label, zm::FieldAttr::Public)
ZM_METHOD(Flicker, zm::MethodAttr::Private)
ZM_END_CLASS()

ZM_BEGIN_CLASS(Lamp, PersistentEventTestImage, "Shore", "Lamp")
ZM_FIELD(relay, zm::FieldAttr::Public)
ZM_METHOD(Switch, zm::MethodAttr::Public)
ZM_METHOD(Level, zm::MethodAttr::Public)
ZM_METHOD(Dim, zm::MethodAttr::Public)
ZM_METHOD(Caption, zm::MethodAttr::Public)
ZM_METHOD(Blink, zm::MethodAttr::Public)
ZM_METHOD(Plug, zm::MethodAttr::Public)
ZM_METHOD(Hold, zm::MethodAttr::Public)
ZM_METHOD(Boxed, zm::MethodAttr::Public)
ZM_METHOD(Named, zm::MethodAttr::Public)
ZM_METHOD(Fail, zm::MethodAttr::Public)
ZM_METHOD(Echo, zm::MethodAttr::Public)
ZM_METHOD(Recruit, zm::MethodAttr::Public)
ZM_END_CLASS()

class PersistentEvents : public ::testing::Test
{
protected:
    void SetUp() override { g_Heard.clear(); }
};

TEST_F(PersistentEvents, SavedListenersRunBeforeRuntimeOnesAddedEarlier)
{
    auto* event = NewEvent<int32_t>();
    Lamp* runtime = NewLamp("runtime");
    // Subscribed before the listener is saved, so the order expected below cannot come from the
    // order of adding.
    event->Subscribe(CallbackOf<int32_t>(runtime, "Level"));
    Save(event, NewLamp("saved"), "Level", ListenerMode::FromEvent);
    event->Invoke(4);
    EXPECT_EQ("saved.Level(4) runtime.Level(4)", g_Heard);
}

TEST_F(PersistentEvents, EachModeBindsItsMethodAndPassesItsStoredValue)
{
    // The event passes 5 while the stored integer is 7, so Level(5) and Level(7) show which source
    // the mode chose. Cases that are not bound leave the log empty.
    struct Case
    {
        const char* function;
        ListenerMode mode;
        const char* heard;
    } cases[] = {
        {"Level", ListenerMode::FromEvent, "lamp.Level(5)"},
        {"Switch", ListenerMode::NoArgument, "lamp.Switch"},
        {"Level", ListenerMode::IntArgument, "lamp.Level(7)"},
        {"Dim", ListenerMode::FloatArgument, "lamp.Dim(25)"},
        {"Caption", ListenerMode::StringArgument, "lamp.Caption(stored)"},
        {"Blink", ListenerMode::BoolArgument, "lamp.Blink(on)"},
        {"Plug", ListenerMode::ObjectArgument, "lamp.Plug(socket)"},
        // Not bound: no such method, wrong parameter for the mode, unknown mode.
        {"Unplug", ListenerMode::NoArgument, ""},
        {"Switch", ListenerMode::IntArgument, ""},
        {"Level", static_cast<ListenerMode>(7), ""},
    };
    for (const Case& c : cases)
    {
        g_Heard.clear();
        auto* event = NewEvent<int32_t>();
        SavedListener* listener = Save(event, NewLamp("lamp"), c.function, c.mode);
        // All the stored values are set for each case, whatever its mode, so the result also shows
        // that the mode picks the right one and ignores the rest.
        listener->argumentValues->intValue = 7;
        listener->argumentValues->floatValue = 2.5f;
        listener->argumentValues->stringValue = zm::NewString("stored");
        listener->argumentValues->boolValue = true;
        listener->argumentValues->objectValue = AliveObject(zm::New<Socket>(), 77);
        // The mode ObjectArgument resolves this name to a class and looks for a method that takes
        // it. It has to fit Plug's parameter for that case to bind.
        listener->argumentValues->objectTypeName = zm::NewString("Shore.Socket, PersistentEventTests");
        event->Invoke(5);
        EXPECT_EQ(c.heard, g_Heard) << c.function << " mode " << static_cast<int>(c.mode);
    }
}

TEST_F(PersistentEvents, UnusableSavedListenersAreSkippedWithoutAMessage)
{
    auto* event = NewEvent<int32_t>();
    Lamp* destroyed = NewLamp("destroyed");
    // Clearing the cached pointer is what makes the object count as destroyed. Here it happens
    // before the first Invoke, so the listener is not even bound.
    destroyed->m_CachedPtr = nullptr;
    Save(event, destroyed, "Level", ListenerMode::FromEvent);
    Save(event, nullptr, "Level", ListenerMode::FromEvent);
    Save(event, NewLamp("unnamed"), "", ListenerMode::FromEvent);
    Save(event, NewLamp("nameless"), nullptr, ListenerMode::FromEvent);
    Save(event, NewLamp("off"), "Level", ListenerMode::FromEvent)->enabledState = 0;
    // Comes last, so its entry in the log shows that the unusable listeners before it are skipped
    // one by one and do not end the invocation.
    Save(event, NewLamp("on"), "Level", ListenerMode::FromEvent);
    EXPECT_EQ("", RaisedBy([&] { event->Invoke(1); }));
    EXPECT_EQ("on.Level(1)", g_Heard);
}

TEST_F(PersistentEvents, AListenerWhoseObjectIsDestroyedLaterStaysButIsNotCalled)
{
    auto* event = NewEvent<int32_t>();
    Lamp* saved = NewLamp("saved");
    Lamp* runtime = NewLamp("runtime");
    Save(event, saved, "Level", ListenerMode::FromEvent);
    event->Subscribe(CallbackOf<int32_t>(runtime, "Level"));
    // Binds both calls while their objects are still alive. The pointers are cleared only
    // afterwards, so the second Invoke meets calls that exist but whose targets are gone.
    event->Invoke(1);
    saved->m_CachedPtr = nullptr;
    runtime->m_CachedPtr = nullptr;
    g_Heard.clear();
    EXPECT_EQ("", RaisedBy([&] { event->Invoke(2); }));
    EXPECT_EQ("", g_Heard);
    // Dead targets are tested at each call and not removed: the saved and the runtime call both
    // remain in the list.
    EXPECT_EQ(2, event->callList->executingCalls->get_Count());
}

TEST_F(PersistentEvents, ObjectArgumentsTakeTheirDeclaredTypeOrFallBackToEngineObject)
{
    // When the type name cannot be resolved, the parameter is taken to be ZentuEngine.Object. Hold
    // accepts that and is bound; Plug wants a Socket, so it is not. When the name resolves but the
    // stored object is of another class, the call is bound and null is passed.
    struct Case
    {
        const char* typeName;
        const char* function;
        bool storeSocket; // else a lamp: alive, but no socket
        const char* heard;
    } cases[] = {
        {"Shore.Socket, PersistentEventTests", "Plug", true, "lamp.Plug(socket)"},
        {"Shore.Socket, PersistentEventTests, Version=1.0.0.0, Culture=neutral", "Plug", true, "lamp.Plug(socket)"},
        {"Shore.Socket, PersistentEventTests", "Plug", false, "lamp.Plug(null)"},
        {"No.Such.Type, Nowhere", "Hold", false, "lamp.Hold(object)"},
        {"", "Hold", true, "lamp.Hold(object)"},
        {"No.Such.Type", "Plug", true, ""},
        // A value type named as the object's type binds no call rather than passing a reference as a value.
        {"System.Int32", "Level", true, ""},
    };
    for (const Case& c : cases)
    {
        g_Heard.clear();
        auto* event = zm::New<ZentuEvent>();
        event->ctor();
        SavedListener* listener = Save(event, NewLamp("lamp"), c.function, ListenerMode::ObjectArgument);
        // The cast gives both branches of the conditional one common pointer type, as Socket and
        // Lamp are related only through Object.
        listener->argumentValues->objectValue =
            c.storeSocket ? AliveObject(zm::New<Socket>(), 5) : static_cast<ZentuEngine::Object*>(NewLamp("other"));
        listener->argumentValues->objectTypeName = zm::NewString(c.typeName);
        event->Invoke();
        EXPECT_EQ(c.heard, g_Heard) << c.typeName;
    }
}

TEST_F(PersistentEvents, AStoredObjectOfTheWrongTypeGoesAsNullEvenOnceDestroyed)
{
    auto* event = zm::New<ZentuEvent>();
    event->ctor();
    SavedListener* listener = Save(event, NewLamp("lamp"), "Plug", ListenerMode::ObjectArgument);
    Lamp* destroyed = NewLamp("destroyed");
    destroyed->m_CachedPtr = nullptr;
    // A destroyed object is still a managed Lamp, so handing it to a Socket parameter would break
    // the type. The class check therefore applies whether or not the object is alive.
    listener->argumentValues->objectValue = destroyed;
    listener->argumentValues->objectTypeName = zm::NewString("Shore.Socket, PersistentEventTests");
    event->Invoke();
    EXPECT_EQ("lamp.Plug(null)", g_Heard);
}

TEST_F(PersistentEvents, ASubscriptionMadeInsideAListenerStartsWithTheNextInvocation)
{
    auto* event = NewEvent<int32_t>();
    Lamp* lamp = NewLamp("lamp");
    // The event is its own relay, so Recruit subscribes to the very event that is calling it.
    lamp->relay = event;
    event->Subscribe(CallbackOf<int32_t>(lamp, "Recruit"));
    event->Invoke(1);
    EXPECT_EQ("lamp.Recruit(1)", g_Heard);
    g_Heard.clear();
    // Recruit runs again and adds a second Level. Only the one added during the first invocation
    // is heard, so the log holds Level(2) once and not twice.
    event->Invoke(2);
    EXPECT_EQ("lamp.Recruit(2) lamp.Level(2)", g_Heard);
}

TEST_F(PersistentEvents, UnsubscribeRemovesEveryIdenticalSubscriptionButNoSavedCall)
{
    auto* event = NewEvent<int32_t>();
    Lamp* lamp = NewLamp("lamp");
    Save(event, lamp, "Level", ListenerMode::FromEvent);
    event->Subscribe(CallbackOf<int32_t>(lamp, "Level"));
    event->Subscribe(CallbackOf<int32_t>(lamp, "Echo"));
    event->Subscribe(CallbackOf<int32_t>(lamp, "Level"));
    event->Invoke(3);
    // The saved Level comes first, followed by the three runtime subscriptions in the order they
    // were made.
    EXPECT_EQ("lamp.Level(3) lamp.Level(3) lamp.Echo(3) lamp.Level(3)", g_Heard);
    // This delegate is a new object with the same target and method. One call removes both runtime
    // copies of Level, while Echo and the saved Level remain for the next invocation.
    event->Unsubscribe(CallbackOf<int32_t>(lamp, "Level"));
    g_Heard.clear();
    event->Invoke(4);
    EXPECT_EQ("lamp.Level(4) lamp.Echo(4)", g_Heard);
    EXPECT_EQ("System.NullReferenceException: Exception of type 'System.NullReferenceException' was thrown.",
              RaisedBy([&] { event->Unsubscribe(nullptr); }));
}

TEST_F(PersistentEvents, APrivateMethodOfABaseClassIsFound)
{
    Lamp* lamp = NewLamp("lamp");
    const zm::MethodRecord* found = ZentuEventCore::FindMethodOnType(lamp, zm::NewString("Flicker"), nullptr, 0);
    ASSERT_NE(nullptr, found);
    // The record belongs to the class that declares the method, which shows that the search went
    // on from Lamp to its base.
    EXPECT_EQ(BaseLamp::StaticClass(), found->klass);

    auto* event = zm::New<ZentuEvent>();
    event->ctor();
    // The same lookup through a saved listener: finding the method is not enough, it must also be
    // possible to bind and call it while it is private.
    Save(event, lamp, "Flicker", ListenerMode::NoArgument);
    event->Invoke();
    EXPECT_EQ("lamp.Flicker", g_Heard);
    EXPECT_EQ("System.NullReferenceException: Exception of type 'System.NullReferenceException' was thrown.",
              RaisedBy([] { ZentuEventCore::FindMethodOnType(nullptr, zm::NewString("Flicker"), nullptr, 0); }));
}

TEST_F(PersistentEvents, AMethodIsOnlyTakenWhenValuesStayValuesAndReferencesReferences)
{
    Lamp* lamp = NewLamp("lamp");
    zm::ClassRecord* integer = zm::PrimitiveClass<int32_t>();
    zm::ClassRecord* socket = Socket::StaticClass();
    // An int would convert to object by boxing: refused. A socket converts to an engine object: taken.
    EXPECT_EQ(nullptr, ZentuEventCore::FindMethodOnType(lamp, zm::NewString("Boxed"), &integer, 1));
    // Passing a Socket as its base class hands over the same reference, so no conversion is
    // needed. Boxing an int would create a new object, which a directly bound call does not do.
    EXPECT_EQ(MethodOf("Hold"), ZentuEventCore::FindMethodOnType(lamp, zm::NewString("Hold"), &socket, 1));
    EXPECT_EQ(MethodOf("Level"), ZentuEventCore::FindMethodOnType(lamp, zm::NewString("Level"), &integer, 1));
}

TEST_F(PersistentEvents, AListenerExceptionEndsTheInvocationAndReachesTheCaller)
{
    auto* event = NewEvent<int32_t>();
    Lamp* lamp = NewLamp("lamp");
    event->Subscribe(CallbackOf<int32_t>(lamp, "Level"));
    event->Subscribe(CallbackOf<int32_t>(lamp, "Fail"));
    event->Subscribe(CallbackOf<int32_t>(lamp, "Echo"));
    EXPECT_EQ("System.InvalidOperationException: lamp burnt out", RaisedBy([&] { event->Invoke(3); }));
    // The exception is not caught between listeners: Echo, subscribed after Fail, is not reached.
    // What Level did before the exception stands.
    EXPECT_EQ("lamp.Level(3) lamp.Fail", g_Heard);
}

TEST_F(PersistentEvents, AListenerInvokingTheEventAgainOverwritesTheSharedArgument)
{
    auto* event = NewEvent<int32_t>();
    Lamp* lamp = NewLamp("lamp");
    lamp->relay = event;
    event->Subscribe(CallbackOf<int32_t>(lamp, "Echo"));
    event->Subscribe(CallbackOf<int32_t>(lamp, "Level"));
    event->Invoke(1);
    // Echo(1) invokes the event with 2, which runs Echo(2) and Level(2). Back in the outer loop,
    // Level reads the shared argument, now 2, so the last entry is Level(2) although that
    // invocation began with 1.
    EXPECT_EQ("lamp.Echo(1) lamp.Echo(2) lamp.Level(2) lamp.Level(2)", g_Heard);
}

TEST_F(PersistentEvents, DelegateCallsCheckTheirArguments)
{
    Lamp* lamp = NewLamp("lamp");
    auto* named = zm::New<DelegateListenerCallOf<System::String*>>();
    named->ctor(lamp, MethodOf("Named"));
    auto* level = zm::New<DelegateListenerCallOf<int32_t>>();
    level->ctor(lamp, MethodOf("Level"));

    auto* two = zm::Array<System::Object*>::New(2);
    // The length of the array is checked before its elements are read, so two empty slots give the
    // count error and not one about null.
    EXPECT_EQ("System.ArgumentException: The listener takes 1 argument(s) but was given 2.",
              RaisedBy([&] { named->Invoke(two); }));
    // The single slot of a new array is null. A string parameter accepts that, and Named is called
    // with it; an int parameter has no value for null, so the level call below raises.
    auto* one = zm::Array<System::Object*>::New(1);
    named->Invoke(one);
    EXPECT_EQ("lamp.Named(<null>)", g_Heard);
    EXPECT_EQ("System.NullReferenceException: Exception of type 'System.NullReferenceException' was thrown.",
              RaisedBy([&] { level->Invoke(one); }));
    // A boxed float is not converted to int. The argument's class has to fit the parameter, and
    // the message names both.
    one->Data()[0] = zm::Box(1.5f);
    EXPECT_EQ("System.ArgumentException: The listener was given an argument of type System.Single where it takes "
              "System.Int32.",
              RaisedBy([&] { level->Invoke(one); }));
    EXPECT_EQ("System.NullReferenceException: Exception of type 'System.NullReferenceException' was thrown.",
              RaisedBy([&] { level->Invoke(nullptr); }));
    EXPECT_EQ("System.ArgumentNullException: target", RaisedBy([&] { level->ctor(nullptr, MethodOf("Level")); }));
    EXPECT_EQ("System.ArgumentNullException: method", RaisedBy([&] { level->ctor(lamp, nullptr); }));
}

TEST_F(PersistentEvents, DeserializingRebuildsTheSavedCallsAtTheNextInvocation)
{
    auto* event = NewEvent<int32_t>();
    Lamp* lamp = NewLamp("lamp");
    Save(event, lamp, "Level", ListenerMode::FromEvent);
    // The first invocation builds the calls from the stored listeners. Later ones reuse them, so
    // the Switch saved next is not heard at Invoke(2).
    event->Invoke(1);
    // Stored listeners changed by the serializer are only seen after it says it is done.
    Save(event, lamp, "Switch", ListenerMode::NoArgument);
    g_Heard.clear();
    event->Invoke(2);
    EXPECT_EQ("lamp.Level(2)", g_Heard);
    event->OnAfterDeserialize();
    // Only the built calls are dropped here. They are made again from the stored listeners at the
    // next Invoke, which then includes Switch.
    EXPECT_EQ(0, event->callList->savedCalls->get_Count());
    g_Heard.clear();
    event->Invoke(3);
    EXPECT_EQ("lamp.Level(3) lamp.Switch", g_Heard);
    // The event's typeName is that of its generic class with the actual argument filled in,
    // followed by the full assembly name.
    EXPECT_EQ("ZentuEngine.Events.ZentuEvent`1<System.Int32>, ZentuEngine, Version=0.0.0.0, Culture=neutral, "
              "PublicKeyToken=null",
              Text(event->typeName));
}

TEST_F(PersistentEvents, StoredTypeNamesLoseTheirVersionCultureAndKey)
{
    auto* arguments = zm::New<SavedListenerArguments>();
    arguments->ctor();
    arguments->objectTypeName =
        zm::NewString("Shore.Socket, PersistentEventTests, Version=1.2.3.4, Culture=neutral, PublicKeyToken=null");
    arguments->OnBeforeSerialize();
    EXPECT_EQ("Shore.Socket, PersistentEventTests", Text(arguments->objectTypeName));
    // The shortened name must still resolve to the class, as it is the one looked up when the
    // listener is bound.
    EXPECT_EQ(Socket::StaticClass(), arguments->ObjectArgumentClass());
    // Inside a generic argument a field ends at the bracket.
    arguments->objectTypeName = zm::NewString("Shore.Box`1[[Shore.Socket, Shore, Version=1.0.0.0, Culture=neutral, "
                                              "PublicKeyToken=null]], Shore, Version=2.0.0.0");
    arguments->OnBeforeSerialize();
    // Each part is cut only up to the next comma or bracket. Cutting to the end of the string
    // would lose the closing brackets and the outer assembly name.
    EXPECT_EQ("Shore.Box`1[[Shore.Socket, Shore]], Shore", Text(arguments->objectTypeName));
    arguments->objectTypeName = nullptr;
    arguments->OnAfterDeserialize();
    // A type name that was never set is left null and does not raise, so listeners without an
    // object argument pass through loading unchanged.
    EXPECT_EQ(nullptr, arguments->objectTypeName);
}

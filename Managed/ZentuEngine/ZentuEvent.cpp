/*
 * Keeps the listeners of an event, calls them in order and finds the methods that saved listeners
 * name. An invocation first turns the saved listeners into calls if savedCallsDirty is set, then
 * ListenerCallList merges saved and runtime calls into one list if needsRebuild is set, and runs
 * that list. Changes therefore only set flags, and the work waits for the next invocation. Method
 * lookup goes from the listener's mode to a parameter type and from there through the target's
 * class and its bases.
 */
#include "Managed/ZentuEngine/ZentuEvent.h"

#include <cstring>
#include <string>

#include "Platform/ManagedRuntime/CoreLibrary.h"

namespace ZentuEngine::Events
{
// The number after the backtick is the count of type parameters, as in .NET metadata names, and is
// part of the name that lookups must use.
ZM_DEFINE_GENERIC(ZentuEvent1Definition, ZentuEngineImage, "ZentuEngine.Events", "ZentuEvent`1", ZentuEventCore);
ZM_DEFINE_GENERIC(ZentuEvent2Definition, ZentuEngineImage, "ZentuEngine.Events", "ZentuEvent`2", ZentuEventCore);
ZM_DEFINE_GENERIC(ZentuEvent3Definition, ZentuEngineImage, "ZentuEngine.Events", "ZentuEvent`3", ZentuEventCore);
ZM_DEFINE_GENERIC(ZentuEvent4Definition, ZentuEngineImage, "ZentuEngine.Events", "ZentuEvent`4", ZentuEventCore);

namespace
{
// Allocation and construction are separate steps for managed objects, so ctor has to follow
// zm::New before the list is used.
ListenerCallList::Calls* NewCalls()
{
    auto* calls = zm::New<ListenerCallList::Calls>();
    calls->ctor();
    return calls;
}

// "Namespace.Name, Assembly, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null".
System::String* QualifiedTypeName(zm::ClassRecord* klass)
{
    char* fullName = zm::TypeFullName(zm::ClassType(klass));
    std::string text = std::string(fullName) + ", " + zm::AssemblyName(klass) +
                       ", Version=0.0.0.0, Culture=neutral, PublicKeyToken=null";
    // The name is a buffer that has to be handed back to the runtime; text already holds its own
    // copy.
    zm::FreeRuntimeText(fullName);
    return zm::NewString(text.c_str());
}

// The caller must have checked that the method takes count parameters, since the parameter types
// are indexed without a test. With count 0 the result is true and types is not read, so it may be
// null.
bool Fits(const zm::MethodRecord& method, zm::ClassRecord* const* types, int32_t count, bool exactly)
{
    for (int32_t i = 0; i < count; ++i)
    {
        const zm::TypeRecord* declared = method.parameterTypes[i];
        // The types asked for are plain classes, so a by-reference parameter matches neither
        // exactly nor by conversion.
        if (declared->byRef)
            return false;
        if (exactly ? declared->klass != types[i] : !zm::IsSubclassOf(types[i], declared->klass))
            return false;
    }
    return true;
}

// The class library's lookup by name and parameter types: the class's own instance methods of any
// access and its bases' public and protected ones; an exact signature wins over one the arguments
// convert to.
const zm::MethodRecord* LookUpInstanceMethod(const zm::ClassRecord* klass, const std::string& name,
                                             zm::ClassRecord* const* types, int32_t count)
{
    // Only remembered while the search goes on, as a base may still hold an exact match. For a
    // String argument, a base's method taking String wins over a derived one taking
    // System::Object.
    const zm::MethodRecord* convertible = nullptr;
    for (const zm::ClassRecord* owner = klass; owner != nullptr; owner = owner->parent)
    {
        for (uint32_t i = 0; i < owner->methodCount; ++i)
        {
            const zm::MethodRecord& method = owner->methods[i];
            // Private methods count only on the class the search started from.
            bool visible = owner == klass || (method.attributes & zm::MethodAttr::AccessMask) > zm::MethodAttr::Private;
            if (zm::IsStatic(&method) || !visible || method.parameterCount != static_cast<uint32_t>(count) ||
                name != method.name)
                continue;
            if (Fits(method, types, count, true))
                return &method;
            // Set once, so among methods that need a conversion the one nearest to the starting
            // class wins, and within a class the first declared.
            if (convertible == nullptr && Fits(method, types, count, false))
                convertible = &method;
        }
    }
    return convertible;
}

// A method found through conversion is only taken when no argument would have to change between a
// value and a reference on the way in.
bool SameValueKinds(const zm::MethodRecord* method, zm::ClassRecord* const* types, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
    {
        // An int passed to a System::Object parameter would need boxing, so that pair is refused;
        // a String passed to it is a reference on both sides and is accepted.
        if (zm::IsValueType(types[i]) != zm::IsValueType(method->parameterTypes[i]->klass))
            return false;
    }
    return true;
}
} // namespace

void ListenerCallList::ctor()
{
    savedCalls = NewCalls();
    runtimeCalls = NewCalls();
    executingCalls = NewCalls();
    needsRebuild = true;
}

void ListenerCallList::AddSavedCall(ListenerCall* call)
{
    savedCalls->Add(call);
    needsRebuild = true;
}

// Changes runtimeCalls alone; the call enters executingCalls when InvokeAll next rebuilds it.
void ListenerCallList::AddRuntimeCall(ListenerCall* call)
{
    runtimeCalls->Add(call);
    needsRebuild = true;
}

void ListenerCallList::ClearSavedCalls()
{
    savedCalls->Clear();
    needsRebuild = true;
}

// Removes every runtime call that matches, not just the first. Saved calls are not looked at, so a
// listener stored with the event cannot be removed this way.
void ListenerCallList::RemoveRuntimeCalls(System::Object* target, const zm::MethodRecord* method)
{
    Calls* matching = NewCalls();
    for (int32_t i = 0; i < runtimeCalls->get_Count(); ++i)
    {
        ListenerCall* call = runtimeCalls->get_Item(i);
        if (zm::NotNull(call)->Matches(target, method))
            matching->Add(call);
    }
    // Goes backwards because RemoveAt moves later entries down. With matches at 1 and 2 of five
    // calls, 2 goes first and then 1, and no entry is skipped.
    for (int32_t i = runtimeCalls->get_Count() - 1; i >= 0; --i)
    {
        if (matching->Contains(runtimeCalls->get_Item(i)))
            runtimeCalls->RemoveAt(i);
    }
    needsRebuild = true;
}

void ListenerCallList::InvokeAll(zm::Array<System::Object*>* args)
{
    // Saved calls come first, then runtime calls, each group in the order it was added. The merged
    // list is reused until one of the sources changes.
    if (needsRebuild)
    {
        executingCalls->Clear();
        for (int32_t i = 0; i < savedCalls->get_Count(); ++i)
            executingCalls->Add(savedCalls->get_Item(i));
        for (int32_t i = 0; i < runtimeCalls->get_Count(); ++i)
            executingCalls->Add(runtimeCalls->get_Item(i));
        needsRebuild = false;
    }
    // The loop reads executingCalls, not the source lists, so a listener removed by another
    // listener stays in the list until the next rebuild. An exception that leaves Invoke ends the
    // loop, and the listeners after it are not called.
    for (int32_t i = 0; i < executingCalls->get_Count(); ++i)
        zm::NotNull(executingCalls->get_Item(i))->Invoke(args);
}

void ZentuEventCore::ctor()
{
    callList = zm::New<ListenerCallList>();
    callList->ctor();
    savedListeners = zm::New<SavedListenerGroup>();
    savedListeners->ctor();
    // GetClass gives the object's actual class, so an event derived from this one records its own
    // name.
    typeName = QualifiedTypeName(GetClass());
    savedCallsDirty = true;
}

void ZentuEventCore::InvokeWithArguments(zm::Array<System::Object*>* args)
{
    // Has to come before InvokeAll: calls added here set needsRebuild, which InvokeAll checks to
    // bring them into the list it runs.
    RebuildSavedCalls();
    zm::NotNull(callList)->InvokeAll(args);
}

void ZentuEventCore::MarkSavedCallsDirty()
{
    // The old calls must go as well, because RebuildSavedCalls only adds. With the flag alone,
    // each saved listener would be called once more after every change.
    zm::NotNull(callList)->ClearSavedCalls();
    savedCallsDirty = true;
}

void ZentuEventCore::RebuildSavedCalls()
{
    if (!savedCallsDirty)
        return;
    zm::NotNull(savedListeners)->AddCallsTo(callList, this);
    savedCallsDirty = false;
}

const zm::MethodRecord* ZentuEventCore::ResolveMethod(SavedListener* listener)
{
    zm::NotNull(listener);
    // Read for every mode, so a listener without argumentValues raises even when its mode takes no
    // argument.
    zm::ClassRecord* objectArgumentClass = zm::NotNull(listener->argumentValues)->ObjectArgumentClass();
    return ResolveMethodByMode(listener->functionName, listener->listenerObject, listener->argumentMode,
                               objectArgumentClass);
}

// Each fixed-argument mode stands for one parameter type, and the method must take exactly one
// parameter that fits it. FromEvent instead leaves the signature to LookUpMethod.
const zm::MethodRecord* ZentuEventCore::ResolveMethodByMode(System::String* name, System::Object* target,
                                                            ListenerMode mode, zm::ClassRecord* objectArgumentClass)
{
    zm::ClassRecord* parameter = nullptr;
    switch (mode)
    {
    case ListenerMode::FromEvent:
        return LookUpMethod(name, target);
    case ListenerMode::NoArgument:
        return FindMethodOnType(target, name, nullptr, 0);
    case ListenerMode::ObjectArgument:
        // Without a recorded class the search uses the engine's base Object, so a parameter of a
        // more derived class does not fit.
        parameter = objectArgumentClass ? objectArgumentClass : ZentuEngine::Object::StaticClass();
        break;
    case ListenerMode::IntArgument:
        parameter = zm::PrimitiveClass<int32_t>();
        break;
    case ListenerMode::FloatArgument:
        parameter = zm::PrimitiveClass<float>();
        break;
    case ListenerMode::StringArgument:
        parameter = System::String::StaticClass();
        break;
    case ListenerMode::BoolArgument:
        parameter = zm::PrimitiveClass<bool>();
        break;
    // A number that names no mode finds no method instead of raising.
    default:
        return nullptr;
    }
    return FindMethodOnType(target, name, &parameter, 1);
}

// Null means that no method fits. A null target raises, while a null name only gives null.
const zm::MethodRecord* ZentuEventCore::FindMethodOnType(System::Object* target, System::String* name,
                                                         zm::ClassRecord* const* parameterTypes, int32_t count)
{
    zm::NotNull(target);
    if (name == nullptr)
        return nullptr;
    std::string wanted = zm::ToUTF8(name);
    // Each lookup already covers the bases, but starting again from each base makes that base's
    // private methods visible too. It also gives another chance when the first candidate failed on
    // value kinds. System::Object is not used as a starting class, though the lookup still reaches
    // its non-private methods.
    for (zm::ClassRecord* klass = target->GetClass(); klass != nullptr && klass != System::Object::StaticClass();
         klass = klass->parent)
    {
        const zm::MethodRecord* candidate = LookUpInstanceMethod(klass, wanted, parameterTypes, count);
        if (candidate != nullptr && SameValueKinds(candidate, parameterTypes, count))
            return candidate;
    }
    return nullptr;
}

void ZentuEventCore::OnAfterDeserialize()
{
    // Calls built from the listeners held before loading are dropped; the next invocation builds
    // them from the loaded ones.
    MarkSavedCallsDirty();
    // Replaces the loaded text with the name of the class as it is now.
    typeName = QualifiedTypeName(GetClass());
}

System::String* ZentuEventCore::ToString()
{
    System::String* text = System::String::Concat(System::Object::ToString(), zm::NewString(" of "));
    return System::String::Concat(text, QualifiedTypeName(GetClass()));
}

void ZentuEvent::ctor()
{
    ZentuEventCore::ctor();
    // An event without parameters passes an empty argument array, not null.
    invokeArguments = zm::Array<System::Object*>::New(0);
}

// Wraps a callback that already carries its target; the overload below binds a target and a
// looked-up method instead. Both give the same kind of call, so the list treats them alike.
ListenerCall* ZentuEvent::MakeCallFromCallback(EventCallback* callback)
{
    auto* call = zm::New<DelegateListenerCall>();
    call->ctor(callback);
    return call;
}

ListenerCall* ZentuEvent::MakeListenerCall(ZentuEngine::Object* target, const zm::MethodRecord* method)
{
    auto* call = zm::New<DelegateListenerCall>();
    call->ctor(target, method);
    return call;
}
} // namespace ZentuEngine::Events

// In the event's table below, SerializeField follows the field it marks, so keep each pair
// together. The call list and its dirty flag are not serialized, as they can be rebuilt from the
// saved listeners after loading.
ZM_BEGIN_CLASS(ZentuEngine::Events::ListenerCallList, ZentuEngineImage, "ZentuEngine.Events", "ListenerCallList")
ZM_FIELD(savedCalls, zm::FieldAttr::Private)
ZM_FIELD(runtimeCalls, zm::FieldAttr::Private)
ZM_FIELD(executingCalls, zm::FieldAttr::Private)
ZM_FIELD(needsRebuild, zm::FieldAttr::Private)
ZM_CTOR(ctor)
ZM_END_CLASS()

ZM_BEGIN_CLASS(ZentuEngine::Events::ZentuEventCore, ZentuEngineImage, "ZentuEngine.Events", "ZentuEventCore")
ZM_SERIALIZABLE()
ZM_IMPLEMENTS(ZentuEngine::ISerializationCallbackReceiver)
ZM_FIELD(callList, zm::FieldAttr::Private | zm::FieldAttr::NotSerialized)
ZM_FIELD(savedListeners, zm::FieldAttr::Private)
ZM_MEMBER_ATTRIBUTE(ZentuEngine::SerializeField)
ZM_FIELD(typeName, zm::FieldAttr::Private)
ZM_MEMBER_ATTRIBUTE(ZentuEngine::SerializeField)
ZM_FIELD(savedCallsDirty, zm::FieldAttr::Private | zm::FieldAttr::NotSerialized)
ZM_CTOR(ctor)
ZM_METHOD(OnBeforeSerialize, zm::MethodAttr::Public | zm::MethodAttr::Virtual)
ZM_METHOD(OnAfterDeserialize, zm::MethodAttr::Public | zm::MethodAttr::Virtual)
ZM_METHOD(ToString, zm::MethodAttr::Public | zm::MethodAttr::Virtual)
ZM_END_CLASS()

ZM_BEGIN_CLASS(ZentuEngine::Events::ZentuEvent, ZentuEngineImage, "ZentuEngine.Events", "ZentuEvent")
ZM_SERIALIZABLE()
ZM_FIELD(invokeArguments, zm::FieldAttr::Private)
ZM_CTOR(ctor)
ZM_METHOD(Subscribe, zm::MethodAttr::Public)
ZM_METHOD(Unsubscribe, zm::MethodAttr::Public)
ZM_METHOD(Invoke, zm::MethodAttr::Public)
ZM_END_CLASS()

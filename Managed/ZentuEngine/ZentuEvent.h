#pragma once
// Persistent events: what scripts and UI controls expose for others to listen to. Invoking calls the
// saved listeners (stored with the scene, bound by method name on the first invocation) first, then
// the runtime listeners in the order they subscribed.
//
// The calls run from a snapshot that changes only at the start of an invocation, so a listener that
// subscribes or unsubscribes affects the next invocation, not the current one. A listener that
// invokes the same event again rebuilds the snapshot at that point if it changed, and, for events with
// arguments, overwrites the shared argument array for the outer invocation's remaining listeners. An
// exception from a listener ends the invocation and reaches the caller.
//
// Reflection runs only when the saved calls are rebuilt. Each event keeps one argument array and one
// snapshot list and reuses them; value arguments are boxed once per invocation.
//
// Main thread only; no locks.
#include <cstddef>
#include <type_traits>

#include "Managed/ZentuEngine/Attributes.h"
#include "Managed/ZentuEngine/ListenerCalls.h"
#include "Managed/ZentuEngine/SavedListeners.h"
#include "Platform/ManagedRuntime/List.h"

namespace ZentuEngine::Events
{
extern zm::ClassRecord ZentuEvent1Definition;
extern zm::ClassRecord ZentuEvent2Definition;
extern zm::ClassRecord ZentuEvent3Definition;
extern zm::ClassRecord ZentuEvent4Definition;

template <size_t N> zm::ClassRecord& ZentuEventDefinition()
{
    static_assert(N >= 1 && N <= 4);
    if constexpr (N == 1)
        return ZentuEvent1Definition;
    else if constexpr (N == 2)
        return ZentuEvent2Definition;
    else if constexpr (N == 3)
        return ZentuEvent3Definition;
    else
        return ZentuEvent4Definition;
}

class ListenerCallList : public System::Object
{
    ZM_CLASS(ListenerCallList, System::Object)
public:
    using Calls = System::Collections::Generic::List<ListenerCall*>;
    Calls* savedCalls;
    Calls* runtimeCalls;
    Calls* executingCalls;
    bool needsRebuild;

    void ctor();
    void AddSavedCall(ListenerCall* call);
    void AddRuntimeCall(ListenerCall* call);
    void ClearSavedCalls();
    // Every runtime call bound to that method on that target; saved calls stay.
    void RemoveRuntimeCalls(System::Object* target, const zm::MethodRecord* method);
    // The snapshot, rebuilt first when marked; its count is read again before every call, as a
    // listener that invokes the event again may rebuild it.
    void InvokeAll(zm::Array<System::Object*>* args);
};

class ZentuEventCore : public System::Object
{
    ZM_CLASS(ZentuEventCore, System::Object)
public:
    ListenerCallList* callList;
    SavedListenerGroup* savedListeners;
    System::String* typeName; // the event class's qualified name
    bool savedCallsDirty;

    void ctor();
    // The method the event's own arguments fit, or null.
    virtual const zm::MethodRecord* LookUpMethod(System::String* name, System::Object* target) = 0;
    virtual ListenerCall* MakeListenerCall(ZentuEngine::Object* target, const zm::MethodRecord* method) = 0;

    void InvokeWithArguments(zm::Array<System::Object*>* args);
    void AddRuntimeListenerCall(ListenerCall* call) { zm::NotNull(callList)->AddRuntimeCall(call); }
    void RemoveListenerMethod(System::Object* target, const zm::MethodRecord* method)
    {
        zm::NotNull(callList)->RemoveRuntimeCalls(target, method);
    }
    void MarkSavedCallsDirty();
    void RebuildSavedCalls();
    const zm::MethodRecord* ResolveMethod(SavedListener* listener);
    const zm::MethodRecord* ResolveMethodByMode(System::String* name, System::Object* target, ListenerMode mode,
                                                zm::ClassRecord* objectArgumentClass);
    // An instance method of the name taking the parameter types, on the target's class or the
    // nearest base that has one, private ones included. NullReferenceException for a null target.
    static const zm::MethodRecord* FindMethodOnType(System::Object* target, System::String* name,
                                                    zm::ClassRecord* const* parameterTypes, int32_t count);

    void OnBeforeSerialize() {}
    void OnAfterDeserialize();
    System::String* ToString() override;
};

class ZentuEvent : public ZentuEventCore
{
    ZM_CLASS(ZentuEvent, ZentuEventCore)
public:
    zm::Array<System::Object*>* invokeArguments;

    void ctor();
    void Subscribe(EventCallback* callback) { AddRuntimeListenerCall(MakeCallFromCallback(callback)); }
    void Unsubscribe(EventCallback* callback)
    {
        zm::NotNull(callback);
        RemoveListenerMethod(callback->m_target, callback->method);
    }
    static ListenerCall* MakeCallFromCallback(EventCallback* callback);
    const zm::MethodRecord* LookUpMethod(System::String* name, System::Object* target) override
    {
        return FindMethodOnType(target, name, nullptr, 0);
    }
    ListenerCall* MakeListenerCall(ZentuEngine::Object* target, const zm::MethodRecord* method) override;
    void Invoke() { InvokeWithArguments(invokeArguments); }
};

template <class... T> class ZentuEventOf : public ZentuEventCore
{
    ZM_GENERIC_CLASS(ZentuEventOf, ZentuEventCore, ZentuEventDefinition<sizeof...(T)>(), T...)
public:
    using Callback = EventCallbackOf<T...>;
    using Call = DelegateListenerCallOf<T...>;
    zm::Array<System::Object*>* invokeArguments;

    void ctor()
    {
        ZentuEventCore::ctor();
        invokeArguments = zm::Array<System::Object*>::New(sizeof...(T));
    }
    void Subscribe(Callback* callback) { AddRuntimeListenerCall(MakeCallFromCallback(callback)); }
    void Unsubscribe(Callback* callback)
    {
        zm::NotNull(callback);
        RemoveListenerMethod(callback->m_target, callback->method);
    }
    static ListenerCall* MakeCallFromCallback(Callback* callback)
    {
        Call* call = zm::New<Call>();
        call->ctor(callback);
        return call;
    }
    const zm::MethodRecord* LookUpMethod(System::String* name, System::Object* target) override
    {
        zm::ClassRecord* types[] = {zm::ClassOf<T>()...};
        return FindMethodOnType(target, name, types, static_cast<int32_t>(sizeof...(T)));
    }
    ListenerCall* MakeListenerCall(ZentuEngine::Object* target, const zm::MethodRecord* method) override
    {
        Call* call = zm::New<Call>();
        call->ctor(target, method);
        return call;
    }
    void Invoke(T... arguments)
    {
        StoreArguments(std::index_sequence_for<T...>(), arguments...);
        InvokeWithArguments(invokeArguments);
    }

    ZM_DESCRIBE
        ZM_SERIALIZABLE()
        ZM_FIELD(invokeArguments, zm::FieldAttr::Private)
        ZM_CTOR(ctor)
        ZM_METHOD(Subscribe, zm::MethodAttr::Public)
        ZM_METHOD(Unsubscribe, zm::MethodAttr::Public)
        ZM_METHOD(Invoke, zm::MethodAttr::Public)
    ZM_END_DESCRIBE

private:
    template <class A> static System::Object* Boxed(A argument)
    {
        if constexpr (std::is_pointer_v<A>)
            return argument;
        else
            return zm::Box(argument);
    }
    template <size_t... I> void StoreArguments(std::index_sequence<I...>, T... arguments)
    {
        ((invokeArguments->Data()[I] = Boxed<T>(arguments)), ...);
    }
};
} // namespace ZentuEngine::Events

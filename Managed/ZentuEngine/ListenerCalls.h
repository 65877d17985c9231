#pragma once
// The calls a persistent event makes: each wraps one callback delegate (or a chain of them) and
// checks the event's argument array against its own argument types before calling it.
//
// EventCallback and EventCallbackOf<T...> are the delegate types, returning nothing. A call whose
// target is an engine object that has been destroyed stays in its lists but is not called.
// FixedArgumentListenerCall<T> ignores the event's arguments and passes one value stored at
// construction (boxed once, then).
//
// Main thread only. Invoking allocates nothing: value arguments reach the callback by address inside
// their boxes.
#include <cstddef>
#include <type_traits>

#include "Managed/ZentuEngine/Object.h"
#include "Managed/ZentuEngine/ZentuEngineImage.h"
#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/Boxing.h"
#include "Platform/ManagedRuntime/Delegate.h"
#include "Platform/ManagedRuntime/Registration.h"

namespace ZentuEngine::Events
{
extern zm::ClassRecord EventCallback1Definition;
extern zm::ClassRecord EventCallback2Definition;
extern zm::ClassRecord EventCallback3Definition;
extern zm::ClassRecord EventCallback4Definition;
extern zm::ClassRecord DelegateListenerCall1Definition;
extern zm::ClassRecord DelegateListenerCall2Definition;
extern zm::ClassRecord DelegateListenerCall3Definition;
extern zm::ClassRecord DelegateListenerCall4Definition;
extern zm::ClassRecord FixedArgumentListenerCallDefinition;

// The open generic definition of the form with that many type arguments.
template <size_t N> zm::ClassRecord& EventCallbackDefinition()
{
    static_assert(N >= 1 && N <= 4);
    if constexpr (N == 1)
        return EventCallback1Definition;
    else if constexpr (N == 2)
        return EventCallback2Definition;
    else if constexpr (N == 3)
        return EventCallback3Definition;
    else
        return EventCallback4Definition;
}
template <size_t N> zm::ClassRecord& DelegateListenerCallDefinition()
{
    static_assert(N >= 1 && N <= 4);
    if constexpr (N == 1)
        return DelegateListenerCall1Definition;
    else if constexpr (N == 2)
        return DelegateListenerCall2Definition;
    else if constexpr (N == 3)
        return DelegateListenerCall3Definition;
    else
        return DelegateListenerCall4Definition;
}

class EventCallback : public System::MulticastDelegate
{
    ZM_CLASS(EventCallback, System::MulticastDelegate)
};

template <class... T> class EventCallbackOf : public System::MulticastDelegate
{
    ZM_GENERIC_CLASS(EventCallbackOf, System::MulticastDelegate, EventCallbackDefinition<sizeof...(T)>(), T...)
    ZM_DESCRIBE
    ZM_END_DESCRIBE
};

class ListenerCall : public System::Object
{
    ZM_CLASS(ListenerCall, System::Object)
public:
    virtual void Invoke(zm::Array<System::Object*>* args) = 0;
    // The callback's target is target and its method is method.
    virtual bool Matches(System::Object* target, const zm::MethodRecord* method) = 0;

    // True for a static method, for a target that is no engine object, and for a live engine object.
    // NullReferenceException for a null delegate.
    static bool IsTargetAlive(System::Delegate* delegate);
    // Null and instances of T pass; anything else raises ArgumentException naming both types.
    template <class T> static void CheckArgument(System::Object* argument)
    {
        if (argument != nullptr && !zm::IsSubclassOf(argument->GetClass(), zm::ClassOf<T>()))
            RaiseWrongArgumentType(argument->GetClass(), zm::ClassOf<T>());
    }

protected:
    // ArgumentNullException naming the missing one of the two.
    static void CheckTargetAndMethod(System::Object* target, const zm::MethodRecord* method);
    static bool DelegateMatches(System::Delegate* callback, System::Object* target, const zm::MethodRecord* method);
    static void CheckArgumentCount(zm::Array<System::Object*>* args, int32_t count);
    // Calls the chain; an exception from a callback leaves through the caller.
    static void CallChain(System::Delegate* callback, void** arguments);

private:
    [[noreturn]] static void RaiseWrongArgumentType(zm::ClassRecord* given, zm::ClassRecord* expected);
};

class DelegateListenerCall : public ListenerCall
{
    ZM_CLASS(DelegateListenerCall, ListenerCall)
public:
    EventCallback* callback;

    void ctor(ZentuEngine::Object* target, const zm::MethodRecord* method);
    void ctor(EventCallback* value);
    void Invoke(zm::Array<System::Object*>* args) override;
    bool Matches(System::Object* target, const zm::MethodRecord* method) override;
};

template <class... T> class DelegateListenerCallOf : public ListenerCall
{
    ZM_GENERIC_CLASS(DelegateListenerCallOf, ListenerCall, DelegateListenerCallDefinition<sizeof...(T)>(), T...)
public:
    using Callback = EventCallbackOf<T...>;
    Callback* callback;

    void ctor(ZentuEngine::Object* target, const zm::MethodRecord* method)
    {
        CheckTargetAndMethod(target, method);
        System::Delegate* made = zm::NewDelegate(Callback::StaticClass(), target, method);
        callback = static_cast<Callback*>(System::Delegate::Combine(callback, made));
    }
    void ctor(Callback* value) { callback = static_cast<Callback*>(System::Delegate::Combine(callback, value)); }

    void Invoke(zm::Array<System::Object*>* args) override
    {
        CheckArgumentCount(args, static_cast<int32_t>(sizeof...(T)));
        InvokeChecked(args->Data(), std::index_sequence_for<T...>());
    }
    bool Matches(System::Object* target, const zm::MethodRecord* method) override
    {
        return DelegateMatches(callback, target, method);
    }

    ZM_DESCRIBE
        ZM_FIELD(callback, zm::FieldAttr::Private)
    ZM_END_DESCRIBE

private:
    // The invoker's form of one argument: a reference as itself, a value by its address in the box
    // (NullReferenceException for a null box).
    template <class A> static void* Pass(System::Object* argument)
    {
        if constexpr (std::is_pointer_v<A>)
            return argument;
        else
            return zm::UnboxAddress(argument, zm::ClassOf<A>());
    }
    template <size_t... I> void InvokeChecked(System::Object** arguments, std::index_sequence<I...>)
    {
        (CheckArgument<T>(arguments[I]), ...);
        if (!IsTargetAlive(callback))
            return;
        void* packed[sizeof...(T) + 1] = {Pass<T>(arguments[I])..., nullptr};
        CallChain(callback, packed);
    }
};

// Stored argument types: int, float, string, bool and engine objects (one class serves every engine
// object type; the saved listener checks the value against the method's own parameter type).
template <class T> class FixedArgumentListenerCall : public DelegateListenerCallOf<T>
{
    ZM_GENERIC_CLASS(FixedArgumentListenerCall, DelegateListenerCallOf<T>, FixedArgumentListenerCallDefinition, T)
public:
    zm::Array<System::Object*>* fixedArguments;

    void ctor(ZentuEngine::Object* target, const zm::MethodRecord* method, T value)
    {
        fixedArguments = zm::Array<System::Object*>::New(1);
        DelegateListenerCallOf<T>::ctor(target, method);
        if constexpr (std::is_pointer_v<T>)
            fixedArguments->Data()[0] = value;
        else
            fixedArguments->Data()[0] = zm::Box(value);
    }
    void Invoke(zm::Array<System::Object*>*) override { DelegateListenerCallOf<T>::Invoke(fixedArguments); }

    ZM_DESCRIBE
        ZM_FIELD(fixedArguments, zm::FieldAttr::Private)
    ZM_END_DESCRIBE
};
} // namespace ZentuEngine::Events

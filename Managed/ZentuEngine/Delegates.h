#pragma once
// The shape every delegate type and static event of the managed engine API shares.
//
// Invoking: the invocation chain runs from the first delegate added to the last, each with the same
// arguments; the result is the last one's. An exception stops the chain and reaches the caller.
// Static events: a static field holding a delegate; adding combines, removing takes the handler out,
// and either result is cast to the event's delegate type (InvalidCastException otherwise) before it is
// stored. The owner's static constructor runs first.
//
// Asynchronous calls (BeginInvoke, EndInvoke): the chain runs on a thread of its own with the
// arguments packed, values boxed; EndInvoke waits and answers the result or raises the call's exception.
//
// Main thread, like the rest of the API; the event field is a managed static, never a C++ container.
#include <type_traits>

#include "Managed/ZentuEngine/ManagedChecks.h"
#include "Platform/ManagedRuntime/AsyncCall.h"
#include "Platform/ManagedRuntime/Boxing.h"
#include "Platform/ManagedRuntime/Invoke.h"

namespace ZentuEngine
{
namespace DelegateArguments
{
// The invoker's argument form: references as themselves, values by address.
template <class A> void* Pass(A& argument)
{
    if constexpr (std::is_pointer_v<A>)
        return const_cast<void*>(static_cast<const void*>(argument));
    else
        return &argument;
}
// The asynchronous call's argument form: references as themselves, values boxed (marked in values).
template <class A> System::Object* Boxed(A& argument, int index, uint64_t& values)
{
    if constexpr (std::is_pointer_v<A>)
        return argument;
    else
    {
        values |= uint64_t(1) << index;
        return zm::Box(argument);
    }
}
} // namespace DelegateArguments

template <class R, class... A> R InvokeDelegateChain(System::Delegate* delegate, A... arguments)
{
    zm::NotNull(delegate);
    void* packed[sizeof...(A) + 1] = {DelegateArguments::Pass(arguments)..., nullptr};
    System::Exception* exception = nullptr;
    System::Object* result = zm::InvokeDelegate(delegate, packed, &exception);
    if (exception)
        zm::Raise(exception);
    if constexpr (std::is_void_v<R>)
        return;
    else if constexpr (std::is_pointer_v<R>)
        return static_cast<R>(result);
    else
        return zm::Unbox<R>(result);
}

template <class... A>
System::AsyncResult* BeginInvokeDelegateChain(System::Delegate* delegate, System::AsyncCallback* callback,
                                              System::Object* asyncState, A... arguments)
{
    zm::NotNull(delegate);
    auto* packed = zm::Array<System::Object*>::New(sizeof...(A));
    uint64_t values = 0;
    int index = 0;
    ((packed->Data()[index] = DelegateArguments::Boxed(arguments, index, values), ++index), ...);
    return zm::BeginInvokeDelegate(delegate, packed, values, callback, asyncState);
}

template <class R> R EndInvokeDelegateChain(System::AsyncResult* result)
{
    System::Object* value = zm::EndInvokeDelegate(result);
    if constexpr (std::is_void_v<R>)
        return;
    else if constexpr (std::is_pointer_v<R>)
        return static_cast<R>(value);
    else
        return zm::Unbox<R>(value);
}

template <class Owner, class D> void AddEventHandler(D*& event, System::Delegate* handler)
{
    zm::EnsureClassConstructed(zm::ClassOf<Owner>());
    event = CheckedCast<D>(System::Delegate::Combine(event, handler));
}

template <class Owner, class D> void RemoveEventHandler(D*& event, System::Delegate* handler)
{
    zm::EnsureClassConstructed(zm::ClassOf<Owner>());
    event = CheckedCast<D>(System::Delegate::Remove(event, handler));
}
} // namespace ZentuEngine

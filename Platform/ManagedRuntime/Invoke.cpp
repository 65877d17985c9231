/*
 * Runs managed methods for native callers and turns a managed exception or a std::exception into
 * an exception object in the caller's slot. Invoke and its variants attach the thread, then work
 * inside Boundary; the general path goes on to Call, which picks the body, prepares a static
 * method's class or checks the receiver, and runs the invoker under a frame marker. Delegates are
 * split into their parts, each going through Invoke with a boundary of its own. The
 * unhandled-exception handlers form one combined delegate behind a strong handle, replaced under
 * g_HandlerMutex and called outside it.
 */
#include "Platform/ManagedRuntime/Invoke.h"

#include <cassert>

#include <mutex>
#include <new>
#include <stdexcept>

#include "Platform/ManagedRuntime/Boxing.h"
#include "Platform/ManagedRuntime/CoreLibrary.h"
#include "Platform/ManagedRuntime/GCHandle.h"
#include "Platform/ManagedRuntime/StackTrace.h"
#include "Platform/ManagedRuntime/Threads.h"

namespace System
{
ZM_BEGIN_CLASS(UnhandledExceptionEventArgs, CoreLibraryImage, "System", "UnhandledExceptionEventArgs")
    ZM_SERIALIZABLE()
    ZM_FIELD(_exception, zm::FieldAttr::Private)
    ZM_FIELD(_isTerminating, zm::FieldAttr::Private)
    ZM_PROPERTY_GET(ExceptionObject, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(IsTerminating, zm::MethodAttr::Public)
ZM_END_CLASS()
} // namespace System

namespace zm
{
namespace
{
// Runs call inside the boundary: a managed exception, or a C++ one turned managed, lands in the
// slot and the result is null.
template <class Call>
System::Object* Boundary(System::Exception** exception, Call&& call)
{
    // Cleared up front, so a null slot after the call means success even when the result is null.
    if (exception)
        *exception = nullptr;
    try
    {
        // Two levels are needed because a handler cannot catch what a sibling handler of the same
        // try throws: the managed exceptions raised in the inner handlers reach the outer one.
        try
        {
            return call();
        }
        catch (const std::bad_alloc&)
        {
            RaiseOutOfMemory();
        }
        catch (const std::exception& error)
        {
            RaiseException("System", "Exception", "%s", error.what());
        }
    }
    catch (const ManagedException& managed)
    {
        if (exception)
            *exception = managed.Exception();
    }
    return nullptr;
}

System::Object* Call(const MethodRecord* method, void* target, void** args)
{
    const MethodRecord* callee = method;
    // Only a method without a body is looked up in the target's class; one with a body runs as
    // given, even if the target's class overrides it. A null target skips the lookup, so a
    // bodyless method then ends in MissingMethodException, not in a null reference.
    if (callee->invoker == nullptr && target != nullptr)
        callee = VirtualMethodFor(static_cast<System::Object*>(target)->GetClass(), method);
    if (callee->invoker == nullptr)
        RaiseException("System", "MissingMethodException", "Method '%s' of '%s' has no body to call.", method->name,
                       method->klass->name);
    if (IsStatic(callee))
        EnsureClassConstructed(callee->klass);
    else if (target == nullptr)
        RaiseNullReference();
    FrameMarker frame(callee);
    return callee->invoker(callee, target, args);
}

std::mutex g_HandlerMutex;
// Starts as 0, which GCHandleTarget reads as null and FreeGCHandle ignores, so adding the first
// handler needs no special case.
uint32_t g_HandlersHandle; // a strong handle to the combined handler delegate
} // namespace

System::Object* Invoke(const MethodRecord* method, void* target, void** args, System::Exception** exception)
{
    EnsureCurrentThreadAttached();
    return Boundary(exception, [&] { return Call(method, target, args); });
}

System::Object* InvokeInstanceWithoutArguments(const MethodRecord* method, void* target,
                                               System::Exception** exception)
{
    EnsureCurrentThreadAttached();
    return Boundary(exception, [&] {
        FrameMarker frame(method);
        return method->invoker(method, target, nullptr);
    });
}

System::Object* InvokeWithConversion(const MethodRecord* method, void* target, System::Object** args, int count,
                                     System::Exception** exception)
{
    EnsureCurrentThreadAttached();
    // The conversion runs inside the boundary too, so a misfit argument is reported through the
    // same slot as a failure in the method.
    return Boundary(exception, [&] {
        // Equality here keeps the loop within parameterTypes; the limit of 32 below keeps it
        // within converted.
        if (count != static_cast<int>(method->parameterCount))
            RaiseException("System", "ArgumentException", "Method '%s' takes %u arguments, %d given.", method->name,
                           method->parameterCount, count);
        void* converted[32];
        if (count > 32)
            RaiseException("System", "ArgumentException", "Too many arguments.");
        for (int i = 0; i < count; ++i)
        {
            const TypeRecord* type = method->parameterTypes[i];
            System::Object* argument = args[i];
            if (type->byRef || !IsValueType(type->klass))
            {
                if (!type->byRef && argument && !IsSubclassOf(argument->GetClass(), type->klass))
                    RaiseException("System", "ArgumentException", "Argument %d of '%s' is no %s.", i, method->name,
                                   type->klass->name);
                converted[i] = argument;
            }
            else
            {
                if (argument == nullptr)
                    RaiseException("System", "ArgumentException", "Argument %d of '%s' must not be null.", i,
                                   method->name);
                ClassRecord* boxed = argument->GetClass();
                // A box fits its own class, and an enum and its underlying type fit each other:
                // with an enum over Int32, either box suits either parameter. Two different enums
                // over Int32 do not fit each other, and an Int32 box does not fit an Int64
                // parameter.
                bool fits = boxed == type->klass || (IsEnum(boxed) && boxed->elementClass == type->klass) ||
                            (IsEnum(type->klass) && type->klass->elementClass == boxed);
                if (!fits)
                    RaiseException("System", "ArgumentException", "Argument %d of '%s' is no %s.", i, method->name,
                                   type->klass->name);
                // The invoker gets the address of the value inside the box, not a copy.
                converted[i] = reinterpret_cast<char*>(argument) + kBoxedValueOffset;
            }
        }
        return Call(method, target, converted);
    });
}

void RunDefaultConstructor(System::Object* object, System::Exception** exception)
{
    // Cleared here as well because the paths that find no object or no constructor do not reach
    // Invoke.
    if (exception)
        *exception = nullptr;
    if (object == nullptr)
        return;
    const MethodRecord* constructor = DefaultConstructor(object->GetClass());
    if (constructor)
        Invoke(constructor, object, nullptr, exception);
}

namespace
{
constexpr uint32_t kMaxClosedParameters = 32;

// One delegate of a chain: a static method with a target is closed over its first argument (the
// target comes first, the delegate's arguments after it); otherwise the target is the receiver.
System::Object* InvokeDelegatePart(System::Delegate* part, void** args, System::Exception** exception)
{
    const MethodRecord* method = part->method;
    if (!IsStatic(method) || part->m_target == nullptr || method->parameterCount == 0)
        return Invoke(method, part->m_target, args, exception);
    void* closed[kMaxClosedParameters + 1] = {};
    uint32_t count = method->parameterCount;
    assert(count <= kMaxClosedParameters);
    closed[0] = part->m_target;
    // With three parameters and args {a, b}, closed becomes {target, a, b}; one argument fewer
    // than parameterCount is read.
    for (uint32_t i = 1; i < count; ++i)
        closed[i] = args[i - 1];
    return Invoke(method, nullptr, closed, exception);
}
} // namespace

System::Object* InvokeDelegate(System::Delegate* delegate, void** args, System::Exception** exception)
{
    if (exception)
        *exception = nullptr;
    if (delegate == nullptr)
        return nullptr;
    auto* multicast = IsSubclassOf(delegate->GetClass(), System::MulticastDelegate::StaticClass(), false)
                          ? static_cast<System::MulticastDelegate*>(delegate)
                          : nullptr;
    if (multicast == nullptr || multicast->invocationList == nullptr)
        return InvokeDelegatePart(delegate, args, exception);
    System::Object* result = nullptr;
    Array<System::Delegate*>* list = multicast->invocationList;
    for (int32_t i = 0; i < list->Length(); ++i)
    {
        System::Delegate* part = list->Data()[i];
        result = InvokeDelegatePart(part, args, exception);
        // Invoke clears the slot for each part, so the check has to come before the next one, or
        // the exception would be lost. With a null slot there is nothing to check and the
        // remaining parts run.
        if (exception && *exception)
            return nullptr;
    }
    return result;
}

void AddUnhandledExceptionHandler(System::Delegate* handler)
{
    std::lock_guard<std::mutex> lock(g_HandlerMutex);
    // Reading, combining and swapping the handle happen under one lock, so of two threads adding
    // at once neither overwrites the other's handler.
    auto* current = static_cast<System::Delegate*>(GCHandleTarget(g_HandlersHandle));
    System::Delegate* combined = System::Delegate::Combine(current, handler);
    FreeGCHandle(g_HandlersHandle);
    g_HandlersHandle = NewGCHandle(combined, GCHandleKind::Strong);
}

void RemoveUnhandledExceptionHandler(System::Delegate* handler)
{
    std::lock_guard<std::mutex> lock(g_HandlerMutex);
    auto* current = static_cast<System::Delegate*>(GCHandleTarget(g_HandlersHandle));
    // If no handler remains, the new handle holds null and RaiseUnhandledExceptionEvent returns
    // early.
    System::Delegate* remaining = System::Delegate::Remove(current, handler);
    FreeGCHandle(g_HandlersHandle);
    g_HandlersHandle = NewGCHandle(remaining, GCHandleKind::Strong);
}

void RaiseUnhandledExceptionEvent(System::Exception* exception)
{
    System::Delegate* handlers;
    {
        // The lock ends before any handler runs: std::mutex is not recursive, so a handler that
        // adds or removes handlers would otherwise deadlock.
        std::lock_guard<std::mutex> lock(g_HandlerMutex);
        handlers = static_cast<System::Delegate*>(GCHandleTarget(g_HandlersHandle));
    }
    if (handlers == nullptr || exception == nullptr)
        return;
    System::Exception* failure = nullptr;
    System::Object* sender = nullptr;
    // The allocation gets its own boundary, so running out of memory here drops the event instead
    // of throwing at the caller.
    auto* arguments = static_cast<System::UnhandledExceptionEventArgs*>(
        Boundary(&failure, [&] { return NewObject(System::UnhandledExceptionEventArgs::StaticClass()); }));
    if (arguments == nullptr)
        return;
    arguments->_exception = exception;
    bool multicast = IsSubclassOf(handlers->GetClass(), System::MulticastDelegate::StaticClass(), false);
    Array<System::Delegate*>* list = multicast ? static_cast<System::MulticastDelegate*>(handlers)->invocationList : nullptr;
    int32_t count = list ? list->Length() : 1;
    for (int32_t i = 0; i < count; ++i)
    {
        System::Delegate* part = list ? list->Data()[i] : handlers;
        void* args[] = {sender, arguments};
        Invoke(part->method, part->m_target, args, &failure); // a failing handler does not stop the others
    }
}
} // namespace zm

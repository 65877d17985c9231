#pragma once
// Calling managed methods from native code: the boundary where managed exceptions stop. Every entry
// here catches the C++ exception that carries a managed exception and hands the exception object to
// the caller's slot instead; nothing unwinds into engine frames. C++ exceptions that escape managed
// code become managed ones on the way (std::bad_alloc an OutOfMemoryException, others a
// System.Exception with their text).
//
// Any thread; an unattached thread is attached first. A static method's class runs its static
// constructor before the first call.
#include <cstdint>

#include "Platform/ManagedRuntime/Delegate.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/Records.h"

namespace zm
{
// Calls the method with the invoker's argument convention (Records.h). An abstract or interface
// method runs the target class's implementation. The result is the returned object, a boxed value
// (the two booleans come preboxed, so a call returning bool allocates nothing) or null for void and
// for a raised exception, which goes to *exception when exception is not null.
System::Object* Invoke(const MethodRecord* method, void* target, void** args, System::Exception** exception);
// Invoke for the engine's per-frame messages: an instance method with a body and no parameters on a
// target that is not null (the caller checked all three). Skips the lookups Invoke makes for every
// call; the boundary is the same.
System::Object* InvokeInstanceWithoutArguments(const MethodRecord* method, void* target,
                                               System::Exception** exception);
// As Invoke, with the arguments as objects: value-type parameters take a box of their class (or of
// an enum's underlying type) and are unboxed, references pass as they are. A count or class that
// does not fit raises ArgumentException into the slot.
System::Object* InvokeWithConversion(const MethodRecord* method, void* target, System::Object** args, int count,
                                     System::Exception** exception);
// Runs the nearest parameterless constructor of the object's class, if one is registered.
void RunDefaultConstructor(System::Object* object, System::Exception** exception);
// Calls each delegate of the invocation list in order with the same arguments; the result of the
// last. The first exception stops the list. A static method bound with a target is closed over its
// first parameter: the target is passed first, the arguments after it.
System::Object* InvokeDelegate(System::Delegate* delegate, void** args, System::Exception** exception);

// The unhandled-exception event: handlers are called with the exception, in the order they were
// added, each inside its own boundary (an exception from a handler is dropped). The handler list
// lives in uncollectable memory. Handlers are delegates whose method takes (Object sender,
// UnhandledExceptionEventArgs args).
void AddUnhandledExceptionHandler(System::Delegate* handler);
void RemoveUnhandledExceptionHandler(System::Delegate* handler);
void RaiseUnhandledExceptionEvent(System::Exception* exception);
} // namespace zm

namespace System
{
class UnhandledExceptionEventArgs : public Object
{
    ZM_CLASS(UnhandledExceptionEventArgs, Object)
public:
    Object* _exception;
    bool _isTerminating;
    Object* get_ExceptionObject() { return _exception; }
    bool get_IsTerminating() { return _isTerminating; }
};
} // namespace System

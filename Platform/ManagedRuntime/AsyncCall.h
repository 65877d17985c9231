#pragma once
// Asynchronous delegate calls: BeginInvoke runs a delegate's invocation chain on a thread of its own
// and hands back the call's System.AsyncResult at once; EndInvoke waits for the call and returns its
// result, or raises the exception the call ended with. The optional AsyncCallback runs on the call's
// thread once the result is stored, with the AsyncResult as its argument.
//
// The call's arguments, result and exception live in the AsyncResult's fields, so the collector sees
// them; the result stays reachable through a strong handle until the call's thread is done with it.
// Each call costs one thread: these calls are rare (nothing of the engine makes them).
#include <cstdint>

#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/Delegate.h"
#include "Platform/ManagedRuntime/Exception.h"

namespace zm
{
struct AsyncCallState;
}

namespace System
{
class AsyncResult;

// Called once an asynchronous call has completed: (AsyncResult).
class AsyncCallback : public MulticastDelegate
{
    ZM_CLASS(AsyncCallback, MulticastDelegate)
};

class AsyncResult : public Object
{
    ZM_CLASS(AsyncResult, Object)
public:
    Delegate* m_Delegate;
    zm::Array<Object*>* m_Arguments; // references as themselves, values boxed
    AsyncCallback* m_Callback;
    Object* m_AsyncState;
    Object* m_Result; // boxed for value types; null for void
    Exception* m_Exception;
    zm::AsyncCallState* m_State; // native: not a managed reference, not listed as a field

    bool get_IsCompleted();
    Object* get_AsyncState() { return m_AsyncState; }
    void Finalize() override;
};
} // namespace System

namespace zm
{
// Starts the chain of delegate on a new thread with arguments (references as themselves, values
// boxed; bit i of valueArguments set when argument i is a boxed value the method takes by value).
// NullReferenceException for a null delegate.
System::AsyncResult* BeginInvokeDelegate(System::Delegate* delegate, Array<System::Object*>* arguments,
                                         uint64_t valueArguments, System::AsyncCallback* callback,
                                         System::Object* asyncState);
// Waits for the call, then returns its result or raises its exception. A second EndInvoke of the
// same call raises InvalidOperationException; a null result raises ArgumentNullException.
System::Object* EndInvokeDelegate(System::AsyncResult* result);
} // namespace zm

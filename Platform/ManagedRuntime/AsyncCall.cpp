/*
 * Runs a delegate on a thread of its own and lets a caller collect the outcome once.
 * BeginInvokeDelegate stores the call in an AsyncResult and starts a detached thread; RunAsyncCall
 * invokes the delegate, stores its value or exception, signals completion and then runs the
 * callback. EndInvokeDelegate waits for that signal and returns the value or raises the exception.
 * The native state is shared by the thread and the AsyncResult's finalizer, each of which releases
 * it once.
 */
#include "Platform/ManagedRuntime/AsyncCall.h"

#include <atomic>
#include <cassert>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "Platform/ManagedRuntime/Boxing.h"
#include "Platform/ManagedRuntime/CoreLibrary.h"
#include "Platform/ManagedRuntime/GCHandle.h"
#include "Platform/ManagedRuntime/Invoke.h"
#include "Platform/ManagedRuntime/Threads.h"

namespace zm
{
// What the call's thread and the managed AsyncResult share: completion and whether EndInvoke ran.
// Owned by both; the last of the two to let go deletes it.
struct AsyncCallState
{
    std::mutex mutex;
    std::condition_variable completed;
    // done and ended are read and written under the mutex.
    bool done = false;
    bool ended = false;
    std::atomic<int> owners{2};
    uint32_t keepAlive = 0; // strong handle on the AsyncResult while the thread runs

    void Release()
    {
        // fetch_sub returns the count before the decrement: the first owner sees 2 and leaves, the
        // second sees 1 and deletes. Nothing may touch the state after its own Release.
        if (owners.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }
};

namespace
{
void RunAsyncCall(System::AsyncResult* result, uint64_t valueArguments)
{
    ThreadRecord* thread = AttachCurrentThread();
    Array<System::Object*>* arguments = result->m_Arguments;
    int32_t count = arguments ? int32_t(arguments->Length()) : 0;
    // The extra slot keeps data() a real pointer even for a call without arguments.
    std::vector<void*> packed(size_t(count) + 1, nullptr);
    for (int32_t i = 0; i < count; ++i)
    {
        System::Object* argument = arguments->Data()[i];
        // Bit i marks argument i as a value type, passed by the address inside its box; others
        // pass as the reference itself. A mask of 5 (binary 101) unboxes arguments 0 and 2.
        bool byValue = (valueArguments >> i) & 1;
        packed[size_t(i)] = byValue ? UnboxAddress(argument, argument->GetClass()) : argument;
    }
    System::Exception* exception = nullptr;
    System::Object* value = InvokeDelegate(result->m_Delegate, packed.data(), &exception);
    result->m_Result = value;
    result->m_Exception = exception;

    AsyncCallState* state = result->m_State;
    {
        // The result and exception are stored before done is set under the lock, so a waiter that
        // sees done also sees them.
        std::lock_guard<std::mutex> lock(state->mutex);
        state->done = true;
    }
    state->completed.notify_all();
    // Runs after completion is signalled, so a callback can call EndInvoke on its result without
    // waiting for itself.
    if (result->m_Callback != nullptr)
    {
        void* callbackArguments[] = {result, nullptr};
        System::Exception* callbackException = nullptr;
        InvokeDelegate(result->m_Callback, callbackArguments, &callbackException);
        if (callbackException != nullptr)
            RaiseUnhandledExceptionEvent(callbackException);
    }
    // Once the handle is freed the collector may finalize the result, so the state is reached
    // through the local pointer from here on.
    FreeGCHandle(state->keepAlive);
    state->Release();
    DetachThread(thread);
}
} // namespace

System::AsyncResult* BeginInvokeDelegate(System::Delegate* delegate, Array<System::Object*>* arguments,
                                         uint64_t valueArguments, System::AsyncCallback* callback,
                                         System::Object* asyncState)
{
    if (delegate == nullptr)
        RaiseNullReference();
    // The mask has one bit for each argument, hence at most 64.
    assert(arguments == nullptr || arguments->Length() <= 64);
    auto* result = New<System::AsyncResult>();
    result->m_Delegate = delegate;
    result->m_Arguments = arguments;
    result->m_Callback = callback;
    result->m_AsyncState = asyncState;
    result->m_State = new AsyncCallState;
    // Taken before the thread starts, since the thread is given only a plain pointer to the
    // result.
    result->m_State->keepAlive = NewGCHandle(result, GCHandleKind::Strong);
    std::thread(RunAsyncCall, result, valueArguments).detach();
    return result;
}

System::Object* EndInvokeDelegate(System::AsyncResult* result)
{
    if (result == nullptr)
        RaiseException("System", "ArgumentNullException", "Value cannot be null.\nParameter name: result");
    AsyncCallState* state = result->m_State;
    {
        std::unique_lock<std::mutex> lock(state->mutex);
        if (state->ended)
            RaiseException("System", "InvalidOperationException",
                           "EndInvoke can only be called once for each asynchronous operation.");
        // Set before waiting, so a second caller is refused even while the first is still blocked.
        state->ended = true;
        state->completed.wait(lock, [state] { return state->done; });
    }
    // The delegate's exception surfaces here, on the thread that ends the call.
    if (result->m_Exception != nullptr)
        Raise(result->m_Exception);
    return result->m_Result;
}
} // namespace zm

namespace System
{
bool AsyncResult::get_IsCompleted()
{
    std::lock_guard<std::mutex> lock(m_State->mutex);
    return m_State->done;
}

// Runs once the thread has let go of the result (its strong handle is gone), so only the state's
// second owner is left to release.
void AsyncResult::Finalize()
{
    // The state is null for a result that BeginInvokeDelegate did not set up.
    if (m_State != nullptr)
        m_State->Release();
    m_State = nullptr;
}

ZM_BEGIN_CLASS(AsyncCallback, CoreLibraryImage, "System", "AsyncCallback")
ZM_END_CLASS()

ZM_BEGIN_CLASS(AsyncResult, CoreLibraryImage, "System", "AsyncResult")
    ZM_FIELD(m_Delegate, zm::FieldAttr::Private)
    ZM_FIELD(m_Arguments, zm::FieldAttr::Private)
    ZM_FIELD(m_Callback, zm::FieldAttr::Private)
    ZM_FIELD(m_AsyncState, zm::FieldAttr::Private)
    ZM_FIELD(m_Result, zm::FieldAttr::Private)
    ZM_FIELD(m_Exception, zm::FieldAttr::Private)
    ZM_PROPERTY_GET(IsCompleted, zm::MethodAttr::Public | zm::MethodAttr::Virtual)
    ZM_PROPERTY_GET(AsyncState, zm::MethodAttr::Public | zm::MethodAttr::Virtual)
ZM_END_CLASS()
} // namespace System

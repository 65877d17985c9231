/*
 * Exposes AsyncOperation to the coroutine code as a table of functions that take the operation as
 * an untyped pointer. The table has static storage, so the pointer handed over stays valid.
 */
#include "Runtime/SceneLoading/AsyncOperationCoroutineWait.h"

#include "Runtime/Mono/CoroutineWaits.h"
#include "Runtime/SceneLoading/AsyncOperation.h"

namespace
{
AsyncOperation& Operation(void* operation)
{
    return *static_cast<AsyncOperation*>(operation);
}

// The fourth entry forgets the callback without running its cleanup, unlike
// CancelCompletionCallback.
const AsyncOperationWaitHooks kHooks = {
    [](void* operation) { return Operation(operation).IsDone(); },
    [](void* operation) { return Operation(operation).HasCompletionCallback(); },
    [](void* operation, DelayedCallback completion, Object* target, void* userData, DelayedCallCleanup cleanup)
    { Operation(operation).SetCompletionCallback(completion, target, userData, cleanup); },
    [](void* operation) { Operation(operation).SetCompletionCallback(nullptr, nullptr, nullptr, nullptr); },
    [](void* operation) { Operation(operation).Retain(); },
    [](void* operation) { Operation(operation).Release(); },
};
} // namespace

void InstallAsyncOperationCoroutineWait()
{
    SetAsyncOperationWaitHooks(&kHooks);
}

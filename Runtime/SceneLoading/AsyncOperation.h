#pragma once
// AsyncOperation: the reference-counted base of every queued loading or unloading operation. Whoever
// holds the operation (its creator, the preload manager's queue, a managed wrapper, a waiting
// coroutine) holds one reference; the last Release deletes it. A coroutine that yields on an operation
// is resumed through the completion callback, which names its target object by instance ID so that a
// behaviour destroyed meanwhile is not called (only its cleanup runs).
//
// Threads: Retain and Release from any thread (atomic count). The callbacks are set, invoked and
// cancelled on the main thread only.
#include <cstdint>

class Object;

class AsyncOperation
{
public:
    typedef void (*CompletionCallback)(Object* target, void* userData);
    typedef void (*CleanupCallback)(void* userData);

    AsyncOperation() = default;
    virtual ~AsyncOperation() = default;
    AsyncOperation(const AsyncOperation&) = delete;
    AsyncOperation& operator=(const AsyncOperation&) = delete;

    virtual bool IsDone() = 0;
    // 0 to 1.
    virtual float GetProgress() = 0;
    virtual int GetPriority() { return 0; }
    virtual void SetPriority(int) {}
    // False holds a finished operation back from completing (a scene kept from activating).
    virtual bool GetAllowIntegration() { return true; }
    virtual void SetAllowIntegration(bool) {}

    void Retain();
    // The last reference deletes the operation.
    void Release();
    int GetReferenceCount() const { return __atomic_load_n(&m_ReferenceCount, __ATOMIC_SEQ_CST); }

    // Replaces an earlier callback without calling it. target may be null (stored as instance ID 0).
    void SetCompletionCallback(CompletionCallback completion, Object* target, void* userData, CleanupCallback cleanup);
    bool HasCompletionCallback() const { return m_Completion != nullptr; }
    // Calls the completion with the target when it still resolves, then the cleanup, then forgets both.
    void InvokeCompletionCallback();
    // Calls only the cleanup (when a completion is set) and forgets both.
    void CancelCompletionCallback();

private:
    int m_ReferenceCount = 1;
    CompletionCallback m_Completion = nullptr;
    CleanupCallback m_Cleanup = nullptr;
    void* m_UserData = nullptr;
    int32_t m_Target = 0;
};

// Null does nothing.
inline void ReleaseAsyncOperation(AsyncOperation* operation)
{
    if (operation != nullptr)
        operation->Release();
}

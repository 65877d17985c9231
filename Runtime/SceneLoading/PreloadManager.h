#pragma once
// Loading that must not stall the frame. An operation has two halves: Perform runs on the loading
// thread "ZentuPreload" and reads; the integration half runs on the main thread a slice at a time inside
// each frame (UpdatePreloading) and makes what was read live. The PreloadManager owns the thread, the
// two queues between the halves and the per-frame budget.
//
// Life of an operation: created with one reference (the creator's); QueueOperation adds the queue's;
// the loading thread takes it (pending -> integration queue, state 0) and performs it (state 1); the
// main thread integrates and completes it (state 2, completion callback, queue reference released).
// Operations are taken highest priority first, first in first out among equals, and completed strictly
// in the order they were taken: one that may not complete yet holds back those behind it.
//
// Threads and locks: the main thread queues, integrates, completes and stops; the loading thread only
// takes and performs. The queue mutex guards both queues and is held only around queue changes and the
// priority and must-complete queries. The loading thread starts lazily, at the first integration
// attempt after something was queued (the next UpdatePreloading or a blocking wait), and idles on the
// work semaphore, whose count is the number of queued operations, until Stop.
//
// Budget per frame by the loading thread's priority (whole milliseconds): low 2, below normal 4 (the
// default), normal 10, high 50, anything else 4. The clock is read only between operations, so an
// operation's IntegrateTimeSliced must keep to the budget it is handed.
#include <cstdint>

#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/SceneLoading/AsyncOperation.h"

class PreloadManagerOperation : public AsyncOperation
{
public:
    enum State
    {
        kQueuedOrPerforming = 0,
        kPerformed = 1,
        kDone = 2
    };

    bool IsDone() override { return GetState() == kDone; }
    float GetProgress() override;
    int GetPriority() override { return __atomic_load_n(&m_Priority, __ATOMIC_SEQ_CST); }
    void SetPriority(int priority) override { __atomic_store_n(&m_Priority, priority, __ATOMIC_SEQ_CST); }

    // Loading thread: reads.
    virtual void Perform() = 0;
    // Main thread, every frame while the operation heads the integration queue, also while Perform
    // still runs. False when time ran out or nothing can be integrated yet.
    virtual bool IntegrateTimeSliced(int /*budgetMilliseconds*/) { return true; }
    // Main thread, once, right before completion.
    virtual void IntegrateMainThread() {}
    // True: the next frame blocks until every queued operation is done instead of time-slicing.
    virtual bool MustCompleteImmediately() { return false; }
    // False: after Perform the loading thread waits for this operation's IntegrateMainThread before it
    // takes the next one.
    virtual bool MayProceedBeforeIntegration() { return true; }

    int GetState() const { return __atomic_load_n(&m_State, __ATOMIC_SEQ_CST); }
    void SetState(int state) { __atomic_store_n(&m_State, state, __ATOMIC_SEQ_CST); }

protected:
    // Written by either half, read by the main thread at any time.
    void SetProgress(float progress) { __atomic_store(&m_Progress, &progress, __ATOMIC_SEQ_CST); }
    // For the persistent manager's progress record, which writes it from the loading thread.
    volatile float* GetProgressTarget() { return &m_Progress; }

private:
    int m_State = kQueuedOrPerforming;
    int m_Priority = 0;
    volatile float m_Progress = 0.0f;
};

enum IntegrateFlags
{
    kIntegrateShuttingDown = 1,     // never start the thread; complete whatever the allow-integration flag says
    kIntegrateIgnoreAllowFlag = 2   // complete whatever the allow-integration flag says
};

class PreloadManager : public Thread
{
public:
    static constexpr int kNoBudgetLimit = 0x7FFFFFFF;

    PreloadManager();
    ~PreloadManager();

    // Main thread. Takes a reference for the queue; the thread is not started here.
    void QueueOperation(PreloadManagerOperation* operation);
    // Main thread, once per frame: integrates within the budget, or blocks when an operation must
    // complete immediately.
    void UpdatePreloading();
    // Main thread: blocks, with the loading thread at high priority, until both queues are empty;
    // completes operations whose integration is not allowed.
    void WaitForAllOperations();
    // Main thread: integrates the head of the integration queue within the budget and completes it
    // when it can; true when one was completed. flags: IntegrateFlags.
    bool IntegrateNext(int flags, int budgetMilliseconds);
    PreloadManagerOperation* PeekIntegrationQueue();
    bool HasPendingOperations();
    void StartThreadIfNeeded(bool shuttingDown);
    // Main thread: completes the operation being performed, cancels and releases the pending ones
    // without performing them, and joins the thread. Harmless when repeated.
    void Stop();

    static int IntegrationBudgetForPriority(int priority);

private:
    static void* PreloadThreadEntry(void* manager);
    void PreloadThreadLoop();
    void PerformNextOperation();
    PreloadManagerOperation* TakeHighestPriorityOperation();

    Semaphore m_WorkSemaphore;
    Semaphore m_IntegrationSemaphore;
    Mutex m_QueueMutex;
    dynamic_array<PreloadManagerOperation*> m_PendingQueue{kMemSerialization};
    dynamic_array<PreloadManagerOperation*> m_IntegrationQueue{kMemSerialization};
    void* m_ScriptingDomain = nullptr;
};

// The one manager, created on first use. Main thread.
PreloadManager& GetPreloadManager();
PreloadManager* GetPreloadManagerIfExists();
// The player loop's per-frame step.
void UpdatePreloading();
// Player shutdown: stop the manager when there is one; then destroy it (stopping it first).
void StopPreloadManager();
void DestroyPreloadManager();

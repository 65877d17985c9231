/*
 * Runs queued operations on a loading thread and finishes them on the main thread in slices. Each
 * operation moves from the pending queue to the integration queue when the loading thread takes
 * it, and leaves that queue when IntegrateNext completes it. UpdatePreloading,
 * WaitForAllOperations and Stop all drive IntegrateNext, differing in flags and budget. One
 * semaphore wakes the loading thread for work; the other holds it back until the main-thread half
 * of an operation that demands this has run.
 */
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/SceneLoading/PreloadManager.h"

#include "Runtime/Core/Memory/AllocatorRouter.h"
#include "Runtime/SceneLoading/LoadingClock.h"
#include "Runtime/SceneLoading/SceneLoadingHooks.h"

namespace
{
// The loading thread reads nested objects through the transfers; 128 KiB is enough for that in an
// optimised build. Sanitizers put red zones around every frame, so they get more room.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr size_t kPreloadThreadStackSize = 0x20000 * 8;
#else
constexpr size_t kPreloadThreadStackSize = 0x20000;
#endif
constexpr size_t kPreloadThreadTempAllocatorSize = 0x40000;
constexpr int kPreloadThreadProcessorHint = 1;

PreloadManager* s_PreloadManager = nullptr;
} // namespace

float PreloadManagerOperation::GetProgress()
{
    float progress;
    // The generic atomic form is used because the _n variants take only integers and pointers, not
    // a float.
    __atomic_load(&m_Progress, &progress, __ATOMIC_SEQ_CST);
    return progress;
}

PreloadManager::PreloadManager()
{
    SetName("ZentuPreload");
    // The thread's priority also selects the frame budget in UpdatePreloading, so changing it
    // changes both.
    SetPriority(kBelowNormalPriority);
}

PreloadManager::~PreloadManager()
{
    // The thread uses this class's queues and semaphores, so it must be joined before those
    // members are destroyed.
    Stop();
}

int PreloadManager::IntegrationBudgetForPriority(int priority)
{
    switch (priority)
    {
    case 0: return 2;
    case 1: return 4;
    case 2: return 10;
    case 3: return 4;
    case 4: return 50;
    default: return 4;
    }
}

void PreloadManager::QueueOperation(PreloadManagerOperation* operation)
{
    ScopedMutexLock lock(m_QueueMutex);
    // The queue holds its own reference, so the operation survives even if the creator releases at
    // once.
    operation->Retain();
    m_PendingQueue.push_back(operation);
    // Signalled after the push, so the wake-up it causes finds the operation in the queue.
    m_WorkSemaphore.Signal();
}

PreloadManagerOperation* PreloadManager::PeekIntegrationQueue()
{
    ScopedMutexLock lock(m_QueueMutex);
    // The pointer stays valid after the lock is dropped, because the loading thread only appends
    // to this queue and the main thread alone removes from it.
    return m_IntegrationQueue.empty() ? nullptr : m_IntegrationQueue[0];
}

bool PreloadManager::HasPendingOperations()
{
    ScopedMutexLock lock(m_QueueMutex);
    return !m_PendingQueue.empty() || !m_IntegrationQueue.empty();
}

void PreloadManager::StartThreadIfNeeded(bool shuttingDown)
{
    if (shuttingDown || IsRunning())
        return;
    {
        ScopedMutexLock lock(m_QueueMutex);
        if (m_PendingQueue.empty())
            return;
    }
    SceneLoadingHooks& hooks = GetSceneLoadingHooks();
    // Asked for on the main thread and stored before Run, because the new thread attaches itself
    // to this domain as its first steps.
    m_ScriptingDomain = hooks.currentScriptingDomain ? hooks.currentScriptingDomain() : nullptr;
    Run(&PreloadThreadEntry, this, kPreloadThreadStackSize, kPreloadThreadProcessorHint);
}

void* PreloadManager::PreloadThreadEntry(void* manager)
{
    static_cast<PreloadManager*>(manager)->PreloadThreadLoop();
    return nullptr;
}

void PreloadManager::PreloadThreadLoop()
{
    GetAllocatorRouter().SetTempAllocatorSize(kPreloadThreadTempAllocatorSize);
    SceneLoadingHooks& hooks = GetSceneLoadingHooks();
    CallSceneLoadingHook(hooks.attachThreadToScriptingDomain, m_ScriptingDomain);
    m_ScriptingDomain = nullptr;
    for (;;)
    {
        // One wake-up per queued operation (and one from Stop), so one operation per wake-up.
        m_WorkSemaphore.WaitForSignal();
        GetGlobalCallbacks().loadingThreadWakeUp.Invoke();
        // Checked before taking work, so once quit is signalled the pending operations stay
        // unperformed and Stop can cancel them.
        if (IsQuitSignaled())
        {
            CallSceneLoadingHook(hooks.detachThreadFromScriptingDomain);
            return;
        }
        PerformNextOperation();
        GetAllocatorRouter().ThreadFrameMaintenance();
    }
}

PreloadManagerOperation* PreloadManager::TakeHighestPriorityOperation()
{
    ScopedMutexLock lock(m_QueueMutex);
    if (m_PendingQueue.empty())
        return nullptr;
    size_t best = 0;
    int bestPriority = m_PendingQueue[0]->GetPriority();
    for (size_t i = 1; i < m_PendingQueue.size(); ++i)
    {
        int priority = m_PendingQueue[i]->GetPriority();
        // The strict comparison keeps the earliest among equals: priorities 0, 5, 5 select index
        // 1.
        if (priority > bestPriority)
        {
            best = i;
            bestPriority = priority;
        }
    }
    PreloadManagerOperation* operation = m_PendingQueue[best];
    // Erasing shifts the rest down and keeps their order, which first in, first out depends on.
    // The queue's reference moves along with the pointer, so the count is unchanged.
    m_PendingQueue.erase(m_PendingQueue.begin() + best);
    // It joins the integration queue before it is performed, so the main thread may already slice
    // through what it hands over while it reads.
    m_IntegrationQueue.push_back(operation);
    return operation;
}

void PreloadManager::PerformNextOperation()
{
    PreloadManagerOperation* operation = TakeHighestPriorityOperation();
    if (operation == nullptr)
        return;
    operation->Perform();
    // Asked before the state changes: once it is performed the main thread may complete and release it.
    bool mayProceed = operation->MayProceedBeforeIntegration();
    operation->SetState(PreloadManagerOperation::kPerformed);
    // IntegrateNext gives the matching signal after IntegrateMainThread. Only the local copy of
    // the answer is used here, as the operation may already be gone.
    if (!mayProceed)
        m_IntegrationSemaphore.WaitForSignal();
}

bool PreloadManager::IntegrateNext(int flags, int budgetMilliseconds)
{
    // Every integration attempt may start the thread, which is why queueing alone does not.
    StartThreadIfNeeded((flags & kIntegrateShuttingDown) != 0);

    SceneLoadingHooks& hooks = GetSceneLoadingHooks();
    // Uploads and procedural textures are served before the queue is looked at, so they advance
    // even when no operation is waiting.
    CallSceneLoadingHook(hooks.uploadPendingTextures);
    if (hooks.proceduralTexturesProcessing != nullptr && hooks.proceduralTexturesProcessing())
        CallSceneLoadingHook(hooks.updateProceduralTextures, (flags & kIntegrateShuttingDown) != 0);

    PreloadManagerOperation* operation = PeekIntegrationQueue();
    if (operation == nullptr)
        return false;
    // Read before the slice: an operation completes only after a slice that began once its Perform had
    // returned, so nothing it handed over in its last moments is left behind.
    int state = operation->GetState();
    if (!operation->IntegrateTimeSliced(budgetMilliseconds))
        return false;
    // With flags 0, an operation whose integration is not allowed stays at the head even when
    // fully performed, and everything behind it waits. Either flag overrides this.
    bool blocked = (flags & (kIntegrateShuttingDown | kIntegrateIgnoreAllowFlag)) == 0 &&
                   !operation->GetAllowIntegration();
    if (state != PreloadManagerOperation::kPerformed || blocked)
        return false;

    {
        ScopedMutexLock lock(m_QueueMutex);
        // The loading thread may have appended since the peek, but only at the back, so the first
        // element is still this operation.
        m_IntegrationQueue.erase(m_IntegrationQueue.begin());
    }
    operation->IntegrateMainThread();
    // If the loading thread has not reached its wait yet, the semaphore keeps the count and the
    // wait returns at once.
    if (!operation->MayProceedBeforeIntegration())
        m_IntegrationSemaphore.Signal();
    // Set before the callback, so a callback that asks IsDone gets true.
    operation->SetState(PreloadManagerOperation::kDone);
    operation->InvokeCompletionCallback();
    // Drops the queue's reference, possibly the last one; the operation must not be touched after
    // this.
    operation->Release();
    return true;
}

void PreloadManager::UpdatePreloading()
{
    bool mustComplete = false;
    {
        // One lock spans both loops; otherwise an operation could change queues between them and
        // be missed.
        ScopedMutexLock lock(m_QueueMutex);
        for (PreloadManagerOperation* operation : m_PendingQueue)
            mustComplete = mustComplete || operation->MustCompleteImmediately();
        for (PreloadManagerOperation* operation : m_IntegrationQueue)
            mustComplete = mustComplete || operation->MustCompleteImmediately();
    }
    if (mustComplete)
    {
        // Drains both queues, not just the operation that asked for it.
        WaitForAllOperations();
        return;
    }

    const int budget = IntegrationBudgetForPriority(GetPriority());
    const uint64_t start = LoadingClockNanoseconds();
    int remaining = budget;
    // Ends when the head cannot complete or time is up. With a budget of 4, a completion after 1.7
    // ms counts as 1 and leaves 3; one at 4.2 ms leaves 0 and ends the loop.
    while (IntegrateNext(0, remaining))
    {
        remaining = budget - ElapsedWholeMilliseconds(start);
        if (remaining < 1)
            break;
    }
}

void PreloadManager::WaitForAllOperations()
{
    // Restored at the end; otherwise later frames would integrate with the high-priority budget.
    const int priority = GetPriority();
    SetPriority(kHighPriority);
    while (HasPendingOperations())
    {
        IntegrateNext(kIntegrateIgnoreAllowFlag, kNoBudgetLimit);
        Thread::Sleep(0.010);
        Thread::Sleep(0.001);
    }
    SetPriority(priority);
}

void PreloadManager::Stop()
{
    // The quit flag must be set before the wake-up, or the woken thread could miss it and go back
    // to waiting.
    SignalQuit();
    m_WorkSemaphore.Signal();
    // Completes the operation being performed, which also releases a thread that waits for an
    // operation's main-thread part.
    for (;;)
    {
        bool integrating;
        {
            ScopedMutexLock lock(m_QueueMutex);
            integrating = !m_IntegrationQueue.empty();
        }
        // Both conditions are needed: the thread may exit while a performed operation still awaits
        // integration, and the queue may be empty while the thread is still running.
        if (!IsRunning() && !integrating)
            break;
        // The shutting-down flag keeps this call from starting a new thread for pending operations
        // after the old one has exited.
        IntegrateNext(kIntegrateShuttingDown, kNoBudgetLimit);
        Thread::Sleep(0.010);
    }
    WaitForExit(false);
    // Signals for operations that were never taken may remain; cleared, they cannot wake a later
    // thread for nothing.
    m_WorkSemaphore.Reset();

    ScopedMutexLock lock(m_QueueMutex);
    for (PreloadManagerOperation* operation : m_PendingQueue)
    {
        // A creator may still hold a reference, so the callback is cancelled as well as the
        // queue's reference released.
        operation->CancelCompletionCallback();
        operation->Release();
    }
    m_PendingQueue.ClearAndDeallocate();
    m_ScriptingDomain = nullptr;
}

PreloadManager& GetPreloadManager()
{
    if (s_PreloadManager == nullptr)
        s_PreloadManager = new PreloadManager();
    return *s_PreloadManager;
}

PreloadManager* GetPreloadManagerIfExists()
{
    return s_PreloadManager;
}

void UpdatePreloading()
{
    GetPreloadManager().UpdatePreloading();
}

void StopPreloadManager()
{
    if (s_PreloadManager != nullptr)
        s_PreloadManager->Stop();
}

void DestroyPreloadManager()
{
    // The destructor stops the thread first; deleting a null pointer does nothing.
    delete s_PreloadManager;
    s_PreloadManager = nullptr;
}

/*
 * Runs the kit's solver phases on a fixed set of worker threads. StartThreads pairs each Thread
 * with a GIWorkerSlot of the same index; ExecuteOnAllThreads puts a task in each slot, wakes the
 * workers and waits for all of them. Workers sleep between phases and leave their loop only once
 * quit is signalled.
 */
#include "Runtime/GI/Enlighten/HLRTThreadGroup.h"

#include <algorithm>
#include <pthread.h>

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Utilities/Logging.h"

namespace
{
void* GIWorkerThreadMain(void* userData)
{
    GIWorkerSlot& slot = *static_cast<GIWorkerSlot*>(userData);
    Thread& thread = *slot.thread;
    PrintToConsole("  Thread -> id: %lx -> priority: %d \n", static_cast<unsigned long>(pthread_self()),
                   thread.GetPriority());
    while (!thread.IsQuitSignaled())
    {
        slot.start.WaitForSignal();
        if (thread.IsQuitSignaled())
            break;
        // A wake-up without a task still signals done; ExecuteOnAllThreads resets done before each
        // start, which discards such a leftover.
        if (slot.task != nullptr)
            RunGIWorkerTask(*slot.task);
        // Task and start are cleared before done is signalled. Once released, the caller may store
        // the next task and signal start, and a later clear would wipe both.
        slot.task = nullptr;
        // A surplus start signal must not run the next phase's entry twice.
        slot.start.Reset();
        slot.done.Signal();
    }
    return nullptr;
}
} // namespace

void RunGIWorkerTask(Enlighten::TaskProcessor& task)
{
    // The limiter is asked after a step, so at least one step is attempted even when it wants to
    // stop at once.
    for (;;)
    {
        const bool tookWork = Enlighten::ExecuteTaskStep(task.worker, task.threadIndex);
        // The limiter hears of every step, the last one included.
        const bool stop = task.limiter != nullptr && task.limiter->ShouldStop();
        if (!tookWork || stop)
            return;
    }
}

int32_t CalculateGIWorkerThreadCount(int32_t processorCount, float runtimeCPUUsage)
{
    const float share = std::clamp(runtimeCPUUsage / 100.0f, 0.0f, 1.0f);
    // 8 processors at 25 percent give 2 threads; 6 give 1.5, truncated to 1.
    const int32_t count = std::min(int32_t(float(processorCount) * share), processorCount);
    return count < 2 ? 1 : count;
}

HLRTThreadGroup::HLRTThreadGroup(int32_t threadCount)
    : m_ThreadCount(threadCount), m_Threads(kMemDynamicArray), m_Slots(kMemDynamicArray)
{
}

HLRTThreadGroup::~HLRTThreadGroup()
{
    ShutdownGIWorkerThreads();
}

void HLRTThreadGroup::Release()
{
    ZentuDelete(this, kMemGI);
}

void HLRTThreadGroup::StartThreads()
{
    // The old workers must be joined and deleted before their pointers are replaced.
    ShutdownGIWorkerThreads();
    m_Threads.ResizeWithValue(size_t(GetNumThreads()), nullptr);
    m_Slots.ResizeWithValue(size_t(GetNumThreads()), nullptr);
    CreateGIWorkerThreads();
    StartGIWorkerThreads();
}

void HLRTThreadGroup::StopThreads()
{
    ShutdownGIWorkerThreads();
}

void HLRTThreadGroup::CreateGIWorkerThreads()
{
    for (size_t i = 0; i < m_Threads.size(); ++i)
    {
        m_Threads[i] = ZentuNew<Thread>(kMemGI);
        m_Slots[i] = ZentuNew<GIWorkerSlot>(kMemGI);
    }
}

void HLRTThreadGroup::StartGIWorkerThreads()
{
    PrintToConsole("Setting up %d worker threads for Enlighten.\n", GetNumThreads());
    for (size_t i = 0; i < m_Threads.size(); ++i)
    {
        GIWorkerSlot& slot = *m_Slots[i];
        slot.task = nullptr;
        slot.thread = m_Threads[i];
        slot.start.Reset();
        m_Threads[i]->SetName("EnlightenWorker");
        // Given before the start, so that Run applies it: a thread setting its own priority would race
        // with Run's bookkeeping after the thread was created.
        m_Threads[i]->SetPriority(kBelowNormalPriority);
        m_Threads[i]->Run(&GIWorkerThreadMain, &slot, 0, -1);
    }
}

void HLRTThreadGroup::ShutdownGIWorkerThreads()
{
    for (size_t i = 0; i < m_Threads.size(); ++i)
    {
        if (m_Threads[i] == nullptr)
            continue;
        // The quit flag is set (with a barrier) before the wake-up, so the worker sees it after its wait.
        m_Threads[i]->SignalQuit();
        m_Slots[i]->start.Signal();
        m_Threads[i]->WaitForExit(false);
    }
    // Deletion waits until every worker has been joined, since a running one still uses its Thread
    // and its slot's semaphores. The nulls let a second shutdown, such as the destructor's after
    // StopThreads, skip the entries.
    for (Thread*& thread : m_Threads)
    {
        ZentuDelete(thread, kMemGI);
        thread = nullptr;
    }
    for (GIWorkerSlot*& slot : m_Slots)
    {
        ZentuDelete(slot, kMemGI);
        slot = nullptr;
    }
}

void HLRTThreadGroup::ExecuteOnAllThreads(Enlighten::TaskProcessor* entries, const char*)
{
    // Needs one entry per slot and running threads. Task and done are set before start, because
    // the worker may run and finish as soon as it is signalled. All workers are started before the
    // first wait, so they run in parallel.
    for (size_t i = 0; i < m_Slots.size(); ++i)
    {
        m_Slots[i]->task = &entries[i];
        m_Slots[i]->done.Reset();
        m_Slots[i]->start.Signal();
    }
    for (size_t i = 0; i < m_Slots.size(); ++i)
        m_Slots[i]->done.WaitForSignal();
}

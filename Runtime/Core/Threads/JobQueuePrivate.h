#pragma once
// Inside the job system: the records, the queue and the operations that the batch dispatcher and fence
// groups build on. Only the job system's own sources include this.
//
// Group tags. A group's tag only grows. Scheduled with tag T, its fence carries T + 2; while queued
// the tag is T, while its jobs are taken and run T + 1, once finished T + 2. A fence (group, t) is
// finished exactly when the group's tag is neither t - 2 nor t - 1, which stays true after the record
// is reused, because reuse keeps counting up from T + 2. Fence tags are therefore even; an odd tag
// marks a fence-group holder that is still being filled (FenceGroup.h).
//
// Pending word of a group:
//   bit 31      queued mark: set while the group's node sits in (or has just left) a group queue
//   bits 0..30  jobs not yet finished
// Whoever brings the whole word to 0 recycles the group's node; the queued mark keeps the record
// alive until the thread that dequeues the node is done with it.
#include "Runtime/Core/Threads/JobQueue.h"
#include "Runtime/Core/Threads/LockFreeQueue.h"
#include "Runtime/Core/Threads/LockFreeStack.h"
#include "Runtime/Core/Threads/Semaphore.h"

class Thread;

enum JobScheduleKind
{
    kScheduleKindQueue = 0,      // the first-in-first-out group queue
    kScheduleKindReadyStack = 1, // straight onto the ready stack
    kScheduleKindMainThread = 4  // the main-thread group queue
};

const uint32_t kGroupQueuedMark = 0x80000000u;
const uint32_t kForEachIndexBit = 0x80000000u;
const uint32_t kFenceGroupHolderTag = 1;

struct JobInfo
{
    LockFreeNode link;
    union
    {
        JobFunc* single;
        JobForEachFunc* forEach; // when the index word has kForEachIndexBit
    } function;
    void* userData;
    uint32_t index;
    JobGroup* group;
};

struct alignas(16) JobGroup
{
    AtomicTaggedWord state; // first job of the chain (null once taken), tag
    uint32_t pending;       // see above; changed atomically
    JobInfo* lastJob;
    JobFunc* combine;
    void* combineData;
    LockFreeQueueNode* node; // its payload[0] is this group
    JobFence dependency;
    int kind;     // read atomically: a waiter holding a stale fence may look at it during reuse
    int jobCount; // as created, for waking workers
};

class JobQueue
{
public:
    explicit JobQueue(int workerCount);
    ~JobQueue();
    JobQueue(const JobQueue&) = delete;
    JobQueue& operator=(const JobQueue&) = delete;

    // A group of jobCount jobs linked in order (fill them through FirstJob and LoadLink), or of none.
    // An empty dependency is stored as the default one unless noDefaultDependency.
    JobGroup* CreateGroup(int jobCount, const JobFence& dependency, bool noDefaultDependency);
    static JobInfo* FirstJob(JobGroup* group);
    // Publishes the group. A group without jobs is recycled and yields the empty fence.
    JobFence ScheduleGroup(JobGroup* group, int kind);
    // For batches: marks the group queued and returns its fence without publishing it; the caller
    // links the groups' nodes and publishes them together with EnqueueGroupChain.
    JobFence PrepareGroupForChain(JobGroup* group);
    void EnqueueGroupChain(LockFreeQueueNode* first, LockFreeQueueNode* last, int jobCount);

    void WaitForGroup(JobGroup* group, uint32_t tag, bool helpMainThreadQueue);
    bool ExecuteOneJob();
    bool ExecuteMainThreadGroup();

    int GetWorkerCount() const { return m_WorkerCount; }
    const JobFence& GetNullFence() const { return m_NullFence; }

private:
    static void* WorkerMain(void* queue);
    void WorkerLoop();

    bool ExecuteJob(JobInfo* job, uint32_t newTag, uint32_t decrement);
    bool ExecuteReadyJob();
    bool StartQueuedGroup();
    int TakeGroupJobs(JobGroup* group, AtomicTaggedWord seen, uint32_t decrement);
    void DropQueuedMark(JobGroup* group);
    JobInfo* PopJobOfGroup(JobGroup* group, uint32_t fenceTag);
    void WaitForDependency(const JobFence& dependency);
    void MoveQueuedGroupToReadyStack();
    void Shutdown();

    bool SpinForWork();
    void WakeWorkers(int count);
    void WakeOneWorker();
    void SleepUntilWoken();

    LockFreeStack* m_ReadyStack;
    LockFreeQueue* m_GroupQueue;
    LockFreeQueue* m_MainThreadQueue;
    JobGroup* m_NullGroup;
    JobFence m_NullFence;
    int m_WorkerCount;
    Thread* m_Workers;
    // Positive: wake-ups not yet consumed; negative: workers asleep on the semaphore. Capped at the
    // worker count, so waking a worker that is awake costs one atomic operation.
    int m_WakeCount;
    Semaphore m_WakeSemaphore;
    int m_StopMode; // 0 running, 1 stop now, 2 stop when idle
    int m_ActiveDequeuers;
};

JobQueue* GetJobQueue();

// Syncs every fence a fence-group holder collected so far and frees its record (FenceGroup.cpp).
void SyncOpenFenceGroup(JobFence& holder);

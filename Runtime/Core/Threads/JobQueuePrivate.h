#pragma once
// Inside the job system: the records, the queue and the operations that the batch dispatcher and fence
// groups build on. Only the job system's own sources (and its tests) include this.
//
// A group is one record for all its jobs: job i of a for-each group is function(userData, i), job i of
// a list is jobs[i]. Threads take jobs by claiming index ranges from the group's claim word, so a
// group of a million items costs what a group of one does; the claim size adapts to what is left
// (a share of the remainder per thread), which keeps claims few while the tail still spreads.
//
// Claim word (64 bits):
//   bits 32..63  tag
//   bits  0..31  next unclaimed index
// Tags only grow. Created with an even tag T (the last use's final tag), scheduled it becomes T + 1,
// finished T + 2, and its fence carries T + 2. A fence (group, t) is finished exactly when the tag is
// neither t - 2 nor t - 1, which stays true when the record is reused, because reuse counts on from
// T + 2. A claim is a compare-and-swap that also checks the tag, so a thread holding a stale fence
// can never take jobs of the record's next use. Fence tags are even; an odd fence tag marks a
// fence-group holder that is still being filled (FenceGroup.h).
//
// References: one while the group is unfinished, one per pointer to it in a deque, injection list or
// main-thread queue. Whoever drops the last one recycles the record. Waiters hold none: they reach
// the group through their fence and the tag check.
#include <atomic>
#include <cstdint>

#include "Runtime/Core/Threads/JobQueue.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/Semaphore.h"

class Thread;
class WorkStealingDeque;
struct JobThreadContext;

enum JobScheduleKind
{
    kScheduleKindQueue = 0,      // the scheduling thread's deque, where workers steal it
    kScheduleKindReadyStack = 1, // the shared injection list, which workers look at first
    kScheduleKindMainThread = 4  // the main-thread group queue
};

const uint32_t kFenceGroupHolderTag = 1;
const int kInlineJobDescriptions = 4;
// Free records go back to their maker in batches: one record carries this many others.
const int kReturnBatch = 2 * kInlineJobDescriptions;

struct alignas(64) JobGroup
{
    // Read by any thread, also through stale fences: atomics.
    std::atomic<uint64_t> claim; // tag and next index, see above
    std::atomic<uint32_t> count;
    std::atomic<int> kind;
    std::atomic<JobGroup*> dependencyGroup;
    std::atomic<uint32_t> dependencyTag;

    // Written before the group is published, read only by threads that claimed a range.
    JobForEachFunc* forEach; // null: a list of jobs
    void* userData;
    const JobDescription* jobs;
    JobFunc* combine;
    void* combineData;
    JobDescription* heapJobs; // kept with the record for its next uses
    int heapJobCapacity;
    union
    {
        JobDescription inlineJobs[kInlineJobDescriptions];
        // While the record is free and carries a batch of other free records back to their maker.
        JobGroup* batch[kReturnBatch];
    };
    int batchCount;

    JobGroup* next;    // free list, batch chain, main-thread queue or injection list
    JobGroup* allNext; // every record the queue made, for shutdown
    int home;          // the slot of the thread that made it, where it goes back to; -1 none

    alignas(64) std::atomic<int32_t> pending; // jobs not yet finished
    std::atomic<int32_t> references;
    // Set while a pointer to it waits in a deque and cleared by whoever takes one: a hint that keeps
    // the threads sharing a group from flooding the deques with pointers to it; a stale value costs
    // one pointer too many or a helper fewer, nothing else.
    std::atomic<int32_t> advertised;
};

class JobQueue
{
public:
    explicit JobQueue(int workerCount);
    ~JobQueue();
    JobQueue(const JobQueue&) = delete;
    JobQueue& operator=(const JobQueue&) = delete;
    // Called once the queue is reachable through GetJobQueue.
    void StartWorkers();

    // A group with no jobs yet; fill it with SetForEach or SetJobs. An empty dependency is stored as
    // the default one unless noDefaultDependency.
    JobGroup* CreateGroup(const JobFence& dependency, bool noDefaultDependency);
    void SetForEach(JobGroup* group, JobForEachFunc* function, void* userData, int count, JobFunc* combine);
    void SetJobs(JobGroup* group, const JobDescription* jobs, int count);
    // Publishes the group. A group without jobs is recycled and yields the empty fence.
    JobFence ScheduleGroup(JobGroup* group, int kind);
    // For batches: makes the group claimable through its fence without showing it to the workers;
    // the caller links the groups through their next field and shows them with EnqueueGroupChain.
    JobFence PrepareGroupForChain(JobGroup* group);
    void EnqueueGroupChain(JobGroup* first);

    void WaitForGroup(JobGroup* group, uint32_t tag, bool helpMainThreadQueue);
    bool ExecuteOneJob();
    bool ExecuteMainThreadGroup();

    int GetWorkerCount() const { return m_WorkerCount; }
    const JobFence& GetNullFence() const { return m_NullFence; }

    // Per-thread state (JobQueue.cpp).
    JobThreadContext& Context();
    void LeaveThread(JobThreadContext& context);

private:
    static void* WorkerMain(void* data);
    void WorkerLoop(int index);

    JobGroup* AllocateGroup(JobThreadContext& context);
    JobGroup* TakeBatch(JobThreadContext& context, JobGroup* head);
    void RecycleGroup(JobGroup* group);
    void HandBackReturns(JobThreadContext& context);
    void FreeToShared(JobGroup* group);
    void DropReference(JobGroup* group);

    void Push(JobThreadContext& context, JobGroup* group);
    void Inject(JobGroup* group);
    JobGroup* TakeInjected();
    WorkStealingDeque* OwnDeque(JobThreadContext& context);
    JobGroup* FindWork(JobThreadContext& context);
    JobGroup* Search(JobThreadContext& context, bool counted);
    bool WorkLooksQueued(const JobThreadContext& context) const;
    void RunEntry(JobThreadContext& context, JobGroup* group);
    bool HelpGroup(JobThreadContext* context, JobGroup* group, uint32_t liveTag);
    void Finish(JobGroup* group);
    void TrimOwnDeque(JobThreadContext& context);
    void Shutdown();

    void Notify();
    void WakeOneWorker();
    bool SleepUntilWoken();

    JobGroup* m_NullGroup;
    JobFence m_NullFence;
    int m_WorkerCount;
    uint32_t m_Generation;
    Thread* m_Workers;

    // Deques: one per worker, then slots for other threads that schedule.
    WorkStealingDeque** m_Deques;
    std::atomic<bool>* m_SlotTaken;
    std::atomic<int> m_DequesInUse; // the thieves' scan limit
    Mutex m_SlotMutex;

    // Start-immediately groups, and groups of threads that found no free slot.
    Mutex m_InjectedMutex;
    JobGroup* m_Injected;
    std::atomic<int> m_InjectedCount;

    Mutex m_MainThreadMutex;
    JobGroup* m_MainThreadFirst;
    JobGroup* m_MainThreadLast;

    // Free records go back to the slot of the thread that made them: a thread that finishes another
    // thread's groups gathers the records and hands them back in batches through the maker's inbox
    // (any thread pushes, the owner takes all at once), so they do not pile up with whoever happened
    // to finish them, and the maker finds several at once instead of chasing a list through other
    // processors' caches.
    struct alignas(64) Inbox
    {
        std::atomic<JobGroup*> first;
    };
    Inbox* m_Inboxes;
    Mutex m_FreeMutex;
    JobGroup* m_FreeGroups; // records of threads without a slot, and of threads that ended
    JobGroup* m_AllGroups;

    // The process-wide barrier is available (JobQueue.cpp, Notify).
    bool m_ProcessBarrier;
    // Workers looking for work before they sleep. While one is looking, scheduling wakes nobody.
    alignas(64) std::atomic<int> m_Searching;
    // Positive: wake-ups not yet consumed; negative: workers asleep on the semaphore. Capped at the
    // worker count, so waking a worker that is awake costs one atomic operation.
    alignas(64) std::atomic<int> m_WakeCount;
    Semaphore m_WakeSemaphore;
    std::atomic<int> m_StopMode; // 0 running, 1 stop now
};

JobQueue* GetJobQueue();

// Syncs every fence a fence-group holder collected so far and frees its record (FenceGroup.cpp).
void SyncOpenFenceGroup(JobFence& holder);

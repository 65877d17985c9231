#include "Runtime/Core/Threads/JobQueue.h"

#include <cassert>
#include <climits>
#include <new>
#include <sched.h>

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/Core/Threads/JobQueuePrivate.h"
#include "Runtime/Core/Threads/SpinWait.h"
#include "Runtime/Core/Threads/Thread.h"

namespace
{
const int kMaxWorkers = 128;

// Recycled records. They outlive the queue's own structures so that shutdown can return everything
// to them before freeing it.
LockFreeStack* s_FreeGroups;
LockFreeStack* s_FreeJobs;
JobQueue* s_Queue;
// Groups whose jobs this thread took while their nodes stayed in the group queue (see
// MoveQueuedGroupToReadyStack).
thread_local int t_NodesLeftQueued;

// A spin hint on most rounds; now and then the processor itself, so that a waiter on a machine with
// more runnable threads than cores lets the thread it waits for run.
inline void YieldWhileWaiting(int& spins)
{
    if ((++spins & 1023) == 0)
        sched_yield();
    else
        CpuRelax();
}

inline uint32_t TagOf(const AtomicTaggedWord& word)
{
    return static_cast<uint32_t>(word.tag);
}

inline AtomicTaggedWord LoadState(JobGroup* group)
{
    return AtomicLoadTagged(&group->state);
}

// Stale waiters read the state at any time, so even a plain store must be one atomic unit.
void StoreState(JobGroup* group, void* first, uint64_t tag)
{
    AtomicTaggedWord seen = GuessTagged(&group->state);
    while (!AtomicCompareExchangeTagged(&group->state, &seen, AtomicTaggedWord{first, tag}))
    {
    }
}

inline bool IsFenceRunning(uint32_t groupTag, uint32_t fenceTag)
{
    return groupTag == fenceTag - 2 || groupTag == fenceTag - 1;
}

// The tag alone, for polling and for groups whose tag cannot change under the caller (it holds one
// of their jobs). Unlike the 16-byte read, which on x86-64 is a locked compare-and-swap that takes
// the line from the threads running the group, this only shares it. It orders nothing: a waiter
// that sees its group finished confirms with LoadState, whose acquire makes the jobs' writes visible.
inline uint32_t PeekTag(const JobGroup* group)
{
    return static_cast<uint32_t>(__atomic_load_n(&group->state.tag, __ATOMIC_RELAXED));
}

inline bool IsFenceFinished(JobGroup* group, uint32_t fenceTag)
{
    return !IsFenceRunning(PeekTag(group), fenceTag) && !IsFenceRunning(TagOf(LoadState(group)), fenceTag);
}

inline int LoadKind(const JobGroup* group)
{
    return __atomic_load_n(&group->kind, __ATOMIC_RELAXED);
}

inline JobGroup* GroupOfNode(const LockFreeQueueNode* node)
{
    return static_cast<JobGroup*>(node->LoadPayload(0));
}

inline JobInfo* AsJob(LockFreeNode* node)
{
    return reinterpret_cast<JobInfo*>(node);
}

void RecycleGroupNode(JobGroup* group)
{
    s_FreeGroups->Push(&group->node->link);
}

// The finishing thread stores the group's final tag after running combine; a thread that drops the
// queued mark last must not recycle the record before that.
void WaitUntilTagEven(JobGroup* group)
{
    int spins = 0;
    while ((PeekTag(group) & 1) || (TagOf(LoadState(group)) & 1))
        YieldWhileWaiting(spins);
}

JobInfo* AllocateJob()
{
    if (LockFreeNode* recycled = s_FreeJobs->Pop())
        return AsJob(recycled);
    void* memory = AllocateWithLabel(sizeof(JobInfo), 16, kMemThread, kAllocateNone, __FILE__, __LINE__);
    return memory ? new (memory) JobInfo() : nullptr;
}
} // namespace

JobQueue* GetJobQueue()
{
    return s_Queue;
}

// ---------------------------------------------------------------------------------------------------
// Construction and shutdown
// ---------------------------------------------------------------------------------------------------

JobQueue::JobQueue(int workerCount)
    : m_ReadyStack(LockFreeStack::Create()), m_GroupQueue(LockFreeQueue::Create()),
      m_MainThreadQueue(LockFreeQueue::Create()), m_NullGroup(nullptr), m_WorkerCount(workerCount),
      m_Workers(nullptr), m_WakeCount(0), m_StopMode(0), m_ActiveDequeuers(0)
{
    m_NullGroup = CreateGroup(0, JobFence(), true);
    m_NullFence.group = m_NullGroup;
    m_NullFence.tag = TagOf(LoadState(m_NullGroup)) + 2;

    if (m_WorkerCount > 0)
    {
        void* memory = AllocateWithLabel(sizeof(Thread) * m_WorkerCount, 16, kMemThread, kAllocateNone, __FILE__,
                                         __LINE__);
        m_Workers = static_cast<Thread*>(memory);
        for (int i = 0; i < m_WorkerCount; ++i)
        {
            new (&m_Workers[i]) Thread();
            m_Workers[i].SetName("ZentuWorker");
            m_Workers[i].Run(WorkerMain, this);
        }
    }
}

JobQueue::~JobQueue()
{
    Shutdown();
}

void JobQueue::Shutdown()
{
    if (m_StopMode != 0)
        return;
    __atomic_store_n(&m_StopMode, 1, __ATOMIC_SEQ_CST);

    for (int i = 0; i < m_WorkerCount; ++i)
        WakeOneWorker();
    for (int i = 0; i < m_WorkerCount; ++i)
        m_Workers[i].WaitForExit(true);
    for (int i = m_WorkerCount - 1; i >= 0; --i)
        m_Workers[i].~Thread();
    FreeWithLabel(m_Workers, kMemThread);
    m_Workers = nullptr;
    m_WorkerCount = 0;

    // Workers stop between jobs, so work may be left: run it here rather than lose it (and leak
    // its records). With the workers gone this thread is the only one left to do it.
    while (ExecuteReadyJob() || StartQueuedGroup() || ExecuteMainThreadGroup())
    {
    }

    RecycleGroupNode(m_NullGroup);
    for (LockFreeNode* node = s_FreeGroups->PopAll(); node != nullptr;)
    {
        LockFreeNode* next = LoadLink(node);
        LockFreeQueueNode* queueNode = reinterpret_cast<LockFreeQueueNode*>(node);
        FreeWithLabel(GroupOfNode(queueNode), kMemThread);
        FreeLockFreeQueueNode(queueNode);
        node = next;
    }
    for (LockFreeNode* node = s_FreeJobs->PopAll(); node != nullptr;)
    {
        LockFreeNode* next = LoadLink(node);
        FreeWithLabel(node, kMemThread);
        node = next;
    }

    LockFreeQueue::Destroy(m_GroupQueue);
    LockFreeStack::Destroy(m_ReadyStack);
    LockFreeQueue::Destroy(m_MainThreadQueue);
}

// ---------------------------------------------------------------------------------------------------
// Groups
// ---------------------------------------------------------------------------------------------------

JobGroup* JobQueue::CreateGroup(int jobCount, const JobFence& dependency, bool noDefaultDependency)
{
    LockFreeQueueNode* node = reinterpret_cast<LockFreeQueueNode*>(s_FreeGroups->Pop());
    JobGroup* group;
    if (node != nullptr)
    {
        group = GroupOfNode(node);
        node->StorePayload(1, nullptr);
        node->StorePayload(2, nullptr);
    }
    else
    {
        node = AllocateLockFreeQueueNode();
        group = static_cast<JobGroup*>(
            AllocateWithLabel(sizeof(JobGroup), 16, kMemThread, kAllocateNone, __FILE__, __LINE__));
        new (group) JobGroup();
        group->state = AtomicTaggedWord{nullptr, 0};
        node->StorePayload(0, group);
    }
    StoreLink(&node->link, nullptr);
    group->node = node;
    group->dependency = dependency;
    if (dependency.IsEmpty() && !noDefaultDependency && m_NullGroup != nullptr)
        group->dependency = m_NullFence;
    group->combine = nullptr;
    group->combineData = nullptr;
    group->jobCount = jobCount;
    __atomic_store_n(&group->pending, static_cast<uint32_t>(jobCount), __ATOMIC_RELAXED);

    if (jobCount == 0)
    {
        group->lastJob = nullptr;
        return group;
    }

    JobInfo* first = AllocateJob();
    JobInfo* last = first;
    first->group = group;
    for (int i = 1; i < jobCount; ++i)
    {
        JobInfo* job = AllocateJob();
        job->group = group;
        StoreLink(&last->link, &job->link);
        last = job;
    }
    StoreLink(&last->link, nullptr);
    group->lastJob = last;
    StoreState(group, first, GuessTagged(&group->state).tag);
    return group;
}

JobInfo* JobQueue::FirstJob(JobGroup* group)
{
    return static_cast<JobInfo*>(GuessTagged(&group->state).pointer);
}

JobFence JobQueue::ScheduleGroup(JobGroup* group, int kind)
{
    JobFence fence;
    if (group->lastJob == nullptr)
    {
        // Nothing to run: hand the record straight back instead of losing it.
        RecycleGroupNode(group);
        return fence;
    }

    // Read all we need first: once published, the group may finish and be reused at any moment.
    // Until then its state is ours, and the cheap read is exact.
    AtomicTaggedWord state = GuessTagged(&group->state);
    int jobCount = group->jobCount;
    fence.group = group;
    fence.tag = TagOf(state) + 2;
    __atomic_store_n(&group->kind, kind, __ATOMIC_RELAXED);

    if (kind == kScheduleKindReadyStack)
    {
        StoreState(group, nullptr, state.tag + 1);
        m_ReadyStack->PushChain(static_cast<LockFreeNode*>(state.pointer), &group->lastJob->link);
        WakeWorkers(jobCount);
    }
    else if (kind == kScheduleKindMainThread)
    {
        __atomic_fetch_or(&group->pending, kGroupQueuedMark, __ATOMIC_SEQ_CST);
        m_MainThreadQueue->Enqueue(group->node);
    }
    else
    {
        __atomic_fetch_or(&group->pending, kGroupQueuedMark, __ATOMIC_SEQ_CST);
        m_GroupQueue->Enqueue(group->node);
        WakeWorkers(jobCount);
    }
    return fence;
}

JobFence JobQueue::PrepareGroupForChain(JobGroup* group)
{
    __atomic_store_n(&group->kind, static_cast<int>(kScheduleKindQueue), __ATOMIC_RELAXED);
    __atomic_fetch_or(&group->pending, kGroupQueuedMark, __ATOMIC_SEQ_CST);
    JobFence fence;
    fence.group = group;
    fence.tag = TagOf(GuessTagged(&group->state)) + 2;
    return fence;
}

void JobQueue::EnqueueGroupChain(LockFreeQueueNode* first, LockFreeQueueNode* last, int jobCount)
{
    m_GroupQueue->EnqueueChain(first, last);
    WakeWorkers(jobCount);
}

// ---------------------------------------------------------------------------------------------------
// Running jobs
// ---------------------------------------------------------------------------------------------------

bool JobQueue::ExecuteJob(JobInfo* job, uint32_t newTag, uint32_t decrement)
{
    JobGroup* group = job->group;
    if (group->dependency.group != nullptr && group->dependency.group != m_NullGroup)
        WaitForDependency(group->dependency);

    if (job->index & kForEachIndexBit)
        job->function.forEach(job->userData, job->index & ~kForEachIndexBit);
    else
        job->function.single(job->userData);

    bool finished = false;
    uint32_t left = __atomic_sub_fetch(&group->pending, decrement, __ATOMIC_SEQ_CST);
    if ((left & ~kGroupQueuedMark) == 0)
    {
        if (group->combine != nullptr)
            group->combine(group->combineData);
        // The release in the swap makes every job's writes visible to whoever sees the finished tag.
        StoreState(group, nullptr, newTag);
        if (left == 0)
            RecycleGroupNode(group);
        finished = true;
    }
    s_FreeJobs->Push(&job->link);
    return finished;
}

bool JobQueue::ExecuteReadyJob()
{
    LockFreeNode* node = m_ReadyStack->Pop();
    if (node == nullptr)
        return false;
    JobInfo* job = AsJob(node);
    ExecuteJob(job, PeekTag(job->group) + 1, 1);
    return true;
}

// Swaps the group's state from (first, T) to (null, T + 1); on success runs the first job here and
// pushes the others for the workers. Answers 1 when that ran the group's only job, -1 when there
// were more, 0 when another thread had taken the jobs.
int JobQueue::TakeGroupJobs(JobGroup* group, AtomicTaggedWord seen, uint32_t decrement)
{
    JobInfo* first = static_cast<JobInfo*>(seen.pointer);
    if (first != nullptr &&
        AtomicCompareExchangeTagged(&group->state, &seen, AtomicTaggedWord{nullptr, seen.tag + 1}))
    {
        JobInfo* last = group->lastJob;
        bool onlyJob = first == last;
        if (!(decrement & kGroupQueuedMark) && LoadKind(group) == kScheduleKindQueue)
            ++t_NodesLeftQueued;
        if (!onlyJob)
        {
            m_ReadyStack->PushChain(LoadLink(&first->link), &last->link);
            WakeWorkers(group->jobCount - 1);
        }
        ExecuteJob(first, TagOf(seen) + 2, decrement);
        return onlyJob ? 1 : -1;
    }
    if (decrement & kGroupQueuedMark)
        DropQueuedMark(group);
    return 0;
}

void JobQueue::DropQueuedMark(JobGroup* group)
{
    if (__atomic_add_fetch(&group->pending, kGroupQueuedMark, __ATOMIC_SEQ_CST) == 0)
    {
        WaitUntilTagEven(group);
        RecycleGroupNode(group);
    }
}

bool JobQueue::StartQueuedGroup()
{
    __atomic_add_fetch(&m_ActiveDequeuers, 1, __ATOMIC_SEQ_CST);
    LockFreeQueueNode* node = m_GroupQueue->Dequeue();
    if (node != nullptr)
    {
        // The queue hands back a different node than the one enqueued; the group keeps this one.
        JobGroup* group = GroupOfNode(node);
        group->node = node;
        AtomicTaggedWord state = LoadState(group);
        if (state.pointer != nullptr)
            TakeGroupJobs(group, state, kGroupQueuedMark | 1);
        else
            DropQueuedMark(group);
    }
    __atomic_sub_fetch(&m_ActiveDequeuers, 1, __ATOMIC_SEQ_CST);
    return node != nullptr;
}

bool JobQueue::ExecuteOneJob()
{
    return ExecuteReadyJob() || StartQueuedGroup();
}

bool JobQueue::ExecuteMainThreadGroup()
{
    LockFreeQueueNode* node = m_MainThreadQueue->Dequeue();
    if (node == nullptr)
        return false;
    JobGroup* group = GroupOfNode(node);
    group->node = node;
    AtomicTaggedWord state = LoadState(group);
    JobInfo* job = static_cast<JobInfo*>(state.pointer);
    if (job == nullptr ||
        !AtomicCompareExchangeTagged(&group->state, &state, AtomicTaggedWord{nullptr, state.tag + 1}))
    {
        // A thread that depended on the group ran it already.
        DropQueuedMark(group);
        return true;
    }
    // The whole chain runs here: a main-thread group's jobs never reach the ready stack, so a job
    // left behind would never run and its fence never finish.
    uint32_t decrement = kGroupQueuedMark | 1;
    while (job != nullptr)
    {
        JobInfo* next = AsJob(LoadLink(&job->link));
        ExecuteJob(job, TagOf(state) + 2, decrement);
        decrement = 1;
        job = next;
    }
    return true;
}

// Pops ready jobs until one of this group (in the use the fence names) turns up. Everything else is
// pushed back in its order and the workers are told about it: a waiter never runs foreign jobs.
JobInfo* JobQueue::PopJobOfGroup(JobGroup* group, uint32_t fenceTag)
{
    JobInfo* found = nullptr;
    LockFreeNode* asideFirst = nullptr;
    LockFreeNode* asideLast = nullptr;
    int asideCount = 0;
    while (LockFreeNode* node = m_ReadyStack->Pop())
    {
        JobInfo* job = AsJob(node);
        if (job->group == group && PeekTag(group) == fenceTag - 1)
        {
            found = job;
            break;
        }
        if (asideLast == nullptr)
            asideFirst = node;
        else
            StoreLink(asideLast, node);
        asideLast = node;
        ++asideCount;
    }
    if (asideFirst != nullptr)
    {
        m_ReadyStack->PushChain(asideFirst, asideLast);
        WakeWorkers(asideCount);
    }
    return found;
}

void JobQueue::WaitForDependency(const JobFence& dependency)
{
    JobGroup* group = dependency.group;
    int spins = 0;
    for (;;)
    {
        uint32_t tag = PeekTag(group);
        if (!IsFenceRunning(tag, dependency.tag))
        {
            if (IsFenceFinished(group, dependency.tag))
                return;
            continue;
        }
        if (tag == dependency.tag - 2)
        {
            AtomicTaggedWord state = LoadState(group);
            if (TagOf(state) == dependency.tag - 2 && TakeGroupJobs(group, state, 1) > 0)
                return;
            continue;
        }
        if (JobInfo* job = PopJobOfGroup(group, dependency.tag))
        {
            if (ExecuteJob(job, dependency.tag, 1))
                return;
        }
        else
            YieldWhileWaiting(spins);
    }
}

void JobQueue::WaitForGroup(JobGroup* group, uint32_t fenceTag, bool helpMainThreadQueue)
{
    if (group != nullptr && group != m_NullGroup)
    {
        int spins = 0;
        for (;;)
        {
            uint32_t tag = PeekTag(group);
            if (!IsFenceRunning(tag, fenceTag))
            {
                if (IsFenceFinished(group, fenceTag))
                    break;
                continue;
            }
            bool mainThreadGroup = LoadKind(group) == kScheduleKindMainThread;
            if (tag == fenceTag - 2 && !mainThreadGroup)
            {
                AtomicTaggedWord state = LoadState(group);
                if (TagOf(state) == fenceTag - 2)
                    TakeGroupJobs(group, state, 1);
                continue;
            }
            if ((mainThreadGroup || helpMainThreadQueue) && CurrentThreadIsMainThread() &&
                ExecuteMainThreadGroup())
                continue;
            if (mainThreadGroup && CurrentThreadIsMainThread())
            {
                YieldWhileWaiting(spins);
                continue;
            }
            if (JobInfo* job = PopJobOfGroup(group, fenceTag))
            {
                if (ExecuteJob(job, fenceTag, 1))
                    break;
            }
            else
                YieldWhileWaiting(spins);
        }
    }
    if (m_WorkerCount == 0 && t_NodesLeftQueued == 0)
        t_NodesLeftQueued = 1;
    for (; t_NodesLeftQueued > 0; --t_NodesLeftQueued)
        MoveQueuedGroupToReadyStack();
}

// A group whose jobs its waiter ran keeps its node in the group queue until somebody dequeues it.
// Without workers nobody else would, and with busy workers that may take long: every new group
// would then be allocated afresh. So a wait that left nodes behind (and, without workers, every
// wait) also moves as many of the oldest queued groups' jobs to the ready stack, where the workers
// or their own waiters find them, and recycles their nodes once they are done.
void JobQueue::MoveQueuedGroupToReadyStack()
{
    LockFreeQueueNode* node = m_GroupQueue->Dequeue();
    if (node == nullptr)
        return;
    JobGroup* group = GroupOfNode(node);
    group->node = node;
    AtomicTaggedWord state = LoadState(group);
    JobInfo* first = static_cast<JobInfo*>(state.pointer);
    if (first != nullptr &&
        AtomicCompareExchangeTagged(&group->state, &state, AtomicTaggedWord{nullptr, state.tag + 1}))
    {
        m_ReadyStack->PushChain(&first->link, &group->lastJob->link);
        WakeWorkers(group->jobCount);
    }
    DropQueuedMark(group);
}

// ---------------------------------------------------------------------------------------------------
// Workers
// ---------------------------------------------------------------------------------------------------

void* JobQueue::WorkerMain(void* queue)
{
    static_cast<JobQueue*>(queue)->WorkerLoop();
    return nullptr;
}

void JobQueue::WorkerLoop()
{
    while (__atomic_load_n(&m_StopMode, __ATOMIC_ACQUIRE) != 1)
    {
        if (ExecuteReadyJob() || StartQueuedGroup())
            continue;
        // Another thread is between dequeuing a group and pushing its jobs: they are about to show.
        if (__atomic_load_n(&m_ActiveDequeuers, __ATOMIC_ACQUIRE) != 0)
            continue;
        if (__atomic_load_n(&m_StopMode, __ATOMIC_ACQUIRE) == 2)
            break;
        if (!SpinForWork())
            SleepUntilWoken();
    }
}

// Work often follows work: a worker that watches the queues for a while before sleeping spares the
// scheduler a semaphore signal and itself a wake-up, each a system call. The watch only reads.
bool JobQueue::SpinForWork()
{
    const int kSpins = 2000;
    for (int i = 0; i < kSpins; ++i)
    {
        if (!m_ReadyStack->IsEmpty() || !m_GroupQueue->IsEmpty() ||
            __atomic_load_n(&m_StopMode, __ATOMIC_RELAXED) != 0)
            return true;
        CpuRelax();
    }
    return false;
}

void JobQueue::WakeWorkers(int count)
{
    if (count > m_WorkerCount)
        count = m_WorkerCount;
    for (int i = 0; i < count; ++i)
        WakeOneWorker();
}

void JobQueue::WakeOneWorker()
{
    // Sequentially consistent after the push that published the work: a worker that decremented
    // the counter before this load is seen asleep; one that decrements later fails its swap.
    int seen = __atomic_load_n(&m_WakeCount, __ATOMIC_SEQ_CST);
    for (;;)
    {
        if (seen >= m_WorkerCount)
            return;
        if (__atomic_compare_exchange_n(&m_WakeCount, &seen, seen + 1, false, __ATOMIC_SEQ_CST, __ATOMIC_RELAXED))
        {
            if (seen < 0)
                m_WakeSemaphore.Signal();
            return;
        }
    }
}

void JobQueue::SleepUntilWoken()
{
    int seen = __atomic_load_n(&m_WakeCount, __ATOMIC_RELAXED);
    for (;;)
    {
        if (seen == INT_MIN + 1)
            return;
        if (__atomic_compare_exchange_n(&m_WakeCount, &seen, seen - 1, false, __ATOMIC_SEQ_CST, __ATOMIC_RELAXED))
        {
            if (seen <= 0)
                m_WakeSemaphore.WaitForSignal();
            return;
        }
    }
}

// ---------------------------------------------------------------------------------------------------
// Public entry points
// ---------------------------------------------------------------------------------------------------

void CreateJobQueue()
{
    int workers = GetProcessorCount() - 1;
    CreateJobQueue(workers < kMaxWorkers ? workers : kMaxWorkers);
}

void CreateJobQueue(int workerCount)
{
    if (s_Queue != nullptr)
        return;
    if (workerCount < 0)
        workerCount = 0;
    if (workerCount > kMaxWorkers)
        workerCount = kMaxWorkers;
    s_FreeGroups = LockFreeStack::Create();
    s_FreeJobs = LockFreeStack::Create();
    s_Queue = ZentuNew<JobQueue>(kMemThread, workerCount);
}

void DestroyJobQueue()
{
    if (s_Queue == nullptr)
        return;
    ZentuDelete(s_Queue, kMemThread);
    s_Queue = nullptr;
    LockFreeStack::Destroy(s_FreeJobs);
    LockFreeStack::Destroy(s_FreeGroups);
    s_FreeJobs = nullptr;
    s_FreeGroups = nullptr;
}

bool JobQueueExists()
{
    return s_Queue != nullptr;
}

int GetWorkerCount()
{
    return s_Queue ? s_Queue->GetWorkerCount() : 0;
}

void SyncFence(JobFence& fence)
{
    if (fence.IsEmpty())
        return;
    if (fence.tag & 1)
    {
        SyncOpenFenceGroup(fence);
        return;
    }
    if (s_Queue != nullptr)
        s_Queue->WaitForGroup(fence.group, fence.tag, false);
    fence.Clear();
}

namespace
{
// Fills a group created for count jobs and schedules it into the fence (synced first).
template <class FillJob>
void ScheduleGroupOfJobs(JobFence& fence, int count, const JobFence& dependency, int flags, JobFunc* combine,
                         void* combineData, FillJob fillJob)
{
    // A dependency on a fence group still being filled cannot be waited for: end the group first.
    assert((dependency.tag & 1) == 0);
    SyncFence(fence);
    JobGroup* group = s_Queue->CreateGroup(count, dependency, (flags & kJobNoDefaultDependency) != 0);
    group->combine = combine;
    group->combineData = combineData;
    JobInfo* job = JobQueue::FirstJob(group);
    for (int i = 0; i < count; ++i)
    {
        fillJob(job, i);
        job = AsJob(LoadLink(&job->link));
    }
    fence = s_Queue->ScheduleGroup(group, (flags & kJobStartImmediately) ? kScheduleKindReadyStack
                                                                          : kScheduleKindQueue);
}

// Without a job queue nothing would ever run the jobs: run them now, in order.
template <class RunJob>
void RunJobsInline(JobFence& fence, int count, const JobFence& dependency, RunJob runJob)
{
    SyncFence(fence);
    JobFence waitFor = dependency;
    SyncFence(waitFor);
    for (int i = 0; i < count; ++i)
        runJob(i);
}
} // namespace

void ScheduleJob(JobFence& fence, JobFunc* function, void* userData, int flags)
{
    ScheduleJobDepends(fence, function, userData, JobFence(), flags);
}

void ScheduleJobDepends(JobFence& fence, JobFunc* function, void* userData, const JobFence& dependency, int flags)
{
    JobDescription job = {function, userData};
    ScheduleDifferentJobsDepends(fence, &job, 1, dependency, flags);
}

void ScheduleDifferentJobs(JobFence& fence, const JobDescription* jobs, int count, int flags)
{
    ScheduleDifferentJobsDepends(fence, jobs, count, JobFence(), flags);
}

void ScheduleDifferentJobsDepends(JobFence& fence, const JobDescription* jobs, int count, const JobFence& dependency,
                                  int flags)
{
    if (count <= 0)
        return;
    if (s_Queue == nullptr)
    {
        RunJobsInline(fence, count, dependency, [&](int i) { jobs[i].function(jobs[i].userData); });
        return;
    }
    ScheduleGroupOfJobs(fence, count, dependency, flags, nullptr, nullptr, [&](JobInfo* job, int i) {
        job->function.single = jobs[i].function;
        job->userData = jobs[i].userData;
        job->index = 0;
    });
}

void ScheduleJobForEachWithCombine(JobFence& fence, JobForEachFunc* function, void* userData, int count,
                                   JobFunc* combine, int flags)
{
    ScheduleJobForEachWithCombineDepends(fence, function, userData, count, JobFence(), combine, flags);
}

void ScheduleJobForEachWithCombineDepends(JobFence& fence, JobForEachFunc* function, void* userData, int count,
                                          const JobFence& dependency, JobFunc* combine, int flags)
{
    if (count < 0)
        count = 0;
    if (s_Queue == nullptr)
    {
        RunJobsInline(fence, count, dependency, [&](int i) { function(userData, static_cast<unsigned>(i)); });
        if (count > 0 && combine != nullptr)
            combine(userData);
        return;
    }
    ScheduleGroupOfJobs(fence, count, dependency, flags, combine, userData, [&](JobInfo* job, int i) {
        job->function.forEach = function;
        job->userData = userData;
        job->index = static_cast<uint32_t>(i) | kForEachIndexBit;
    });
}

bool ExecuteOneJob()
{
    return s_Queue != nullptr && s_Queue->ExecuteOneJob();
}

bool ExecuteMainThreadJobs()
{
    return s_Queue != nullptr && s_Queue->ExecuteMainThreadGroup();
}

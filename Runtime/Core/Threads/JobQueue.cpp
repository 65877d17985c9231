#include "Runtime/Core/Threads/JobQueue.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <new>
#include <linux/membarrier.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/Core/Threads/JobQueuePrivate.h"
#include "Runtime/Core/Threads/SpinWait.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Threads/WorkStealingDeque.h"

// ---------------------------------------------------------------------------------------------------
// Per-thread state
// ---------------------------------------------------------------------------------------------------

// What a thread keeps between calls: its deque (a worker's own, or a slot taken on its first
// schedule) and its free group records, so that scheduling and finishing touch no shared free list.
// Belongs to one queue; a new queue (tests, benchmarks) starts it afresh.
struct JobThreadContext
{
    static const int kSpareRecords = 2 * kReturnBatch;

    uint32_t generation = 0;
    int slot = -1;
    WorkStealingDeque* deque = nullptr;
    // Free records of this thread's slot: those at hand (already on their way into the cache), then
    // batches, each a free record carrying others.
    JobGroup* spare[kSpareRecords];
    int spareCount = 0;
    JobGroup* freeBatches = nullptr;
    // Records of another slot gathered to hand back in one go; null or a free record carrying others.
    JobGroup* returning = nullptr;
    uint32_t random = 0;

    ~JobThreadContext();
};

namespace
{
const int kMaxWorkers = 128;
const int kOtherThreadSlots = 64;
// Rounds an idle worker looks for work before it sleeps, waiting 1, 2, 4 ... 128 spin hints between
// looks, then 128 each time: 100 to 300 microseconds on today's processors, enough to catch the next
// job of a frame's burst without a semaphore round trip, short enough not to burn a core for long.
const int kSearchRampRounds = 7;
const int kSearchRounds = kSearchRampRounds + 64;

std::atomic<JobQueue*> s_Queue;
std::atomic<uint32_t> s_Generation;
thread_local JobThreadContext t_Context;

const uint64_t kTagUnit = uint64_t(1) << 32;

inline uint32_t TagOf(uint64_t claim)
{
    return uint32_t(claim >> 32);
}

inline uint32_t NextOf(uint64_t claim)
{
    return uint32_t(claim);
}

inline bool IsFenceRunning(uint32_t groupTag, uint32_t fenceTag)
{
    return groupTag == fenceTag - 2 || groupTag == fenceTag - 1;
}

// A spin hint on most rounds; now and then the processor itself, so that a waiter on a machine with
// more runnable threads than cores lets the thread it waits for run.
inline void YieldWhileWaiting(int& spins)
{
    if ((++spins & 1023) == 0)
        sched_yield();
    else
        CpuRelax();
}

// The asymmetric barrier: a membarrier call makes every processor running a thread of this process
// execute a full barrier, so the scheduler's side of the wake-up handshake needs none. Kernels
// without it (or sandboxes that refuse it) fall back to a read-modify-write on every notify.
bool RegisterProcessWideBarrier()
{
    long commands = syscall(SYS_membarrier, MEMBARRIER_CMD_QUERY, 0, 0);
    if (commands < 0 || !(commands & MEMBARRIER_CMD_PRIVATE_EXPEDITED))
        return false;
    return syscall(SYS_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0;
}

void ProcessWideBarrier()
{
    syscall(SYS_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0);
}

inline uint32_t NextRandom(uint32_t& state)
{
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}
} // namespace

JobThreadContext::~JobThreadContext()
{
    JobQueue* queue = s_Queue.load(std::memory_order_acquire);
    if (queue != nullptr && generation == s_Generation.load(std::memory_order_acquire))
        queue->LeaveThread(*this);
}

JobQueue* GetJobQueue()
{
    return s_Queue.load(std::memory_order_acquire);
}

JobThreadContext& JobQueue::Context()
{
    JobThreadContext& context = t_Context;
    if (context.generation != m_Generation)
    {
        context.generation = m_Generation;
        context.slot = -1;
        context.deque = nullptr;
        context.spareCount = 0;
        context.freeBatches = nullptr;
        context.returning = nullptr;
        context.random = uint32_t(reinterpret_cast<uintptr_t>(&context) >> 4) | 1u;
    }
    return context;
}

// A thread that ends gives back its slot (the deque stays, with anything still in it, for the next
// thread that takes the slot and for thieves) and its cached records.
void JobQueue::LeaveThread(JobThreadContext& context)
{
    if (context.slot >= m_WorkerCount)
        m_SlotTaken[context.slot].store(false, std::memory_order_release);
    HandBackReturns(context);
    while (context.spareCount > 0)
        FreeToShared(context.spare[--context.spareCount]);
    while (JobGroup* head = context.freeBatches)
    {
        context.freeBatches = head->next;
        for (int i = 0; i < head->batchCount; ++i)
            FreeToShared(head->batch[i]);
        FreeToShared(head);
    }
    context.slot = -1;
    context.deque = nullptr;
}

// ---------------------------------------------------------------------------------------------------
// Construction and shutdown
// ---------------------------------------------------------------------------------------------------

JobQueue::JobQueue(int workerCount)
    : m_NullGroup(nullptr), m_WorkerCount(workerCount),
      m_Generation(s_Generation.fetch_add(1, std::memory_order_acq_rel) + 1), m_Workers(nullptr), m_Deques(nullptr),
      m_SlotTaken(nullptr), m_DequesInUse(workerCount), m_Injected(nullptr), m_InjectedCount(0),
      m_MainThreadFirst(nullptr), m_MainThreadLast(nullptr), m_FreeGroups(nullptr), m_AllGroups(nullptr),
      m_ProcessBarrier(RegisterProcessWideBarrier()), m_Searching(0), m_WakeCount(0), m_StopMode(0)
{
    int slots = m_WorkerCount + kOtherThreadSlots;
    m_Deques = static_cast<WorkStealingDeque**>(
        AllocateWithLabel(sizeof(WorkStealingDeque*) * slots, 16, kMemThread, kAllocateNone, __FILE__, __LINE__));
    m_SlotTaken = static_cast<std::atomic<bool>*>(
        AllocateWithLabel(sizeof(std::atomic<bool>) * slots, 16, kMemThread, kAllocateNone, __FILE__, __LINE__));
    m_Inboxes = static_cast<Inbox*>(
        AllocateWithLabel(sizeof(Inbox) * slots, alignof(Inbox), kMemThread, kAllocateNone, __FILE__, __LINE__));
    for (int i = 0; i < slots; ++i)
    {
        m_Deques[i] = ZentuNew<WorkStealingDeque>(kMemThread);
        new (&m_SlotTaken[i]) std::atomic<bool>(i < m_WorkerCount);
        new (&m_Inboxes[i]) Inbox();
        m_Inboxes[i].first.store(nullptr, std::memory_order_relaxed);
    }

    m_NullGroup = CreateGroup(JobFence(), true);
    m_NullFence.group = m_NullGroup;
    m_NullFence.tag = TagOf(m_NullGroup->claim.load(std::memory_order_relaxed)) + 2;

    if (m_WorkerCount > 0)
    {
        void* memory = AllocateWithLabel(sizeof(Thread) * m_WorkerCount, 16, kMemThread, kAllocateNone, __FILE__,
                                         __LINE__);
        m_Workers = static_cast<Thread*>(memory);
        for (int i = 0; i < m_WorkerCount; ++i)
            new (&m_Workers[i]) Thread();
    }
}

JobQueue::~JobQueue()
{
    Shutdown();
}

struct WorkerStart
{
    JobQueue* queue;
    int index;
};

void JobQueue::StartWorkers()
{
    for (int i = 0; i < m_WorkerCount; ++i)
    {
        WorkerStart* start = ZentuNew<WorkerStart>(kMemThread);
        start->queue = this;
        start->index = i;
        m_Workers[i].SetName("ZentuWorker");
        m_Workers[i].Run(WorkerMain, start);
    }
}

void JobQueue::Shutdown()
{
    if (m_StopMode.exchange(1, std::memory_order_seq_cst) != 0)
        return;

    for (int i = 0; i < m_WorkerCount; ++i)
        WakeOneWorker();
    for (int i = 0; i < m_WorkerCount; ++i)
        m_Workers[i].WaitForExit(true);
    for (int i = m_WorkerCount - 1; i >= 0; --i)
        m_Workers[i].~Thread();
    if (m_Workers != nullptr)
        FreeWithLabel(m_Workers, kMemThread);
    m_Workers = nullptr;

    // Workers stop between jobs, so work may be left: run it here rather than lose it. With the
    // workers gone this thread is the only one left to do it, and it may take from every deque.
    JobThreadContext& context = Context();
    for (;;)
    {
        if (JobGroup* group = FindWork(context))
            RunEntry(context, group);
        else if (!ExecuteMainThreadGroup())
            break;
    }

    int slots = m_WorkerCount + kOtherThreadSlots;
    for (int i = 0; i < slots; ++i)
        ZentuDelete(m_Deques[i], kMemThread);
    FreeWithLabel(m_Deques, kMemThread);
    FreeWithLabel(m_SlotTaken, kMemThread);
    FreeWithLabel(m_Inboxes, kMemThread);
    m_Deques = nullptr;

    for (JobGroup* group = m_AllGroups; group != nullptr;)
    {
        JobGroup* next = group->allNext;
        if (group->heapJobs != nullptr)
            FreeWithLabel(group->heapJobs, kMemThread);
        group->~JobGroup();
        FreeWithLabel(group, kMemThread);
        group = next;
    }
    m_AllGroups = nullptr;
    // Every thread's cache and slot belonged to this queue: the next queue starts them afresh.
    context.generation = 0;
}

// ---------------------------------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------------------------------

// Records in a batch were last written by other processors: fetch them all at once, not one by one
// when each is needed.
static void PrefetchRecord(const JobGroup* group)
{
    for (size_t offset = 0; offset < sizeof(JobGroup); offset += 64)
        __builtin_prefetch(reinterpret_cast<const char*>(group) + offset, 1);
}

JobGroup* JobQueue::AllocateGroup(JobThreadContext& context)
{
    if (context.spareCount > 0)
        return context.spare[--context.spareCount];
    OwnDeque(context);
    if (context.freeBatches == nullptr && context.slot >= 0)
        context.freeBatches = m_Inboxes[context.slot].first.exchange(nullptr, std::memory_order_acquire);
    if (JobGroup* head = context.freeBatches)
        return TakeBatch(context, head);
    {
        ScopedMutexLock lock(m_FreeMutex);
        if (JobGroup* group = m_FreeGroups)
        {
            m_FreeGroups = group->next;
            group->home = context.slot;
            return group;
        }
    }

    void* memory = AllocateWithLabel(sizeof(JobGroup), alignof(JobGroup), kMemThread, kAllocateNone, __FILE__,
                                     __LINE__);
    JobGroup* group = new (memory) JobGroup();
    group->claim.store(0, std::memory_order_relaxed);
    group->heapJobs = nullptr;
    group->heapJobCapacity = 0;
    group->home = context.slot;
    ScopedMutexLock lock(m_FreeMutex);
    group->allNext = m_AllGroups;
    m_AllGroups = group;
    return group;
}

// Unpacks the first batch (the spare records are used up when this runs) and returns its carrier.
JobGroup* JobQueue::TakeBatch(JobThreadContext& context, JobGroup* head)
{
    context.freeBatches = head->next;
    for (int i = 0; i < head->batchCount; ++i)
    {
        PrefetchRecord(head->batch[i]);
        context.spare[context.spareCount++] = head->batch[i];
    }
    if (context.freeBatches != nullptr)
        PrefetchRecord(context.freeBatches);
    return head;
}

void JobQueue::RecycleGroup(JobGroup* group)
{
    JobThreadContext& context = Context();
    int home = group->home;
    if (home >= 0 && home == context.slot)
    {
        if (context.spareCount < JobThreadContext::kSpareRecords)
        {
            context.spare[context.spareCount++] = group;
            return;
        }
        group->batchCount = 0;
        group->next = context.freeBatches;
        context.freeBatches = group;
        return;
    }
    if (home < 0)
    {
        FreeToShared(group);
        return;
    }
    JobGroup* carrier = context.returning;
    if (carrier != nullptr && carrier->home == home)
    {
        carrier->batch[carrier->batchCount++] = group;
        if (carrier->batchCount == kReturnBatch)
            HandBackReturns(context);
        return;
    }
    HandBackReturns(context);
    group->batchCount = 0;
    context.returning = group;
}

// Pushes the gathered batch onto its maker's inbox.
void JobQueue::HandBackReturns(JobThreadContext& context)
{
    JobGroup* carrier = context.returning;
    if (carrier == nullptr)
        return;
    context.returning = nullptr;
    std::atomic<JobGroup*>& inbox = m_Inboxes[carrier->home].first;
    JobGroup* first = inbox.load(std::memory_order_relaxed);
    do
        carrier->next = first;
    while (!inbox.compare_exchange_weak(first, carrier, std::memory_order_release, std::memory_order_relaxed));
}

void JobQueue::FreeToShared(JobGroup* group)
{
    ScopedMutexLock lock(m_FreeMutex);
    group->next = m_FreeGroups;
    m_FreeGroups = group;
}

void JobQueue::DropReference(JobGroup* group)
{
    if (group->references.fetch_sub(1, std::memory_order_acq_rel) == 1)
        RecycleGroup(group);
}

JobGroup* JobQueue::CreateGroup(const JobFence& dependency, bool noDefaultDependency)
{
    JobGroup* group = AllocateGroup(Context());
    JobFence stored = dependency;
    if (stored.IsEmpty() && !noDefaultDependency && m_NullGroup != nullptr)
        stored = m_NullFence;
    group->dependencyGroup.store(stored.group, std::memory_order_relaxed);
    group->dependencyTag.store(stored.tag, std::memory_order_relaxed);
    group->count.store(0, std::memory_order_relaxed);
    group->kind.store(kScheduleKindQueue, std::memory_order_relaxed);
    group->forEach = nullptr;
    group->userData = nullptr;
    group->jobs = nullptr;
    group->combine = nullptr;
    group->combineData = nullptr;
    group->next = nullptr;
    group->pending.store(0, std::memory_order_relaxed);
    group->references.store(1, std::memory_order_relaxed);
    group->advertised.store(0, std::memory_order_relaxed);
    return group;
}

void JobQueue::SetForEach(JobGroup* group, JobForEachFunc* function, void* userData, int count, JobFunc* combine)
{
    group->forEach = function;
    group->userData = userData;
    group->combine = combine;
    group->combineData = userData;
    group->count.store(uint32_t(count), std::memory_order_relaxed);
    group->pending.store(count, std::memory_order_relaxed);
}

void JobQueue::SetJobs(JobGroup* group, const JobDescription* jobs, int count)
{
    JobDescription* copy = group->inlineJobs;
    if (count > kInlineJobDescriptions)
    {
        if (count > group->heapJobCapacity)
        {
            if (group->heapJobs != nullptr)
                FreeWithLabel(group->heapJobs, kMemThread);
            group->heapJobs = static_cast<JobDescription*>(AllocateWithLabel(
                sizeof(JobDescription) * size_t(count), 16, kMemThread, kAllocateNone, __FILE__, __LINE__));
            group->heapJobCapacity = count;
        }
        copy = group->heapJobs;
    }
    // A loop, not a copy call: mostly one or two descriptions.
    for (int i = 0; i < count; ++i)
        copy[i] = jobs[i];
    group->forEach = nullptr;
    group->jobs = copy;
    group->count.store(uint32_t(count), std::memory_order_relaxed);
    group->pending.store(count, std::memory_order_relaxed);
}

// ---------------------------------------------------------------------------------------------------
// Publishing
// ---------------------------------------------------------------------------------------------------

// The release makes the fields written above visible to every thread whose claim sees the new tag.
static JobFence Publish(JobGroup* group, int kind)
{
    group->kind.store(kind, std::memory_order_relaxed);
    uint32_t tag = TagOf(group->claim.load(std::memory_order_relaxed));
    group->claim.store(uint64_t(tag + 1) << 32, std::memory_order_release);
    JobFence fence;
    fence.group = group;
    fence.tag = tag + 2;
    return fence;
}

JobFence JobQueue::ScheduleGroup(JobGroup* group, int kind)
{
    if (group->count.load(std::memory_order_relaxed) == 0)
    {
        // Nothing to run: hand the record straight back instead of losing it.
        DropReference(group);
        return JobFence();
    }
    // The pointer about to be handed out holds a reference of its own.
    group->references.store(2, std::memory_order_relaxed);
    group->advertised.store(kind == kScheduleKindMainThread ? 0 : 1, std::memory_order_relaxed);
    JobFence fence = Publish(group, kind);
    if (kind == kScheduleKindMainThread)
    {
        ScopedMutexLock lock(m_MainThreadMutex);
        if (m_MainThreadLast == nullptr)
            m_MainThreadFirst = group;
        else
            m_MainThreadLast->next = group;
        m_MainThreadLast = group;
    }
    else if (kind == kScheduleKindReadyStack)
        Inject(group);
    else
        Push(Context(), group);
    return fence;
}

JobFence JobQueue::PrepareGroupForChain(JobGroup* group)
{
    // The reference for the deque is taken now: a thread that syncs the fence before the kick may
    // finish the group, and the record must still be there when the kick hands it out.
    group->references.store(2, std::memory_order_relaxed);
    group->advertised.store(1, std::memory_order_relaxed);
    return Publish(group, kScheduleKindQueue);
}

void JobQueue::EnqueueGroupChain(JobGroup* first)
{
    JobThreadContext& context = Context();
    for (JobGroup* group = first; group != nullptr;)
    {
        JobGroup* next = group->next;
        Push(context, group);
        group = next;
    }
}

WorkStealingDeque* JobQueue::OwnDeque(JobThreadContext& context)
{
    if (context.deque != nullptr)
        return context.deque;
    int slots = m_WorkerCount + kOtherThreadSlots;
    for (int i = m_WorkerCount; i < slots; ++i)
    {
        bool expected = false;
        if (!m_SlotTaken[i].load(std::memory_order_relaxed) &&
            m_SlotTaken[i].compare_exchange_strong(expected, true, std::memory_order_acq_rel))
        {
            context.slot = i;
            context.deque = m_Deques[i];
            // Sequentially consistent like the pushes that follow (see Notify).
            int inUse = m_DequesInUse.load(std::memory_order_seq_cst);
            while (inUse < i + 1 &&
                   !m_DequesInUse.compare_exchange_weak(inUse, i + 1, std::memory_order_seq_cst))
            {
            }
            return context.deque;
        }
    }
    return nullptr;
}

void JobQueue::Push(JobThreadContext& context, JobGroup* group)
{
    WorkStealingDeque* deque = OwnDeque(context);
    if (deque == nullptr)
    {
        Inject(group);
        return;
    }
    deque->Push(group);
    Notify();
}

void JobQueue::Inject(JobGroup* group)
{
    {
        ScopedMutexLock lock(m_InjectedMutex);
        group->next = m_Injected;
        m_Injected = group;
        m_InjectedCount.fetch_add(1, std::memory_order_seq_cst);
    }
    Notify();
}

JobGroup* JobQueue::TakeInjected()
{
    if (m_InjectedCount.load(std::memory_order_seq_cst) == 0)
        return nullptr;
    ScopedMutexLock lock(m_InjectedMutex);
    JobGroup* group = m_Injected;
    if (group != nullptr)
    {
        m_Injected = group->next;
        m_InjectedCount.fetch_sub(1, std::memory_order_relaxed);
    }
    return group;
}

// ---------------------------------------------------------------------------------------------------
// Running jobs
// ---------------------------------------------------------------------------------------------------

// Claims and runs ranges of the group while there are any, first finishing (and helping with) the
// group it depends on. liveTag is the tag of the use the caller means; a claim fails once the group
// finished or its record moved on. True when this thread finished the group.
bool JobQueue::HelpGroup(JobThreadContext* context, JobGroup* group, uint32_t liveTag)
{
    bool dependencyDone = false;
    uint64_t seen = group->claim.load(std::memory_order_acquire);
    for (;;)
    {
        if (TagOf(seen) != liveTag)
            return false;
        uint32_t count = group->count.load(std::memory_order_relaxed);
        uint32_t next = NextOf(seen);
        if (next >= count)
            return false;
        if (!dependencyDone)
        {
            JobGroup* dependency = group->dependencyGroup.load(std::memory_order_relaxed);
            uint32_t dependencyTag = group->dependencyTag.load(std::memory_order_relaxed);
            if (dependency != nullptr && dependency != m_NullGroup)
                WaitForGroup(dependency, dependencyTag, false);
            dependencyDone = true;
            seen = group->claim.load(std::memory_order_acquire);
            continue;
        }
        // A share of what is left per thread: few claims while much is left, single jobs at the end.
        uint32_t chunk = (count - next) / uint32_t(2 * (m_WorkerCount + 1));
        if (chunk == 0)
            chunk = 1;
        if (!group->claim.compare_exchange_weak(seen, seen + chunk, std::memory_order_acquire,
                                                std::memory_order_acquire))
            continue;
        uint32_t end = std::min(next + chunk, count);
        // Work is left: make sure one pointer to the group waits in a deque, so that an idle worker
        // joins in while this thread runs its share.
        if (end < count && context != nullptr && context->deque != nullptr &&
            group->advertised.load(std::memory_order_relaxed) == 0)
        {
            group->references.fetch_add(1, std::memory_order_relaxed);
            group->advertised.store(1, std::memory_order_relaxed);
            context->deque->Push(group);
            Notify();
        }
        if (group->forEach != nullptr)
        {
            for (uint32_t i = next; i < end; ++i)
                group->forEach(group->userData, i);
        }
        else
        {
            for (uint32_t i = next; i < end; ++i)
                group->jobs[i].function(group->jobs[i].userData);
        }
        // A claim of every job (a single job, mostly) leaves nobody else to count with.
        int32_t done = int32_t(end - next);
        if ((next == 0 && end == count) || group->pending.fetch_sub(done, std::memory_order_acq_rel) == done)
        {
            Finish(group);
            return true;
        }
        seen = group->claim.load(std::memory_order_acquire);
    }
}

void JobQueue::Finish(JobGroup* group)
{
    if (group->combine != nullptr)
        group->combine(group->combineData);
    // The release makes every job's writes (and combine's) visible to whoever sees the final tag.
    group->claim.fetch_add(kTagUnit, std::memory_order_release);
    DropReference(group);
}

void JobQueue::RunEntry(JobThreadContext& context, JobGroup* group)
{
    group->advertised.store(0, std::memory_order_relaxed);
    uint32_t tag = TagOf(group->claim.load(std::memory_order_acquire));
    if (tag & 1)
        HelpGroup(&context, group, tag);
    DropReference(group);
}

JobGroup* JobQueue::FindWork(JobThreadContext& context)
{
    // Pop has a full barrier: an idle worker only pays it when its own deque holds something.
    if (context.deque != nullptr && !context.deque->LooksEmpty())
        if (JobGroup* group = static_cast<JobGroup*>(context.deque->Pop()))
            return group;
    if (JobGroup* group = TakeInjected())
        return group;
    int inUse = m_DequesInUse.load(std::memory_order_seq_cst);
    if (inUse == 0)
        return nullptr;
    int start = int(NextRandom(context.random) % uint32_t(inUse));
    for (int i = 0; i < inUse; ++i)
    {
        int index = start + i < inUse ? start + i : start + i - inUse;
        WorkStealingDeque* deque = m_Deques[index];
        if (deque == context.deque || deque->LooksEmpty())
            continue;
        if (JobGroup* group = static_cast<JobGroup*>(deque->Steal()))
            return group;
    }
    return nullptr;
}

static bool HasWorkLeft(const JobGroup* group)
{
    uint64_t claim = group->claim.load(std::memory_order_relaxed);
    return (TagOf(claim) & 1) && NextOf(claim) < group->count.load(std::memory_order_relaxed);
}

// Pointers to groups that their waiters finished pile up in the waiter's own deque when no worker
// is free to take them; the records they hold would then never come back. A waiter clears them off
// the top of its deque.
void JobQueue::TrimOwnDeque(JobThreadContext& context)
{
    WorkStealingDeque* deque = context.deque;
    if (deque == nullptr)
        return;
    while (JobGroup* group = static_cast<JobGroup*>(deque->PeekBottom()))
    {
        if (HasWorkLeft(group) || deque->Pop() != group)
            return;
        DropReference(group);
    }
}

bool JobQueue::ExecuteOneJob()
{
    JobThreadContext& context = Context();
    JobGroup* group = FindWork(context);
    if (group == nullptr)
        return false;
    RunEntry(context, group);
    return true;
}

bool JobQueue::ExecuteMainThreadGroup()
{
    JobGroup* group;
    {
        ScopedMutexLock lock(m_MainThreadMutex);
        group = m_MainThreadFirst;
        if (group == nullptr)
            return false;
        m_MainThreadFirst = group->next;
        if (m_MainThreadFirst == nullptr)
            m_MainThreadLast = nullptr;
    }
    uint32_t tag = TagOf(group->claim.load(std::memory_order_acquire));
    if (tag & 1)
        HelpGroup(nullptr, group, tag);
    DropReference(group);
    return true;
}

void JobQueue::WaitForGroup(JobGroup* group, uint32_t fenceTag, bool helpMainThreadQueue)
{
    if (group == nullptr || group == m_NullGroup)
        return;
    JobThreadContext& context = Context();
    int spins = 0;
    for (;;)
    {
        uint32_t tag = TagOf(group->claim.load(std::memory_order_acquire));
        if (!IsFenceRunning(tag, fenceTag))
            break;
        bool mainThreadGroup = group->kind.load(std::memory_order_relaxed) == kScheduleKindMainThread;
        if ((mainThreadGroup || helpMainThreadQueue) && CurrentThreadIsMainThread() && ExecuteMainThreadGroup())
            continue;
        if (!mainThreadGroup && tag == fenceTag - 1 && HelpGroup(&context, group, tag))
            break;
        YieldWhileWaiting(spins);
    }
    TrimOwnDeque(context);
}

// ---------------------------------------------------------------------------------------------------
// Workers
// ---------------------------------------------------------------------------------------------------

void* JobQueue::WorkerMain(void* data)
{
    WorkerStart start = *static_cast<WorkerStart*>(data);
    ZentuDelete(static_cast<WorkerStart*>(data), kMemThread);
    start.queue->WorkerLoop(start.index);
    return nullptr;
}

void JobQueue::WorkerLoop(int index)
{
    JobThreadContext& context = Context();
    context.slot = index;
    context.deque = m_Deques[index];
    bool woken = false;
    bool counted = false;
    while (m_StopMode.load(std::memory_order_acquire) == 0)
    {
        // A worker just woken looks as a searcher, so that finding work passes the wake-up on.
        JobGroup* group = woken ? nullptr : FindWork(context);
        if (group == nullptr)
            group = Search(context, counted);
        woken = false;
        counted = false;
        if (group != nullptr)
            RunEntry(context, group);
        else if (m_StopMode.load(std::memory_order_acquire) == 0)
        {
            counted = SleepUntilWoken();
            woken = true;
        }
    }
    LeaveThread(context);
}

// Looks for work for a while before the worker sleeps, counted as searching, so that scheduling
// meanwhile wakes nobody. A searcher that finds work while no other one is left wakes another, so a
// burst spreads over the workers one wake-up at a time instead of all at once.
JobGroup* JobQueue::Search(JobThreadContext& context, bool counted)
{
    // Out of work: hand back the records gathered so far rather than sit on them.
    HandBackReturns(context);
    if (!counted)
        m_Searching.fetch_add(1, std::memory_order_seq_cst);
    for (;;)
    {
        for (int round = 0; round < kSearchRounds; ++round)
        {
            if (JobGroup* group = FindWork(context))
            {
                if (!HasWorkLeft(group))
                {
                    RunEntry(context, group); // only drops the pointer
                    continue;
                }
                if (m_Searching.fetch_sub(1, std::memory_order_seq_cst) == 1)
                    WakeOneWorker();
                return group;
            }
            if (m_StopMode.load(std::memory_order_relaxed) != 0)
                break;
            // Looking touches the lines that schedulers write; the longer nothing turns up, the less
            // often a searcher looks, so that idle searchers do not slow down the threads that work.
            int pauses = round < kSearchRampRounds ? 1 << round : 1 << kSearchRampRounds;
            for (int i = 0; i < pauses; ++i)
                CpuRelax();
        }
        // Leaving the searchers and looking once more pairs with Notify: either this look sees the
        // new work, or the scheduler sees no searcher and wakes a worker.
        m_Searching.fetch_sub(1, std::memory_order_seq_cst);
        if (m_ProcessBarrier)
            ProcessWideBarrier();
        JobGroup* group = FindWork(context);
        if (group != nullptr)
        {
            // The work that arrived while this worker still counted as searching woke nobody, and
            // no searcher may be left to take the rest of it: pass the wake-up on.
            if (HasWorkLeft(group))
                WakeOneWorker();
            return group;
        }
        // A steal lost to another thief finds nothing though work is left, and that thief may have
        // counted on this worker to take the rest: search again rather than sleep on it.
        if (m_StopMode.load(std::memory_order_relaxed) != 0 || !WorkLooksQueued(context))
            return nullptr;
        m_Searching.fetch_add(1, std::memory_order_seq_cst);
    }
}

bool JobQueue::WorkLooksQueued(const JobThreadContext& context) const
{
    if (m_InjectedCount.load(std::memory_order_seq_cst) != 0)
        return true;
    int inUse = m_DequesInUse.load(std::memory_order_seq_cst);
    for (int i = 0; i < inUse; ++i)
        if (m_Deques[i] != context.deque && !m_Deques[i]->LooksEmpty())
            return true;
    return false;
}

void JobQueue::Notify()
{
    // Either a searcher's last look before it sleeps sees the push made before this, or this sees
    // the searcher gone. With the process-wide barrier the searcher pays for that when it leaves
    // (rarely), and this is a plain load that does not fight the searchers for the counter's line.
    // Without it, a read-modify-write here pairs with the searcher's: whichever comes second sees
    // the other's writes.
    int searching;
    if (m_ProcessBarrier)
    {
        std::atomic_signal_fence(std::memory_order_seq_cst);
        searching = m_Searching.load(std::memory_order_relaxed);
    }
    else
        searching = m_Searching.fetch_add(0, std::memory_order_seq_cst);
    if (searching == 0)
        WakeOneWorker();
}

void JobQueue::WakeOneWorker()
{
    int seen = m_WakeCount.load(std::memory_order_seq_cst);
    for (;;)
    {
        if (seen >= m_WorkerCount)
            return;
        if (m_WakeCount.compare_exchange_weak(seen, seen + 1, std::memory_order_seq_cst, std::memory_order_relaxed))
        {
            if (seen < 0)
            {
                // The sleeper counts as searching from now on, not from when the system gets round
                // to running it: meanwhile scheduling sees a searcher and wakes nobody else.
                m_Searching.fetch_add(1, std::memory_order_seq_cst);
                m_WakeSemaphore.Signal();
            }
            return;
        }
    }
}

// True when the worker slept and was woken by WakeOneWorker, which counted it as searching already.
bool JobQueue::SleepUntilWoken()
{
    int seen = m_WakeCount.load(std::memory_order_relaxed);
    for (;;)
    {
        if (seen == INT_MIN + 1)
            return false;
        if (m_WakeCount.compare_exchange_weak(seen, seen - 1, std::memory_order_seq_cst, std::memory_order_relaxed))
        {
            if (seen > 0)
                return false;
            m_WakeSemaphore.WaitForSignal();
            return true;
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
    if (s_Queue.load(std::memory_order_acquire) != nullptr)
        return;
    if (workerCount < 0)
        workerCount = 0;
    if (workerCount > kMaxWorkers)
        workerCount = kMaxWorkers;
    JobQueue* queue = ZentuNew<JobQueue>(kMemThread, workerCount);
    s_Queue.store(queue, std::memory_order_release);
    queue->StartWorkers();
}

void DestroyJobQueue()
{
    JobQueue* queue = s_Queue.load(std::memory_order_acquire);
    if (queue == nullptr)
        return;
    ZentuDelete(queue, kMemThread);
    s_Queue.store(nullptr, std::memory_order_release);
}

bool JobQueueExists()
{
    return GetJobQueue() != nullptr;
}

int GetWorkerCount()
{
    JobQueue* queue = GetJobQueue();
    return queue ? queue->GetWorkerCount() : 0;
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
    if (JobQueue* queue = GetJobQueue())
        queue->WaitForGroup(fence.group, fence.tag, false);
    fence.Clear();
}

namespace
{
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

int KindOf(int flags)
{
    return (flags & kJobStartImmediately) ? kScheduleKindReadyStack : kScheduleKindQueue;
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
    JobQueue* queue = GetJobQueue();
    if (queue == nullptr)
    {
        RunJobsInline(fence, count, dependency, [&](int i) { jobs[i].function(jobs[i].userData); });
        return;
    }
    // A dependency on a fence group still being filled cannot be waited for: end the group first.
    assert((dependency.tag & 1) == 0);
    SyncFence(fence);
    JobGroup* group = queue->CreateGroup(dependency, (flags & kJobNoDefaultDependency) != 0);
    queue->SetJobs(group, jobs, count);
    fence = queue->ScheduleGroup(group, KindOf(flags));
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
    JobQueue* queue = GetJobQueue();
    if (queue == nullptr)
    {
        RunJobsInline(fence, count, dependency, [&](int i) { function(userData, static_cast<unsigned>(i)); });
        if (count > 0 && combine != nullptr)
            combine(userData);
        return;
    }
    assert((dependency.tag & 1) == 0);
    SyncFence(fence);
    JobGroup* group = queue->CreateGroup(dependency, (flags & kJobNoDefaultDependency) != 0);
    queue->SetForEach(group, function, userData, count, combine);
    fence = queue->ScheduleGroup(group, KindOf(flags));
}

bool ExecuteOneJob()
{
    JobQueue* queue = GetJobQueue();
    return queue != nullptr && queue->ExecuteOneJob();
}

bool ExecuteMainThreadJobs()
{
    JobQueue* queue = GetJobQueue();
    return queue != nullptr && queue->ExecuteMainThreadGroup();
}

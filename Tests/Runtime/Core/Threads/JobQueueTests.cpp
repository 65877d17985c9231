#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/Core/Threads/JobQueue.h"
#include "Runtime/Core/Threads/JobQueuePrivate.h"

namespace
{
// Every behaviour holds for any worker count; CI machines may have two cores, and with none every
// job runs on the thread that waits for it.
class JobQueueWorkers : public testing::TestWithParam<int>
{
protected:
    void SetUp() override { CreateJobQueue(GetParam()); }
    void TearDown() override { DestroyJobQueue(); }
};

INSTANTIATE_TEST_SUITE_P(JobQueueWorkerCounts, JobQueueWorkers, testing::Values(0, 1, 3, 10));

void Increment(void* counter)
{
    static_cast<std::atomic<int>*>(counter)->fetch_add(1);
}

TEST_P(JobQueueWorkers, CreatesTheRequestedWorkers)
{
    EXPECT_TRUE(JobQueueExists());
    EXPECT_EQ(GetWorkerCount(), GetParam());
}

TEST_P(JobQueueWorkers, SyncingAnEmptyOrAlreadySyncedFenceReturnsAtOnce)
{
    JobFence fence;
    SyncFence(fence);
    std::atomic<int> counter{0};
    ScheduleJob(fence, Increment, &counter);
    EXPECT_FALSE(fence.IsEmpty());
    SyncFence(fence);
    EXPECT_TRUE(fence.IsEmpty());
    SyncFence(fence);
    EXPECT_EQ(counter.load(), 1);
}

struct ForEachData
{
    std::atomic<int> calls[100];
    std::atomic<int> combines{0};
    std::atomic<int> callsSeenByCombine{-1};
};

void ForEachCall(void* userData, unsigned index)
{
    static_cast<ForEachData*>(userData)->calls[index].fetch_add(1);
}

void ForEachCombine(void* userData)
{
    ForEachData* data = static_cast<ForEachData*>(userData);
    int sum = 0;
    for (auto& call : data->calls)
        sum += call.load();
    data->callsSeenByCombine = sum;
    data->combines.fetch_add(1);
}

TEST_P(JobQueueWorkers, ForEachCallsEveryIndexOnceThenCombineOnceBeforeTheSyncReturns)
{
    for (int flags : {0, int(kJobStartImmediately)})
    {
        ForEachData data;
        for (auto& call : data.calls)
            call = 0;
        JobFence fence;
        ScheduleJobForEachWithCombine(fence, ForEachCall, &data, 100, ForEachCombine, flags);
        SyncFence(fence);
        for (int i = 0; i < 100; ++i)
            EXPECT_EQ(data.calls[i].load(), 1) << "index " << i << " flags " << flags;
        EXPECT_EQ(data.combines.load(), 1);
        EXPECT_EQ(data.callsSeenByCombine.load(), 100);
    }
}

struct ChainData
{
    std::atomic<int> next{0};
    std::atomic<int> outOfOrder{0};
};

struct ChainLink
{
    ChainData* chain;
    int position;
};

void RunChainLink(void* userData)
{
    ChainLink* link = static_cast<ChainLink*>(userData);
    if (link->chain->next.load() != link->position)
        link->chain->outOfOrder++;
    link->chain->next = link->position + 1;
}

TEST_P(JobQueueWorkers, DependentGroupsRunAfterTheirDependency)
{
    const int kLinks = 300;
    ChainData chain;
    std::vector<ChainLink> links(kLinks);
    std::vector<JobFence> fences(kLinks);
    for (int i = 0; i < kLinks; ++i)
    {
        links[i] = ChainLink{&chain, i};
        ScheduleJobDepends(fences[i], RunChainLink, &links[i], i > 0 ? fences[i - 1] : JobFence(),
                           i % 3 == 0 ? kJobStartImmediately : 0);
    }
    SyncFence(fences[kLinks - 1]);
    EXPECT_EQ(chain.next.load(), kLinks);
    EXPECT_EQ(chain.outOfOrder.load(), 0);
    for (JobFence& fence : fences)
        SyncFence(fence);
}

struct Gate
{
    std::atomic<bool> open{false};
    std::atomic<int> entered{0};
};

void WaitAtGate(void* userData)
{
    Gate* gate = static_cast<Gate*>(userData);
    gate->entered++;
    while (!gate->open.load())
        std::this_thread::yield();
}

// Holds every worker at the gate until it opens; the fences are synced by the caller afterwards. A
// job that no worker takes up is a lost wake-up: it fails the test instead of hanging it (once the
// caller opens the gate, syncing runs the job that was left).
std::vector<JobFence> HoldEveryWorker(Gate& gate)
{
    std::vector<JobFence> fences(GetWorkerCount());
    for (JobFence& fence : fences)
        ScheduleJob(fence, WaitAtGate, &gate, kJobStartImmediately);
    auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (gate.entered.load() < GetWorkerCount())
    {
        if (std::chrono::steady_clock::now() > giveUp)
        {
            ADD_FAILURE() << gate.entered.load() << " of " << GetWorkerCount() << " workers took a job";
            break;
        }
        std::this_thread::yield();
    }
    return fences;
}

// A worker leaving the searchers just as a burst arrives must still see it started on every worker.
// The pauses between rounds span a searcher's time before it sleeps, so the bursts meet workers at
// every step of going to sleep.
TEST_P(JobQueueWorkers, EveryJobOfABurstFindsAWorkerWhileWorkersGoToSleep)
{
    for (int round = 0; round < 400 && !HasFailure(); ++round)
    {
        std::this_thread::sleep_for(std::chrono::microseconds(round % 16 * 25));
        Gate gate;
        std::vector<JobFence> held = HoldEveryWorker(gate);
        gate.open = true;
        for (JobFence& fence : held)
            SyncFence(fence);
    }
}

TEST_P(JobQueueWorkers, AStaleFenceReadsAsFinishedWhileItsRecordRunsNewWork)
{
    // With every worker held, this thread alone runs and frees the record, so that it is at hand for
    // this thread's next schedule (a worker that freed it would keep it until it next went idle).
    Gate workers;
    std::vector<JobFence> busy = HoldEveryWorker(workers);
    std::atomic<int> counter{0};
    JobFence fence;
    ScheduleJob(fence, Increment, &counter);
    JobFence stale = fence;
    SyncFence(fence);

    // Schedule held-up work until the stale fence's record comes back out of the free list.
    Gate gate;
    std::vector<JobFence> pending(64);
    size_t reusedAt = pending.size();
    for (size_t i = 0; i < pending.size() && reusedAt == pending.size(); ++i)
    {
        ScheduleJob(pending[i], WaitAtGate, &gate);
        if (pending[i].group == stale.group)
            reusedAt = i;
    }
    EXPECT_LT(reusedAt, pending.size());
    if (reusedAt < pending.size())
    {
        SyncFence(stale); // would wait for the gate if it mistook the new work for its own
        EXPECT_TRUE(stale.IsEmpty());
    }
    gate.open = true;
    workers.open = true;
    for (JobFence& held : pending)
        SyncFence(held);
    for (JobFence& held : busy)
        SyncFence(held);
}

void SetFlagSlowly(void* userData)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    static_cast<std::atomic<bool>*>(userData)->store(true);
}

TEST_P(JobQueueWorkers, SchedulingIntoAnUnfinishedFenceWaitsForItsGroupFirst)
{
    std::atomic<bool> firstDone{false};
    std::atomic<int> counter{0};
    JobFence fence;
    ScheduleJob(fence, SetFlagSlowly, &firstDone);
    ScheduleJob(fence, Increment, &counter);
    EXPECT_TRUE(firstDone.load());
    SyncFence(fence);
}

TEST_P(JobQueueWorkers, ScheduleDifferentJobsWithNoJobsLeavesTheFenceAsItWas)
{
    std::atomic<int> counter{0};
    JobFence fence;
    ScheduleJob(fence, Increment, &counter);
    JobFence before = fence;
    ScheduleDifferentJobs(fence, nullptr, 0);
    EXPECT_EQ(fence.group, before.group);
    EXPECT_EQ(fence.tag, before.tag);

    JobDescription jobs[3] = {{Increment, &counter}, {Increment, &counter}, {Increment, &counter}};
    ScheduleDifferentJobs(fence, jobs, 3);
    SyncFence(fence);
    EXPECT_EQ(counter.load(), 4);
}

struct ThreadRecord
{
    std::atomic<int> runs{0};
    std::atomic<int> runsOnMainThread{0};
};

void RecordThread(void* userData, unsigned)
{
    ThreadRecord* record = static_cast<ThreadRecord*>(userData);
    record->runs++;
    if (CurrentThreadIsMainThread())
        record->runsOnMainThread++;
}

// All workers are held at a gate, so the only thread free to run anything is the one that syncs.
TEST_P(JobQueueWorkers, AWaitingThreadRunsOnlyItsOwnGroupsJobs)
{
    Gate gate;
    std::vector<JobFence> gateFences = HoldEveryWorker(gate);

    ThreadRecord foreignQueued, foreignReady, own;
    JobFence foreignQueuedFence, foreignReadyFence, ownFence;
    ScheduleJobForEachWithCombine(foreignQueuedFence, RecordThread, &foreignQueued, 10, nullptr);
    ScheduleJobForEachWithCombine(foreignReadyFence, RecordThread, &foreignReady, 10, nullptr,
                                  kJobStartImmediately);
    ScheduleJobForEachWithCombine(ownFence, RecordThread, &own, 10, nullptr);
    SyncFence(ownFence);
    EXPECT_EQ(own.runs.load(), 10);
    EXPECT_EQ(own.runsOnMainThread.load(), 10);
    EXPECT_EQ(foreignQueued.runs.load(), 0);
    EXPECT_EQ(foreignReady.runs.load(), 0);

    gate.open = true;
    for (JobFence& gateFence : gateFences)
        SyncFence(gateFence);
    SyncFence(foreignQueuedFence);
    SyncFence(foreignReadyFence);
    EXPECT_EQ(foreignQueued.runs.load(), 10);
    EXPECT_EQ(foreignReady.runs.load(), 10);
}

void ScheduleInnerGroup(void* userData, unsigned)
{
    JobFence inner;
    ScheduleJobForEachWithCombine(inner, [](void* counter, unsigned) { Increment(counter); }, userData, 8, nullptr);
    SyncFence(inner);
}

TEST_P(JobQueueWorkers, JobsCanScheduleAndWaitForOtherJobs)
{
    std::atomic<int> counter{0};
    JobFence fence;
    ScheduleJobForEachWithCombine(fence, ScheduleInnerGroup, &counter, 8, nullptr);
    SyncFence(fence);
    EXPECT_EQ(counter.load(), 64);
}

// Several threads scheduling and waiting at once, with dependencies between their own groups.
TEST_P(JobQueueWorkers, ConcurrentSchedulersWithDependenciesLoseNoJob)
{
    const int kThreads = 3;
    const int kRounds = 300;
    std::atomic<int> counter{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([&] {
            JobFence previous;
            for (int round = 0; round < kRounds; ++round)
            {
                JobFence fence;
                ScheduleJobForEachWithCombineDepends(fence, [](void* c, unsigned) { Increment(c); }, &counter, 3,
                                                     previous, nullptr, round & 1);
                SyncFence(previous);
                previous = fence;
            }
            SyncFence(previous);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(counter.load(), kThreads * kRounds * 3);
}

TEST_P(JobQueueWorkers, SchedulingAllocatesNothingAfterWarmUp)
{
    // Every worker must be up and running before counting begins.
    Gate gate;
    std::vector<JobFence> started = HoldEveryWorker(gate);
    gate.open = true;
    for (JobFence& fence : started)
        SyncFence(fence);

    std::atomic<int> counter{0};
    JobDescription jobs[4] = {{Increment, &counter}, {Increment, &counter}, {Increment, &counter}, {Increment, &counter}};
    auto schedule = [&](JobFence& a, JobFence& b, JobFence& c) {
        ScheduleJob(a, Increment, &counter);
        ScheduleDifferentJobsDepends(b, jobs, 4, a, kJobStartImmediately);
        ScheduleJobForEachWithCombineDepends(c, [](void* p, unsigned) { Increment(p); }, &counter, 16, b, nullptr);
    };
    // A group whose jobs its waiter ran stays queued until someone takes its node out of the queue,
    // and a worker the system preempted holds on to its records: records in flight grow with the
    // workers' lag. Warm up with far more records in flight at once than a round plus any lag needs.
    const int kWarmUpGroups = 64;
    Gate warmUpGate;
    std::vector<JobFence> warmUp(kWarmUpGroups);
    for (JobFence& fence : warmUp)
        ScheduleJobForEachWithCombine(fence, [](void* g, unsigned) { WaitAtGate(g); }, &warmUpGate, 32, nullptr);
    warmUpGate.open = true;
    for (JobFence& fence : warmUp)
        SyncFence(fence);
    while (ExecuteOneJob())
    {
    }

    uint64_t before = GetLabelAllocationCount(kMemThread);
    for (int i = 0; i < 1000; ++i)
    {
        JobFence a, b, c;
        schedule(a, b, c);
        SyncFence(c);
        SyncFence(b);
        SyncFence(a);
        while (ExecuteOneJob())
        {
        }
    }
    EXPECT_EQ(GetLabelAllocationCount(kMemThread), before);
    EXPECT_EQ(counter.load(), 1000 * 21);
}

// Groups whose jobs their waiter ran must come back even when no worker is free to take their nodes
// out of the queue; otherwise every round would allocate new records.
TEST_P(JobQueueWorkers, SchedulingWhileEveryWorkerIsBusyAllocatesNothing)
{
    Gate gate;
    std::vector<JobFence> busy = HoldEveryWorker(gate);

    std::atomic<int> counter{0};
    auto round = [&] {
        JobFence a, b;
        ScheduleJob(a, Increment, &counter);
        ScheduleJobForEachWithCombineDepends(b, [](void* p, unsigned) { Increment(p); }, &counter, 4, a, nullptr);
        SyncFence(b);
        SyncFence(a);
    };
    for (int i = 0; i < 10; ++i)
        round();
    uint64_t before = GetLabelAllocationCount(kMemThread);
    for (int i = 0; i < 1000; ++i)
        round();
    EXPECT_EQ(GetLabelAllocationCount(kMemThread), before);
    EXPECT_EQ(counter.load(), 1010 * 5);
    gate.open = true;
    for (JobFence& fence : busy)
        SyncFence(fence);
}

TEST_P(JobQueueWorkers, ShutdownRunsWorkThatWasNeverSynced)
{
    std::atomic<int> counter{0};
    JobFence first, second;
    ScheduleJobForEachWithCombine(first, [](void* c, unsigned) { Increment(c); }, &counter, 20, nullptr);
    ScheduleJobDepends(second, Increment, &counter, first);
    DestroyJobQueue();
    EXPECT_EQ(counter.load(), 21);
    CreateJobQueue(GetParam()); // for TearDown
}

TEST_P(JobQueueWorkers, MainThreadGroupsRunOnlyOnTheMainThread)
{
    ThreadRecord record;
    JobQueue* queue = GetJobQueue();
    JobGroup* group = queue->CreateGroup(JobFence(), false);
    queue->SetForEach(group, RecordThread, &record, 2, nullptr);
    JobFence fence = queue->ScheduleGroup(group, kScheduleKindMainThread);
    EXPECT_EQ(record.runs.load(), 0);
    EXPECT_TRUE(ExecuteMainThreadJobs());
    EXPECT_FALSE(ExecuteMainThreadJobs());
    EXPECT_EQ(record.runs.load(), 2);
    EXPECT_EQ(record.runsOnMainThread.load(), 2);
    SyncFence(fence);
}

TEST(JobQueueDefaults, WorkerCountIsOneFewerThanTheProcessorsAtMost128)
{
    CreateJobQueue();
    EXPECT_EQ(GetWorkerCount(), std::min(GetProcessorCount() - 1, 128));
    DestroyJobQueue();
    EXPECT_FALSE(JobQueueExists());
}

TEST(JobQueueZeroWorkers, JobsRunOnTheSyncingThreadAndDependenciesRunFirst)
{
    CreateJobQueue(0);
    ThreadRecord dependencyRecord;
    ChainData chain;
    ChainLink first{&chain, 0}, second{&chain, 1};
    JobFence dependency, dependent;
    ScheduleJob(dependency, RunChainLink, &first);
    ScheduleJobDepends(dependent, RunChainLink, &second, dependency);
    EXPECT_EQ(chain.next.load(), 0);
    SyncFence(dependent);
    EXPECT_EQ(chain.next.load(), 2);
    EXPECT_EQ(chain.outOfOrder.load(), 0);
    SyncFence(dependency);

    JobFence onMain;
    ScheduleJobForEachWithCombine(onMain, RecordThread, &dependencyRecord, 5, nullptr);
    SyncFence(onMain);
    EXPECT_EQ(dependencyRecord.runsOnMainThread.load(), 5);
    DestroyJobQueue();
}

TEST(JobQueueAbsent, WithoutAQueueJobsRunAtOnce)
{
    ASSERT_FALSE(JobQueueExists());
    std::atomic<int> counter{0};
    JobFence fence;
    ScheduleJob(fence, Increment, &counter);
    EXPECT_TRUE(fence.IsEmpty());
    ForEachData data;
    for (auto& call : data.calls)
        call = 0;
    ScheduleJobForEachWithCombine(fence, ForEachCall, &data, 100, ForEachCombine);
    EXPECT_EQ(counter.load(), 1);
    EXPECT_EQ(data.callsSeenByCombine.load(), 100);
    EXPECT_FALSE(ExecuteOneJob());
}
} // namespace

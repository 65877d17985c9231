/*
 * Checks how work is cut into jobs and how those jobs are batched, grouped and waited for. The
 * range tests compare job counts, ranges and buckets with figures worked out by hand. The batch
 * and fence group tests count callback runs in atomics, since a callback may run on a worker or on
 * the thread that syncs. Tests that schedule jobs create the queue first, sync their fences, and
 * destroy the queue last.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "Runtime/Core/Threads/FenceGroup.h"
#include "Runtime/Core/Threads/JobBatchDispatcher.h"
#include "Runtime/Core/Threads/JobQueue.h"
#include "Runtime/Core/Threads/JobRange.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
// One row of inputs and the job count they must give. A larger minimum means fewer jobs, because
// it is the least number of items a job should get.
struct JobCountCase
{
    int workers;
    int64_t items;
    int64_t minimum;
    int expected;
};

TEST(JobRange, CalculateJobCountFollowsWorkersMinimumAndCap)
{
    const JobCountCase cases[] = {
        {3, 1000, 10, 8},     // 2 x 3 + 2
        {3, 1000, 300, 4},    // ceil(1000 / 300)
        {10, 100000, 1, 16},  // never more than 16
        {3, 0, 10, 0},        // nothing to do
        {3, 5, 0, 5},         // a minimum below 1 counts as 1
        {0, 100000, 1, 1},    // no workers: one job, run by the waiting thread
    };
    for (const JobCountCase& c : cases)
    {
        // CalculateJobCount is not told the number of workers, it depends on the queue that
        // exists, so each row gets its own queue. In the first row 1000 / 10 would allow 100 jobs,
        // and the worker limit brings that down to 8.
        CreateJobQueue(c.workers);
        EXPECT_EQ(CalculateJobCount(c.items, c.minimum), c.expected)
            << c.workers << " workers, " << c.items << " items, minimum " << c.minimum;
        DestroyJobQueue();
    }
}

TEST(JobRange, SplitIntoJobRangesCutsContiguousRangesWithTheRestLast)
{
    JobRange ranges[4];
    // The size of a range is rounded up: ceil(10 / 4) = 3, so three ranges hold 3 items and the
    // last holds the 1 that is left.
    ASSERT_EQ(SplitIntoJobRanges(ranges, 10, 4), 4);
    const JobRange expected[4] = {{0, 3, 4}, {3, 3, 4}, {6, 3, 4}, {9, 1, 4}};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(ranges[i].start, expected[i].start) << i;
        EXPECT_EQ(ranges[i].count, expected[i].count) << i;
        EXPECT_EQ(ranges[i].rangeCount, expected[i].rangeCount) << i;
    }
    // Fewer ranges than jobs when the items run out first: 5 items in 4 jobs of 2.
    EXPECT_EQ(SplitIntoJobRanges(ranges, 5, 4), 3);
    // ceil(5 / 4) = 2 gives ranges of 2, 2 and 1, and nothing remains for a fourth.
    EXPECT_EQ(ranges[2].count, 1);
    EXPECT_EQ(SplitIntoJobRanges(ranges, 0, 4), 0);
    EXPECT_EQ(SplitIntoJobRanges(ranges, 10, 0), 0);
}

TEST(JobRange, AddToJobBucketsFillsBucketsAcrossOwners)
{
    JobBucketState state;
    state.bucketCapacity = 100;
    state.buckets.push_back(JobBucket{0, 0, 0});
    dynamic_array<JobRange> ranges;
    dynamic_array<int> owners;

    // The first owner's 150 items put 100 in bucket 0 and 50 in bucket 1. The second owner's 80
    // top up bucket 1 with 50 and leave 30 for bucket 2.
    JobBucketRanges first = AddToJobBuckets(state, 150, ranges, owners);
    JobBucketRanges second = AddToJobBuckets(state, 80, ranges, owners);
    EXPECT_EQ(first.firstRange, 0);
    EXPECT_EQ(first.rangeCount, 2);
    EXPECT_EQ(second.firstRange, 2);
    EXPECT_EQ(second.rangeCount, 2);

    // The columns are start, count and owner. A start is relative to the owner's own items, so
    // owner 1 begins at 0 again although its first range lies in the middle of bucket 1.
    const int64_t expected[4][3] = {{0, 100, 0}, {100, 50, 0}, {0, 50, 1}, {50, 30, 1}};
    ASSERT_EQ(ranges.size(), 4u);
    ASSERT_EQ(owners.size(), 4u);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(ranges[i].start, expected[i][0]) << i;
        EXPECT_EQ(ranges[i].count, expected[i][1]) << i;
        EXPECT_EQ(owners[i], expected[i][2]) << i;
    }
    ASSERT_EQ(state.buckets.size(), 3u);
    EXPECT_EQ(state.buckets[0].rangeCount, 1);
    EXPECT_EQ(state.buckets[1].firstRange, 1);
    EXPECT_EQ(state.buckets[1].rangeCount, 2);
    EXPECT_EQ(state.buckets[2].firstRange, 3);
    EXPECT_EQ(state.buckets[2].rangeCount, 1);
    // This is the fill of the last bucket alone, not a total over the buckets.
    EXPECT_EQ(state.itemsInBucket, 30);
    EXPECT_EQ(state.ownerCount, 2);
}

TEST(JobRange, AddToJobBucketsRefusesAZeroCapacityInsteadOfLoopingForever)
{
    // No capacity is set here. A bucket that holds nothing would never reduce the 10 remaining
    // items, so the call has to give up, add no range and report the reason.
    JobBucketState state;
    dynamic_array<JobRange> ranges;
    dynamic_array<int> owners;
    ConsoleCapture console;
    JobBucketRanges added = AddToJobBuckets(state, 10, ranges, owners);
    EXPECT_EQ(added.rangeCount, 0);
    EXPECT_TRUE(ranges.empty());
    EXPECT_NE(console.Text().find("bucket capacity"), std::string::npos);
}

TEST(JobRange, Reserve24ByteElementsCopiesBorrowedStorageIntoOwnedStorage)
{
    JobRange external[2] = {{1, 2, 3}, {4, 5, 6}};
    dynamic_array<JobRange> ranges(kMemTempJobAlloc);
    // The array now refers to the two elements on the stack without owning them. Reserving must
    // therefore copy them to memory under the array's own label, and leave the borrowed block
    // alone.
    ranges.AssignExternal(external, external + 2);
    dynamic_arrayReserve24ByteElements(ranges, 8);
    EXPECT_TRUE(ranges.owns_data());
    EXPECT_EQ(ranges.capacity(), 8u);
    EXPECT_EQ(ranges.GetLabel(), kMemTempJobAlloc);
    EXPECT_EQ(ranges[1].count, 5);
    EXPECT_NE(ranges.data(), external);
    dynamic_arrayReserve24ByteElements(ranges, 4); // enough room already
    EXPECT_EQ(ranges.capacity(), 8u);
}

// Job callback for the batch tests. The counter arrives as an untyped pointer and must be a
// std::atomic<int>, because several workers may increment it at once.
void Increment(void* counter)
{
    static_cast<std::atomic<int>*>(counter)->fetch_add(1);
}

// Workers cannot see a batch before it is kicked; a short grace period shows that they did not.
TEST(JobBatch, KicksAfterEveryMaximumAndAtItsEnd)
{
    CreateJobQueue(2);
    std::atomic<int> counter{0};
    // 130 jobs with a maximum of 64 cover the three cases: a kick at job 64, another at job 128,
    // and the last 2 jobs kicked when the dispatcher goes out of scope.
    std::vector<JobFence> fences(130);
    {
        JobBatchDispatcher batch(0, 64);
        for (int i = 0; i < 63; ++i)
            batch.ScheduleJob(fences[i], Increment, &counter);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(counter.load(), 0);
        batch.ScheduleJob(fences[63], Increment, &counter);
        // The wait is bounded, so jobs that never run end in a failed expectation instead of a
        // hang. 100000 sleeps of 50 microseconds allow at least 5 seconds.
        for (int spins = 0; counter.load() < 64 && spins < 100000; ++spins)
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        EXPECT_EQ(counter.load(), 64);
        for (int i = 64; i < 130; ++i)
            batch.ScheduleJob(fences[i], Increment, &counter);
    }
    for (int spins = 0; counter.load() < 130 && spins < 100000; ++spins)
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    EXPECT_EQ(counter.load(), 130);
    // The fences are synced while the queue still exists, even though the counter already shows
    // that the jobs ran.
    for (JobFence& fence : fences)
        SyncFence(fence);
    DestroyJobQueue();
}

TEST(JobBatch, SyncingAFenceBeforeTheKickRunsItsJobOnTheWaitingThread)
{
    // With 0 workers nobody else can run the jobs, so the sync has to. With 3 workers the batch is
    // still unkicked at that moment.
    for (int workers : {0, 3})
    {
        CreateJobQueue(workers);
        std::atomic<int> counter{0};
        JobFence first, second;
        {
            JobBatchDispatcher batch;
            batch.ScheduleJob(first, Increment, &counter);
            batch.ScheduleJobDepends(second, Increment, &counter, first);
            // This happens inside the dispatcher's scope, before its end could kick the batch.
            // Syncing the second job must also run the first, which it depends on, hence a count
            // of 2.
            SyncFence(second);
            EXPECT_EQ(counter.load(), 2);
        }
        SyncFence(first);
        DestroyJobQueue();
    }
}

// Counts for one for-each group: calls goes up once per index, combines once per finished group.
struct SlowForEach
{
    std::atomic<int> calls{0};
    std::atomic<int> combines{0};
};

// The sleep makes it likely that work is still pending when the test syncs, so a sync that returns
// early shows up as a low count.
void SlowCall(void* userData, unsigned)
{
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    static_cast<SlowForEach*>(userData)->calls++;
}

void CountCombine(void* userData)
{
    static_cast<SlowForEach*>(userData)->combines++;
}

// Gives each test a fresh queue with the worker count taken from the parameter. With 0 workers the
// syncing thread has to do all the work itself.
class FenceGroupWorkers : public testing::TestWithParam<int>
{
protected:
    void SetUp() override { CreateJobQueue(GetParam()); }
    void TearDown() override { DestroyJobQueue(); }
};

INSTANTIATE_TEST_SUITE_P(FenceGroupWorkerCounts, FenceGroupWorkers, testing::Values(0, 3));

// More groups than the announced capacity, so the record must grow.
TEST_P(FenceGroupWorkers, SyncingTheHolderWaitsForEveryAddedGroup)
{
    SlowForEach groups[5];
    JobFence holder;
    // Room is announced for 2 groups and 5 are added, each with 6 calls and one combine.
    BeginFenceGroup(holder, 2);
    for (SlowForEach& group : groups)
        AddToFenceGroup(holder, SlowCall, &group, 6, JobFence(), CountCombine);
    EndFenceGroup(holder);
    EXPECT_FALSE(holder.IsEmpty());
    SyncFence(holder);
    EXPECT_TRUE(holder.IsEmpty());
    for (SlowForEach& group : groups)
    {
        EXPECT_EQ(group.calls.load(), 6);
        EXPECT_EQ(group.combines.load(), 1);
    }
}

TEST_P(FenceGroupWorkers, SyncingAnOpenHolderWaitsForTheGroupsAddedSoFar)
{
    SlowForEach group;
    JobFence holder;
    BeginFenceGroup(holder, 4);
    AddToFenceGroup(holder, SlowCall, &group, 4, JobFence(), CountCombine);
    // EndFenceGroup has not been called here, yet the sync must finish the 4 calls and the
    // combine, and empty the holder.
    SyncFence(holder);
    EXPECT_TRUE(holder.IsEmpty());
    EXPECT_EQ(group.calls.load(), 4);
    EXPECT_EQ(group.combines.load(), 1);
}

TEST_P(FenceGroupWorkers, AClosedHolderCanBeADependency)
{
    SlowForEach pair[2]; // the group, and what the dependent job saw of it
    JobFence holder, dependent;
    BeginFenceGroup(holder, 1);
    AddToFenceGroup(holder, SlowCall, &pair[0], 4, JobFence(), nullptr);
    EndFenceGroup(holder);
    // The single dependent job copies the count it sees in pair[0] to pair[1]. Started before the
    // group is done, it would copy a number below 4.
    ScheduleJobForEachWithCombineDepends(
        dependent,
        [](void* data, unsigned) {
            SlowForEach* seen = static_cast<SlowForEach*>(data);
            seen[1].calls = seen[0].calls.load();
        },
        pair, 1, holder, nullptr);
    SyncFence(dependent);
    EXPECT_EQ(pair[1].calls.load(), 4);
    SyncFence(holder);
}
} // namespace

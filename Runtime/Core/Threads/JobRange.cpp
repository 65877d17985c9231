/*
 * Cuts work into jobs in two ways. PrepareJobRanges chains the stateless pair: a job count first,
 * then even contiguous ranges. AddToJobBuckets instead carries the fill level, current bucket and
 * owner index in the caller's state, so the next owner continues in the bucket the previous one
 * left partly full.
 */
#include "Runtime/Core/Threads/JobRange.h"

#include <algorithm>

#include "Runtime/Core/Threads/JobQueue.h"
#include "Runtime/Core/Utilities/Logging.h"

namespace
{
int64_t DivideRoundingUp(int64_t value, int64_t divisor)
{
    // The divisor must be positive; 10 items by 4 give 13 / 4 = 3.
    return (value + divisor - 1) / divisor;
}
} // namespace

int CalculateJobCount(int64_t items, int64_t minimumItemsPerJob)
{
    int workers = GetWorkerCount();
    // Tested before the item count, so 0 items still give 1 job here; SplitIntoJobRanges then
    // writes no range for them.
    if (workers == 0)
        return 1;
    if (items <= 0)
        return 0;
    int64_t jobsByMinimum = DivideRoundingUp(items, std::max<int64_t>(minimumItemsPerJob, 1));
    // With 3 workers the limit is 8, so 100 items at a minimum of 30 give 4 jobs.
    int64_t jobs = std::min<int64_t>(2 * int64_t(workers) + 2, jobsByMinimum);
    return static_cast<int>(std::min<int64_t>(jobs, 16));
}

int SplitIntoJobRanges(JobRange* ranges, int64_t items, int jobCount)
{
    if (items <= 0 || jobCount <= 0)
        return 0;
    int64_t perJob = DivideRoundingUp(items, jobCount);
    // Rounding perJob up can leave fewer ranges than jobs: 10 items over 6 jobs make 2 per job and
    // 5 ranges. A sixth would start at 10 and be empty.
    int64_t rangeCount = DivideRoundingUp(items, perJob);
    for (int64_t i = 0; i < rangeCount; ++i)
    {
        int64_t start = i * perJob;
        ranges[i] = JobRange{start, std::min(perJob, items - start), rangeCount};
    }
    return static_cast<int>(rangeCount);
}

int PrepareJobRanges(JobRange* ranges, int64_t items, int64_t minimumItemsPerJob)
{
    return SplitIntoJobRanges(ranges, items, CalculateJobCount(items, minimumItemsPerJob));
}

JobBucketRanges AddToJobBuckets(JobBucketState& state, int64_t items, dynamic_array<JobRange>& ranges,
                                dynamic_array<int>& owners)
{
    JobBucketRanges added = {static_cast<int>(ranges.size()), 0};
    if (state.bucketCapacity < 1)
    {
        // Every bucket would be full before it got an item: the loop below would never end.
        ErrorString("AddToJobBuckets: the bucket capacity must be at least 1");
        return added;
    }
    if (state.buckets.empty())
        state.buckets.push_back(JobBucket{0, 0, 0});

    int64_t taken = 0;
    while (taken < items)
    {
        // A full bucket is closed only when another item is waiting, so no empty bucket is left at
        // the end.
        if (state.itemsInBucket >= state.bucketCapacity)
        {
            state.currentBucket += 1;
            if (size_t(state.currentBucket) >= state.buckets.size())
                state.buckets.push_back(JobBucket{0, 0, 0});
            state.buckets[state.currentBucket].firstRange = static_cast<int>(ranges.size());
            state.buckets[state.currentBucket].rangeCount = 0;
            state.itemsInBucket = 0;
        }
        // With capacity 10 and 7 items in the bucket, an owner of 25 is cut into 3, 10, 10 and 2.
        int64_t n = std::min<int64_t>(state.bucketCapacity - state.itemsInBucket, items - taken);
        if (ranges.size() == ranges.capacity())
            dynamic_arrayReserve24ByteElements(ranges, ranges.capacity() == 0 ? 1 : ranges.capacity() * 2);
        JobRange& range = ranges.EmplaceBackSlot();
        range.start = taken;
        range.count = n;
        owners.EmplaceBackSlot() = state.ownerCount;
        state.buckets[state.currentBucket].rangeCount += 1;
        state.itemsInBucket += static_cast<int>(n);
        taken += n;
        added.rangeCount += 1;
    }
    // Advances even for an owner without items, so owner indices follow the order of calls.
    state.ownerCount += 1;
    return added;
}

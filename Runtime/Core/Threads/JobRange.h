#pragma once
// How to cut work into jobs. CalculateJobCount picks a job count for a number of items (enough to
// keep every worker and the scheduling thread busy twice over, never more than 16, never jobs
// smaller than the given minimum); SplitIntoJobRanges cuts the items into that many contiguous
// ranges. AddToJobBuckets packs the items of several owners (renderers, canvases) into buckets of
// fixed capacity, one range per owner and bucket, so that one job can take a bucket.
// Called by the thread that schedules the jobs; cheap and allocation-free except AddToJobBuckets,
// which grows the caller's arrays.
#include <cstdint>

#include "Runtime/Core/Memory/dynamic_array.h"

struct JobRange
{
    int64_t start;
    int64_t count;
    int64_t rangeCount; // how many ranges the split produced (SplitIntoJobRanges only)
};
static_assert(sizeof(JobRange) == 24, "job ranges are 24-byte records");

// 0 items give 0 jobs; with no worker threads always 1. A minimum below 1 counts as 1.
int CalculateJobCount(int64_t items, int64_t minimumItemsPerJob);
// Writes at most jobCount ranges (ranges must hold that many) and answers how many it wrote.
int SplitIntoJobRanges(JobRange* ranges, int64_t items, int jobCount);
int PrepareJobRanges(JobRange* ranges, int64_t items, int64_t minimumItemsPerJob);

struct JobBucket
{
    int firstRange;
    int rangeCount;
    int userWord; // left to the caller
};

// Kept by the caller, who opens the first bucket before the first AddToJobBuckets.
struct JobBucketState
{
    int currentBucket = 0;
    int itemsInBucket = 0;
    int ownerCount = 0;
    dynamic_array<JobBucket> buckets;
    int bucketCapacity = 0;
};

struct JobBucketRanges
{
    int firstRange;
    int rangeCount;
};

// Appends the ranges of the next owner's items (start relative to that owner) to ranges and the
// owner's index to owners, opening buckets as they fill. A capacity below 1 adds nothing.
JobBucketRanges AddToJobBuckets(JobBucketState& state, int64_t items, dynamic_array<JobRange>& ranges,
                                dynamic_array<int>& owners);

// Grows the capacity of an array of 24-byte records to at least capacity; borrowed storage is copied
// into storage the array owns. Nothing happens when the capacity suffices.
template <class T>
void dynamic_arrayReserve24ByteElements(dynamic_array<T>& array, size_t capacity)
{
    static_assert(sizeof(T) == 24, "for 24-byte records");
    array.Reserve(capacity);
}

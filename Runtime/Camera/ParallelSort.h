#pragma once
// The render loops' job-split introspective quicksort: median-of-three pivots (a ninther from 66
// entries), the smaller half of a partition handed to a job while one of four slots is free and the half
// holds at least 32 entries, heap sort once the depth budget is spent, insertion sort for ranges of 31
// or fewer. The orders given to it are total, so the result does not depend on how the work was split.
//
// Main thread starts the sort; slot jobs run on the workers; a joining job waits for every slot.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <new>

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Threads/JobQueue.h"

// clamp(floor(log2(count)) - 5, 0, 4): no jobs below 64 entries, up to four from 512.
int ParallelPassSortMaxSubJobs(size_t count);

namespace ParallelSortDetail
{
constexpr int kSlots = 4;
constexpr size_t kSmallRange = 31;
constexpr size_t kMinJob = 32;
constexpr size_t kNintherFrom = 66;

template <class T, class Less>
struct Block;

template <class T, class Less>
struct Slot
{
    Block<T, Less>* block;
    T* first;
    size_t count;
    size_t budget;
    JobFence fence;
};

template <class T, class Less>
struct alignas(16) Block
{
    Slot<T, Less> slots[kSlots];
    std::atomic<int> counter;
    int maxJobs;
    Less less;
    int* outJobs;
};

template <class T, class Less>
T* MedianOfThree(T* a, T* b, T* c, const Less& less)
{
    if (less(*a, *b))
        return less(*b, *c) ? b : (less(*a, *c) ? c : a);
    return less(*a, *c) ? a : (less(*b, *c) ? c : b);
}

template <class T, class Less>
T* ChoosePivot(T* first, size_t count, const Less& less)
{
    T* last = first + count - 1;
    T* middle = first + count / 2;
    if (count < kNintherFrom)
        return MedianOfThree(first, middle, last, less);
    const size_t step = (count - 1) / 8;
    return MedianOfThree(MedianOfThree(first, first + step, first + 2 * step, less),
                         MedianOfThree(middle - step, middle, middle + step, less),
                         MedianOfThree(last - 2 * step, last - step, last, less), less);
}

template <class T, class Less>
void InsertionSort(T* first, size_t count, const Less& less)
{
    for (size_t i = 1; i < count; ++i)
    {
        T value = first[i];
        size_t j = i;
        for (; j > 0 && less(value, first[j - 1]); --j)
            first[j] = first[j - 1];
        first[j] = value;
    }
}

template <class T, class Less>
void RunJob(void* data);

template <class T, class Less>
void SortRange(Block<T, Less>& block, T* first, size_t count, size_t budget)
{
    const Less& less = block.less;
    while (count > kSmallRange)
    {
        if (budget == 0)
        {
            std::make_heap(first, first + count, less);
            std::sort_heap(first, first + count, less);
            return;
        }
        budget = budget / 4 + budget / 2;
        T* last = first + count - 1;
        std::swap(*ChoosePivot(first, count, less), *last);
        T* store = first;
        for (T* it = first; it != last; ++it)
            if (less(*it, *last))
                std::swap(*it, *store++);
        std::swap(*store, *last);

        const size_t leftCount = size_t(store - first);
        const size_t rightCount = count - leftCount - 1;
        T* smaller = leftCount < rightCount ? first : store + 1;
        const size_t smallerCount = std::min(leftCount, rightCount);
        bool handedOver = false;
        if (smallerCount >= kMinJob)
        {
            const int slot = block.counter.fetch_add(1) + 1;
            if (slot >= block.maxJobs)
                block.counter.store(block.maxJobs);
            else
            {
                Slot<T, Less>& job = block.slots[slot];
                job.first = smaller;
                job.count = smallerCount;
                job.budget = budget;
                ScheduleJob(job.fence, &RunJob<T, Less>, &job);
                handedOver = true;
            }
        }
        if (!handedOver)
            SortRange(block, smaller, smallerCount, budget);
        if (leftCount < rightCount)
            first = store + 1;
        count = std::max(leftCount, rightCount);
    }
    InsertionSort(first, count, less);
}

template <class T, class Less>
void RunJob(void* data)
{
    Slot<T, Less>& slot = *static_cast<Slot<T, Less>*>(data);
    SortRange(*slot.block, slot.first, slot.count, slot.budget);
}

// A slot is taken by the counter and its job scheduled before any later slot can be taken by that job,
// so waiting for the slots in order sees every fence that was set.
template <class T, class Less>
void Join(void* data)
{
    Block<T, Less>* block = static_cast<Block<T, Less>*>(data);
    for (Slot<T, Less>& slot : block->slots)
        SyncFence(slot.fence);
    if (block->outJobs != nullptr)
        *block->outJobs = std::min(block->counter.load() + 1, block->maxJobs);
    block->~Block();
    FreeWithLabel(block, kMemTempJobAlloc);
}
} // namespace ParallelSortDetail

// Sorts [first, first + count) with less (copied; called from worker threads). fence is the joining
// job's: sync it before reading the range. outJobs (optional) receives the number of jobs started,
// written before the joining job ends.
template <class T, class Less>
void ParallelIntroSort(T* first, size_t count, const Less& less, JobFence& fence, int* outJobs = nullptr)
{
    using namespace ParallelSortDetail;
    void* memory = AllocateWithLabel(sizeof(Block<T, Less>), 16, kMemTempJobAlloc);
    Block<T, Less>* block = new (memory) Block<T, Less>{{}, {}, 0, less, outJobs};
    for (Slot<T, Less>& slot : block->slots)
        slot.block = block;
    block->counter.store(-1);
    block->maxJobs = ParallelPassSortMaxSubJobs(count);
    SortRange(*block, first, count, count);
    ScheduleJob(fence, &Join<T, Less>, block);
}

/*
 * Gathers the fences of several scheduled groups in one allocated record and folds them into a
 * single fence. BeginFenceGroup must come first, as the other calls recover the record from the
 * holder's own fields. Then either EndFenceGroup hands the record to a job, or SyncOpenFenceGroup
 * consumes it on the calling thread; both end in SyncAndFreeRecord.
 */
#include "Runtime/Core/Threads/FenceGroup.h"

#include <cassert>

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Threads/JobQueuePrivate.h"

// While open, the holder's group field points at this record and its tag is odd, which no group's
// fence ever is, so SyncFence can tell the two apart.
namespace
{
// Followed by room for capacity fences.
struct alignas(16) FenceGroupRecord
{
    int capacity;
    int count;

    JobFence* Fences() { return reinterpret_cast<JobFence*>(this + 1); }
};

size_t RecordSize(int capacity)
{
    return sizeof(FenceGroupRecord) + sizeof(JobFence) * size_t(capacity);
}

FenceGroupRecord* OpenRecord(const JobFence& holder)
{
    assert(holder.tag == kFenceGroupHolderTag && "the fence is not an open fence group");
    return reinterpret_cast<FenceGroupRecord*>(holder.group);
}

void SyncAndFreeRecord(FenceGroupRecord* record)
{
    for (int i = 0; i < record->count; ++i)
        SyncFence(record->Fences()[i]);
    FreeWithLabel(record, kMemTempJobAlloc);
}

void SyncFenceGroupJob(void* record)
{
    SyncAndFreeRecord(static_cast<FenceGroupRecord*>(record));
}
} // namespace

void BeginFenceGroup(JobFence& holder, int capacity)
{
    // Whatever the holder still stands for is finished here, because its group and tag are
    // overwritten below.
    SyncFence(holder);
    if (capacity < 1)
        capacity = 1;
    FenceGroupRecord* record = static_cast<FenceGroupRecord*>(
        AllocateWithLabel(RecordSize(capacity), 16, kMemTempJobAlloc, kAllocateNone, __FILE__, __LINE__));
    record->capacity = capacity;
    record->count = 0;
    holder.group = reinterpret_cast<JobGroup*>(record);
    holder.tag = kFenceGroupHolderTag;
}

void AddToFenceGroup(JobFence& holder, JobForEachFunc* function, void* userData, int count,
                     const JobFence& dependency, JobFunc* combine, int flags)
{
    FenceGroupRecord* record = OpenRecord(holder);
    JobFence fence;
    ScheduleJobForEachWithCombineDepends(fence, function, userData, count, dependency, combine, flags);
    // Empty means nothing is left to wait for: count was 0, or no job queue exists and the jobs
    // already ran inline.
    if (fence.IsEmpty())
        return;
    if (record->count == record->capacity)
    {
        // More groups than announced: grow rather than write past the record.
        int capacity = record->capacity * 2;
        record = static_cast<FenceGroupRecord*>(ReallocateWithLabel(record, RecordSize(capacity), 16, kMemTempJobAlloc,
                                                                    kAllocateNone, __FILE__, __LINE__));
        record->capacity = capacity;
        // Reallocation may move the record, so the holder must follow it or the next OpenRecord
        // reads freed memory.
        holder.group = reinterpret_cast<JobGroup*>(record);
    }
    record->Fences()[record->count++] = fence;
}

void EndFenceGroup(JobFence& holder, int flags)
{
    FenceGroupRecord* record = OpenRecord(holder);
    // ScheduleJob syncs a non-empty fence first; with the odd tag still set, that would free the
    // record before the job gets it.
    holder.Clear();
    ScheduleJob(holder, SyncFenceGroupJob, record, flags);
}

void SyncOpenFenceGroup(JobFence& holder)
{
    FenceGroupRecord* record = OpenRecord(holder);
    holder.Clear();
    SyncAndFreeRecord(record);
}

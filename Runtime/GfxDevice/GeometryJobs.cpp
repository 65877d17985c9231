/*
 * Maps buffer memory on the calling thread, gives each job its output pointers and queues the
 * jobs, which write through them. A fence handle selects one slot of the table, and the slot
 * remembers what has to be undone later: open writes, the chunk, the sorted pointer array and the
 * job system's own fence. The order is to create a fence, schedule on it, then end it. Ending
 * waits for the jobs before it touches anything they use, then clears the slot for reuse.
 */
#include "Runtime/GfxDevice/GeometryJobs.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"

GeometryJobTable* CreateGeometryJobTable()
{
    GeometryJobTable* table = ZentuNew<GeometryJobTable>(kMemGfxDevice);
    // This is no limit on the number of fences: SlotFor grows the array for a higher index.
    table->slots.Reserve(128);
    return table;
}

// Does not end what the slots still record, so EndAllGeometryJobs must run first, as in the
// device's destructor.
void DestroyGeometryJobTable(GeometryJobTable* table)
{
    ZentuDelete(table, kMemGfxDevice);
}

namespace
{
enum
{
    // With 150 jobs on one fence, ScheduleGeometryJobs hands over batches of 64, 64 and 22.
    kMaxJobsPerBatch = 64,
    // A DynamicVBO call with more jobs than this keeps the caller's order.
    kMaxSortedRecords = 127
};

void RunGeometryJob(void* userData)
{
    GeometryJobData* record = static_cast<GeometryJobData*>(userData);
    record->function(record);
}

// The index counts positions in the pointer array built by ScheduleDynamicVBOGeometryJobs, not in
// the caller's array of jobs.
void RunSortedGeometryJob(void* userData, unsigned index)
{
    GeometryJobData* record = static_cast<GeometryJobData**>(userData)[index];
    record->function(record);
}

// Growing can move the array, so a reference from an earlier call must not be used after a call
// that grows it.
GeometryJobSlot& SlotFor(GeometryJobTable& table, GeometryJobFence fence)
{
    uint32_t index = fence & IndexFreeList::kIndexMask;
    if (table.slots.size() <= index)
    {
        size_t old = table.slots.size();
        table.slots.resize_uninitialized(index + 1, true);
        // The added slots are uninitialized, and ending a fence decides by non-null pointers what
        // to undo, so they must be cleared here.
        for (size_t i = old; i < table.slots.size(); ++i)
            table.slots[i] = GeometryJobSlot{};
    }
    return table.slots[index];
}

// The multiple need not be a power of two: 100 with a multiple of 24 gives 123 / 24 * 24 = 120. A
// multiple of 0 returns the value unchanged instead of dividing by zero.
uint32_t RoundUp(uint32_t value, uint32_t multiple)
{
    return multiple == 0 ? value : (value + multiple - 1) / multiple * multiple;
}
} // namespace

GeometryJobFence GfxDevice::CreateGeometryJobFence()
{
    return m_GeometryJobs->fences.AcquireHandle();
}

// Returns the fence of the first record, so a caller whose records carry several fences must end
// each of them.
GeometryJobFence GfxDevice::ScheduleGeometryJobs(GeometryJobFunc function, GeometryJobData* jobs, int count,
                                                 uint32_t flags)
{
    if (count <= 0)
        return 0;
    GeometryJobTable& table = *m_GeometryJobs;
    JobDescription batch[kMaxJobsPerBatch];
    int batched = 0;
    for (int i = 0; i < count; ++i)
    {
        GeometryJobData& job = jobs[i];
        GeometryJobSlot& slot = SlotFor(table, job.fence);
        job.function = function;
        job.output = GeometryJobOutput{};
        if (job.vertexBuffer != nullptr && job.vertexSize > 0)
        {
            // The mapping is done before the job is queued. On null the output stays empty and the
            // slot records no write to end.
            job.output.vertices = BeginVertexBufferWrite(job.vertexBuffer, job.vertexOffset, job.vertexSize);
            if (job.output.vertices != nullptr)
            {
                slot.mappedVertexBuffer = job.vertexBuffer;
                slot.mappedVertexBytes = job.vertexSize;
                job.output.vertexBytes = job.vertexSize;
            }
        }
        if (job.indexBuffer != nullptr && job.indexSize > 0)
        {
            job.output.indices = BeginIndexBufferWrite(job.indexBuffer, job.indexOffset, job.indexSize);
            if (job.output.indices != nullptr)
            {
                slot.mappedIndexBuffer = job.indexBuffer;
                slot.mappedIndexBytes = job.indexSize;
                job.output.indexBytes = job.indexSize;
            }
        }
        batch[batched++] = JobDescription{RunGeometryJob, &job};
        // Kick when the batch is full or the next record belongs to another fence.
        bool last = i + 1 == count || jobs[i + 1].fence != job.fence;
        if (batched == kMaxJobsPerBatch || last)
        {
            // A second batch on one fence waits for the first: rescheduling syncs the fence it reuses.
            ScheduleDifferentJobs(slot.fence, batch, batched, int(flags));
            batched = 0;
        }
    }
    return jobs[0].fence;
}

// Packs all jobs into one chunk. The sizes are summed first because the chunk is acquired whole,
// then each job gets its own range in the sorted order.
GeometryJobFence GfxDevice::ScheduleDynamicVBOGeometryJobs(GeometryJobFunc function, GeometryJobData* jobs, int count,
                                                           GfxPrimitiveType topology, DynamicVBOChunkHandle& chunk)
{
    if (count <= 0)
        return 0;
    GeometryJobTable& table = *m_GeometryJobs;
    // Workers read this array while the jobs run, so the slot owns it until the fence is ended.
    GeometryJobData** order = static_cast<GeometryJobData**>(
        AllocateWithLabel(sizeof(GeometryJobData*) * size_t(count), alignof(GeometryJobData*), kMemTempJobAlloc));
    const uint32_t stride = jobs[0].vertexStride;
    uint32_t vertexBytes = 0, indexCount = 0;
    for (int i = 0; i < count; ++i)
    {
        order[i] = &jobs[i];
        vertexBytes = RoundUp(vertexBytes, jobs[i].vertexStride) + jobs[i].vertexStride * jobs[i].vertexSize;
        indexCount += jobs[i].indexSize;
    }
    // Two jobs of 10 and 4 vertices at stride 32 make 448 bytes, so 14 vertices are requested. A
    // stride of 0 requests none.
    const uint32_t vertexCount = stride != 0 ? RoundUp(vertexBytes, stride) / stride : 0;
    // The largest jobs start first so that the small ones fill the gaps at the end.
    if (count <= kMaxSortedRecords)
        std::stable_sort(order, order + count,
                         [](const GeometryJobData* a, const GeometryJobData* b)
                         { return a->vertexStride * a->vertexSize > b->vertexStride * b->vertexSize; });

    GeometryJobSlot& slot = SlotFor(table, jobs[0].fence);
    chunk = DynamicVBOChunkHandle{};
    DynamicVBO* buffer = GetDynamicVBO();
    bool mapped = buffer != nullptr && buffer->GetChunk(stride, vertexCount, indexCount, topology, chunk);
    void* vertices = chunk.vertices;
    void* indices = chunk.indices;
    // The address of the caller's handle is kept, so the handle must stay in place until the fence
    // is ended.
    slot.chunk = mapped ? &chunk : nullptr;
    slot.chunkVertexCount = vertexCount;
    slot.chunkIndexCount = indexCount;

    uint32_t vertexOffset = 0, indexOffset = 0;
    for (int i = 0; i < count; ++i)
    {
        GeometryJobData& job = *order[i];
        job.function = function;
        job.output = GeometryJobOutput{};
        vertexOffset = RoundUp(vertexOffset, job.vertexStride);
        if (mapped)
        {
            job.output.vertices = static_cast<uint8_t*>(vertices) + vertexOffset;
            job.output.vertexBytes = job.vertexStride * job.vertexSize;
            if (indices != nullptr)
            {
                // The offset counts 16-bit indices: after a job of 6 indices the next one starts
                // 12 bytes further on.
                job.output.indices = static_cast<uint16_t*>(indices) + indexOffset;
                job.output.indexBytes = job.indexSize * 2;
            }
        }
        vertexOffset += job.vertexStride * job.vertexSize;
        indexOffset += job.indexSize;
    }
    // Jobs run also without a chunk: their outputs are null, as for a failed mapping.
    slot.sorted = order;
    ScheduleJobForEachWithCombine(slot.fence, RunSortedGeometryJob, order, count, nullptr);
    return jobs[0].fence;
}

// The handle is released here, so a second call with the same fence fails the validity test and
// does nothing. The 0 returned for an empty schedule is ignored as well.
void GfxDevice::EndGeometryJob(GeometryJobFence fence)
{
    GeometryJobTable& table = *m_GeometryJobs;
    if (fence == 0 || !table.fences.IsValidHandle(fence))
        return;
    table.fences.ReleaseHandle(fence);
    uint32_t index = fence & IndexFreeList::kIndexMask;
    // A fence that was created but not scheduled may have no slot yet.
    if (index >= table.slots.size())
        return;
    GeometryJobSlot& slot = table.slots[index];
    // Jobs may still be writing to the mapped memory and reading the sorted array, so the wait has
    // to precede everything below.
    SyncFence(slot.fence);
    if (slot.mappedVertexBuffer != nullptr)
        EndVertexBufferWrite(slot.mappedVertexBuffer, slot.mappedVertexBytes);
    if (slot.mappedIndexBuffer != nullptr)
        EndIndexBufferWrite(slot.mappedIndexBuffer, slot.mappedIndexBytes);
    // The buffer exists: the chunk came from it. (The destructor must not make one.)
    if (slot.chunk != nullptr && m_DynamicVBO != nullptr)
        m_DynamicVBO->ReleaseChunk(*slot.chunk, slot.chunkVertexCount, slot.chunkIndexCount);
    if (slot.sorted != nullptr)
        FreeWithLabel(slot.sorted, kMemTempJobAlloc);
    // The index can come back with a later fence; pointers left here would then be ended or freed
    // twice.
    slot = GeometryJobSlot{};
}

// Walks the slots instead of the handles. Slots already ended hold null pointers, so nothing is
// undone twice.
void GfxDevice::EndAllGeometryJobs()
{
    GeometryJobTable& table = *m_GeometryJobs;
    for (GeometryJobSlot& slot : table.slots)
    {
        SyncFence(slot.fence);
        if (slot.mappedVertexBuffer != nullptr)
            EndVertexBufferWrite(slot.mappedVertexBuffer, slot.mappedVertexBytes);
        if (slot.mappedIndexBuffer != nullptr)
            EndIndexBufferWrite(slot.mappedIndexBuffer, slot.mappedIndexBytes);
        if (slot.chunk != nullptr && m_DynamicVBO != nullptr)
            m_DynamicVBO->ReleaseChunk(*slot.chunk, slot.chunkVertexCount, slot.chunkIndexCount);
        if (slot.sorted != nullptr)
            FreeWithLabel(slot.sorted, kMemTempJobAlloc);
        slot = GeometryJobSlot{};
    }
    table.fences.ReleaseAll();
}

#pragma once
// Geometry jobs: jobs on the job system that write vertex and index data straight into mapped device
// buffers (GfxDevice::ScheduleGeometryJobs) or into one chunk of the DynamicVBO
// (GfxDevice::ScheduleDynamicVBOGeometryJobs). The device thread ends them with
// GfxDevice::EndGeometryJob (or EndAllGeometryJobs), which waits for the jobs and then ends the writes,
// before the buffers are drawn. Jobs write only into what was mapped for them.
#include <cstdint>

#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/Core/Threads/JobQueue.h"
#include "Runtime/Core/Utilities/IndexFreeList.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

// The job's work; it may run on any worker thread.
typedef void (*GeometryJobFunc)(GeometryJobData* data);

// Where a job writes: null pointers for what could not be mapped.
struct GeometryJobOutput
{
    void* vertices;
    void* indices;
    uint32_t vertexBytes;
    uint32_t indexBytes;
};

// One job, in arrays the caller keeps alive until the job's fence is ended. For DynamicVBO jobs
// vertexSize is the vertex count and indexSize the index count, and the buffers are unused.
struct GeometryJobData
{
    GeometryJobFence fence; // from GfxDevice::CreateGeometryJobFence; jobs of one call may share it
    GeometryJobOutput output;
    void* jobData;
    GeometryJobFunc function; // set by the device
    uint32_t vertexStride;
    VertexBuffer* vertexBuffer;
    uint32_t vertexOffset;
    uint32_t vertexSize;
    IndexBuffer* indexBuffer;
    uint32_t indexOffset;
    uint32_t indexSize;
};

// A slot of the device's job table, indexed by the low 24 bits of a fence.
struct GeometryJobSlot
{
    VertexBuffer* mappedVertexBuffer;
    IndexBuffer* mappedIndexBuffer;
    uint32_t mappedVertexBytes;
    uint32_t mappedIndexBytes;
    JobFence fence;
    uint32_t chunkVertexCount; // of a DynamicVBO chunk
    uint32_t chunkIndexCount;
    DynamicVBOChunkHandle* chunk; // the caller's, released when the jobs end
    GeometryJobData** sorted;     // the for-each order of a DynamicVBO call (TempJobAlloc)
};

// Jobs never read the table (they get their records), so it may grow while they run.
struct GeometryJobTable
{
    GeometryJobTable() : fences(kMemGfxDevice), slots(kMemGfxDevice) {}
    IndexFreeList fences;
    dynamic_array<GeometryJobSlot> slots;
};

GeometryJobTable* CreateGeometryJobTable();
void DestroyGeometryJobTable(GeometryJobTable* table);

#pragma once
// DynamicVBO: the per-frame dynamic vertex and index memory of a device, made on first use by
// GfxDevice::CreateDynamicVBO and owned by the device. Immediate mode, dynamic batching and geometry
// jobs write into chunks of it: GetChunk hands out write pointers, ReleaseChunk says how much was
// written, DrawChunk draws a released chunk. The buffer that serves real geometry is GenericDynamicVBO
// (GenericDynamicVBO.h), which both backends create; the base serves no chunks. The
// device tells it when a frame ends (GfxDevice::EndDynamicVBOFrame) so that it takes back the
// buffers of finished frames.
//
// Thread: the thread that drives the device; geometry jobs write into a chunk from workers between
// GetChunk and ReleaseChunk, which the device orders with fences.
#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

// The implementation's record of one chunk.
struct DynamicVBOChunk;

// A chunk as its writer holds it: where to write, and the record that the release and the draw take.
struct DynamicVBOChunkHandle
{
    void* vertices = nullptr;
    void* indices = nullptr; // null for a chunk without indices
    DynamicVBOChunk* chunk = nullptr;
};

class DynamicVBO
{
public:
    DynamicVBO() = default;
    virtual ~DynamicVBO() = default;
    DynamicVBO(const DynamicVBO&) = delete;
    DynamicVBO& operator=(const DynamicVBO&) = delete;

    // Room for vertexCount vertices of stride bytes and indexCount 16-bit indices (none for 0) drawn
    // as the topology. False, with null pointers, when there is no such room.
    virtual bool GetChunk(uint32_t stride, uint32_t vertexCount, uint32_t indexCount, GfxPrimitiveType topology,
                          DynamicVBOChunkHandle& handle)
    {
        (void)stride, (void)vertexCount, (void)indexCount, (void)topology;
        handle.vertices = handle.indices = nullptr;
        return false;
    }
    // Records what was written and closes the chunk for writing.
    virtual void ReleaseChunk(DynamicVBOChunkHandle& handle, uint32_t verticesWritten, uint32_t indicesWritten)
    {
        (void)handle, (void)verticesWritten, (void)indicesWritten;
    }
    // Draws a released chunk as one range of its topology. 0 for the stride, the vertex count or the
    // index count means the chunk's own; draws nothing when nothing was written.
    virtual void DrawChunk(const DynamicVBOChunkHandle& handle, const VertexChannelBindings& bindings,
                           VertexDeclaration* declaration, uint32_t stride = 0, uint32_t firstVertex = 0,
                           uint32_t vertexCount = 0, uint32_t firstIndexByte = 0, uint32_t indexCount = 0)
    {
        (void)handle, (void)bindings, (void)declaration, (void)stride, (void)firstVertex, (void)vertexCount;
        (void)firstIndexByte, (void)indexCount;
    }

    // End of a device frame: reclaim the buffers of frames the device has finished.
    virtual void RecycleFrameBuffers() {}
};

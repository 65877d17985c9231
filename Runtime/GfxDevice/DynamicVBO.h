#pragma once
// DynamicVBO: the per-frame dynamic vertex and index memory of a device, made on first use by
// GfxDevice::CreateDynamicVBO and owned by the device. Immediate mode, dynamic batching and geometry
// jobs write into one chunk at a time: GetChunk hands out write pointers, ReleaseChunk says how much
// was written, DrawChunk draws the last released chunk. The device tells it when a frame ends
// (GfxDevice::EndDynamicVBOFrame), so that it takes back the buffers of finished frames.
//
// Thread: the thread that drives the device; geometry jobs write into a chunk from workers between
// GetChunk and ReleaseChunk, which the device orders with fences.
#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class DynamicVBO
{
public:
    DynamicVBO() = default;
    virtual ~DynamicVBO() = default;
    DynamicVBO(const DynamicVBO&) = delete;
    DynamicVBO& operator=(const DynamicVBO&) = delete;

    // Room for up to maxVertices of stride bytes and maxIndices 16-bit indices (none when 0) drawn
    // as the given topology. False, with null pointers, when there is no such room; a chunk is open
    // until ReleaseChunk.
    virtual bool GetChunk(uint32_t stride, uint32_t maxVertices, uint32_t maxIndices, GfxPrimitiveType topology,
                          void** outVertices, void** outIndices)
    {
        (void)stride, (void)maxVertices, (void)maxIndices, (void)topology;
        *outVertices = nullptr;
        if (outIndices != nullptr)
            *outIndices = nullptr;
        return false;
    }
    // Closes the open chunk with what was actually written.
    virtual void ReleaseChunk(uint32_t vertexCount, uint32_t indexCount) { (void)vertexCount, (void)indexCount; }
    // Draws the last released chunk.
    virtual void DrawChunk(const VertexChannelBindings& bindings, VertexDeclaration* declaration)
    {
        (void)bindings, (void)declaration;
    }

    // End of a device frame: reclaim the buffers of frames the device has finished.
    virtual void RecycleFrameBuffers() {}
};

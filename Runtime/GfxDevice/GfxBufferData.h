#pragma once
// The contents handed to GfxDevice::UpdateVertexBuffer and GfxDevice::UpdateIndexBuffer: the bytes
// to upload (null to only size the storage) and how the buffer will be used.
#include <cstddef>
#include <cstdint>

enum GfxBufferUsage : uint32_t
{
    kGfxBufferStatic = 0,  // written once, drawn often
    kGfxBufferDynamic = 1, // rewritten every frame or more often
    kGfxBufferGPUWritten = 3, // written by the device itself (skinning on the GPU), never by the CPU
};

struct VertexBufferData
{
    const void* data; // null: storage only
    size_t size;      // bytes
    uint32_t vertexCount;
    uint32_t stride;
    GfxBufferUsage usage;
};

struct IndexBufferData
{
    const void* indices; // 16-bit indices; null: storage only
    size_t size;         // bytes
    uint32_t indexCount;
    GfxBufferUsage usage;
};

#pragma once
// The records the compute operations of GfxDevice take: a uniform of a compute program and the
// resources a dispatch reads and writes. Plain records, filled by the compute shader layer and
// copied whole by a recording client.
#include <cstdint>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

// One uniform of a compute program, as its reflection reported it (GfxDevice::SetComputeUniform).
struct ComputeUniformDescription
{
    int32_t nameID;    // not used by the devices
    int32_t valueType; // 0 float, 1 signed integer, anything else unsigned
    int32_t location;
    int32_t arraySize;
    int32_t rows;
    int32_t columns;
};

// A texture a kernel samples.
struct ComputeTextureBinding
{
    TextureID texture; // 0: skipped
    int32_t dimension;
    int32_t unit;
    int32_t samplerMode; // 0..3 one of the shared samplers, 4 none
};

// A compute buffer a kernel reads (structured or raw data).
struct ComputeBufferBinding
{
    ComputeBufferID buffer;
    int32_t bindPoint;
    int32_t counterBindPoint; // -1: the counter is not bound
};

// A texture or buffer a kernel writes. A negative bind point names a texture image unit (the unit is
// the bind point without its sign bit) and id is then a texture id; otherwise id is a compute buffer.
struct ComputeRandomWriteBinding
{
    int32_t id;
    int32_t bindPoint;
    int32_t counterBindPoint;
};

// What GfxDevice::UpdateComputeResources binds before a dispatch.
struct ComputeResourceBindings
{
    const ComputeTextureBinding* textures = nullptr;
    int32_t textureCount = 0;
    const ComputeBufferBinding* buffers = nullptr;
    int32_t bufferCount = 0;
    const ComputeRandomWriteBinding* randomWrites = nullptr;
    int32_t randomWriteCount = 0;
};

// A named thing a kernel reads or writes, and where the program finds it: a texture (bindPoint: its
// unit, samplerMode: -1 when the program names no sampler), an image (its unit) or a buffer (its
// binding).
struct ComputeKernelParam
{
    int32_t nameID;
    int32_t bindPoint;
    int32_t samplerMode;

    bool operator==(const ComputeKernelParam&) const = default;
};

// Buffer kinds of a kernel: what reflection of a storage block reports (read-write structured data).
enum : int32_t
{
    kComputeBufferKindStructured = 4
};

// A constant buffer a kernel reads.
struct ComputeKernelConstantBuffer
{
    int32_t nameID;
    int32_t size;
};

// What one kernel of a compute shader uses, filled by GfxDevice::ResolveComputeProgramResources.
// bufferKinds runs beside buffers.
struct ComputeKernelResources
{
    std::vector<ComputeKernelParam> buffers;
    std::vector<int32_t> bufferKinds;
    std::vector<ComputeKernelParam> textures;
    std::vector<ComputeKernelParam> images;
    std::vector<ComputeKernelConstantBuffer> constantBuffers;
};

// The layout of one constant buffer: its values' offsets in location.
struct ComputeConstantBufferLayout
{
    int32_t nameID;
    std::vector<ComputeUniformDescription> params;
};

// What the kernels of one compute shader share: the layouts of their constant buffers (one per name)
// and the uniforms outside any buffer, as GfxDevice::SetComputeUniform takes them.
struct ComputeProgramResources
{
    std::vector<ComputeConstantBufferLayout> constantBuffers;
    std::vector<ComputeUniformDescription> uniforms;
};

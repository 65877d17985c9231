#pragma once
// The records the compute operations of GfxDevice take: a uniform of a compute program and the
// resources a dispatch reads and writes. Plain records, filled by the compute shader layer and
// copied whole by a recording client.
#include <cstdint>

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

#pragma once
// The keys of the Metal device's caches of Metal objects: pipeline states (everything a pipeline
// depends on), depth-stencil states and sampler states (MetalTextures.h). Keys are zero-filled
// before their fields are written and compared byte by byte in ordered maps, so unused bytes never
// distinguish two keys and the map order is that of a memory comparison.
//
// The draw builds a pipeline key on every call and looks it up (see the device benchmarks for the
// cost beside a hashed map); nothing is ever evicted.
#include <cstdint>
#include <cstring>

#include "Runtime/GfxDevice/RenderStateCache.h"
#include "Runtime/GfxDevice/VertexChannelBindings.h"

class GpuProgramMetal;
struct VertexDeclarationMetal;

struct PipelineKeyMetal
{
    const GpuProgramMetal* vertexProgram;
    const GpuProgramMetal* fragmentProgram;
    const VertexDeclarationMetal* declaration;
    const DeviceBlendState* blend;
    VertexChannelBindings bindings;
    uint8_t strides[4];
    uint64_t colorFormats[8];
    uint64_t depthFormat;
    uint64_t stencilFormat;
    uint32_t sampleCount;
    uint8_t depthWrite;
    uint8_t hasStencil;
    uint8_t needsDefaultAttribute;

    PipelineKeyMetal() { std::memset(static_cast<void*>(this), 0, sizeof(*this)); }
};

struct DepthStencilKeyMetal
{
    const DeviceDepthState* depth;
    const DeviceStencilState* stencil;
    uint8_t invertProjection;

    DepthStencilKeyMetal() { std::memset(static_cast<void*>(this), 0, sizeof(*this)); }
};

template <class Key> struct KeyByteLess
{
    bool operator()(const Key& a, const Key& b) const { return std::memcmp(&a, &b, sizeof(Key)) < 0; }
};

// Attribute slots of the draw's channel bindings: target t (12..27) feeds attribute t - 12.
enum
{
    kMetalFirstAttributeTarget = 12,
    kMetalAttributeTargetCount = 16,
    kMetalDefaultAttributeStream = 4, // the default attribute buffer's stream (buffer index 5)
};

#pragma once
// The fixed blocks of the commands that carry more than single values, shared by the writer
// (GfxDeviceClient.cpp) and the reader (GfxDeviceWorker.cpp). Addresses travel as 64-bit words and
// start at a multiple of 8; every block is a multiple of 4 bytes.
#include <cstdint>

#include "Runtime/GfxDevice/VertexChannelBindings.h"

struct GfxClearBlock
{
    uint32_t flags;
    float color[4];
    float depth;
    int32_t stencil;
};
static_assert(sizeof(GfxClearBlock) == 28, "clear block");

struct GfxTexturesBlock
{
    int32_t stage;
    int32_t count;
};

// Per-draw property values: the entries and then the value words follow.
struct GfxPropertyBlockHeader
{
    int32_t entryCount; // -1: no block
    int32_t wordCount;
};

struct GfxTextureParamsBlock
{
    int32_t texture, dimension, filter, wrap, aniso;
    float mipBias;
    uint8_t hasMipMaps, unused0[3];
    int32_t last;
};
static_assert(sizeof(GfxTextureParamsBlock) == 32, "texture parameter block");

struct alignas(8) GfxShadersBlock
{
    uint64_t programs[6];
    uint64_t tables[6];
    uint32_t valueSizes[6];
};
static_assert(sizeof(GfxShadersBlock) == 120, "shader block");

struct alignas(8) GfxCreateProgramBlock
{
    uint64_t source;
    uint64_t output;
    uint64_t result;
};

struct GfxPresentBlock
{
    uint8_t signalPresent;
    uint8_t hasTarget;
    uint8_t unused[2];
    uint32_t presentNumber;
};

struct alignas(8) GfxReadPixelsBlock
{
    int32_t x, y, width, height;
    uint64_t destination;
    uint64_t result;
};

struct GfxImmediateBeginBlock
{
    int32_t type;
    uint32_t hasBindings;
};

struct alignas(8) GfxDrawBuffersBlock
{
    uint64_t indexBuffer;
    int32_t streamCount;
    int32_t rangeCount;
    uint64_t declaration;
    VertexChannelBindings bindings;
};

struct alignas(8) GfxStreamBlock
{
    uint64_t buffer;
    uint32_t stride;
    uint32_t unused;
};

struct alignas(8) GfxChunkReleaseBlock
{
    uint32_t stride;
    uint32_t vertexCount;
    uint32_t indexCount;
    uint32_t topology;
    uint64_t record;
};

struct alignas(8) GfxChunkDrawBlock
{
    VertexChannelBindings bindings;
    uint64_t declaration;
    uint64_t record;
    uint32_t stride;
    uint32_t firstVertex;
    uint32_t vertexCount;
    uint32_t firstIndexByte;
    uint32_t indexCount;
    uint32_t unused;
};

struct GfxUploadTexture2DBlock
{
    uint32_t texture, dimension, dataSize, width, height, format, mipCount, uploadFlags, usage, colorSpace;
};
static_assert(sizeof(GfxUploadTexture2DBlock) == 40, "upload block");

struct GfxUploadSubData2DBlock
{
    uint32_t texture, dataSize, mipLevel, x, y, width, height, format, colorSpace;
};
static_assert(sizeof(GfxUploadSubData2DBlock) == 36, "sub-data block");

struct alignas(8) GfxBeginBatchBlock
{
    VertexChannelBindings bindings;
    uint32_t channelMask;
    uint32_t stride;
    uint64_t declaration;
    uint64_t maxVertices;
    uint64_t maxIndices;
    int32_t topology;
    uint32_t unused;
};

// A mesh for the open batch; its vertices and then its indices (rebased to its first vertex) follow
// as one data block.
struct GfxBatchMeshBlock
{
    float matrix[16];
    uint32_t vertexCount;
    uint32_t indexCount;
    uint32_t channelMask; // the fast form's own mask
    uint32_t fast;
};

// Billboards for the open batch; the slot records and then the instance floats follow as one data block.
struct GfxBatchBillboardsBlock
{
    uint32_t slotCount;
    uint32_t floatCount;
    uint32_t vertexCount;
    uint32_t indexCount;
    uint32_t hasSlots; // the block starts with the whole slot table
};

struct GfxUploadTextureCubeBlock
{
    uint32_t texture, dataSize, faceDataSize, size, format, mipCount, uploadFlags, colorSpace;
};
static_assert(sizeof(GfxUploadTextureCubeBlock) == 32, "cube upload block");

struct GfxUploadTexture3DBlock
{
    uint32_t texture, dataSize, width, height, depth, format, mipCount, uploadFlags;
};
static_assert(sizeof(GfxUploadTexture3DBlock) == 32, "3D upload block");

// GfxDevice::SkinOnGPU's arguments in order; buffers and the pose are the real device's own.
struct alignas(8) GfxSkinBlock
{
    uint64_t source;
    uint32_t sourceStride;
    uint32_t unused0;
    uint64_t boneInfluences;
    uint64_t pose;
    uint64_t destination;
    int32_t vertexCount;
    int32_t bonesPerVertex;
    uint32_t channelMask;
    uint8_t flush;
    uint8_t unused1[3];
};
static_assert(sizeof(GfxSkinBlock) == 56, "skinning block");

// A buffer's new contents; the bytes follow as a data block when hasData is set.
struct alignas(8) GfxUpdateBufferBlock
{
    uint64_t buffer;
    uint64_t size;
    uint32_t count; // vertices or indices
    uint32_t stride;
    uint32_t usage;
    uint32_t hasData;
};
static_assert(sizeof(GfxUpdateBufferBlock) == 32, "buffer update block");

// The header of a debug label whose object travels as an address; the label bytes follow.
struct alignas(8) GfxObjectLabelBlock
{
    uint64_t object;
    uint32_t lengthWithNul;
    uint32_t unused;
};

// Bytes a debug label of this length takes after its header: the characters and the NUL, padded to 4.
inline uint32_t GfxLabelBytes(uint32_t length)
{
    return (length + 4) & ~3u;
}

template <class T>
inline uint64_t ToWord(T* pointer)
{
    return uint64_t(reinterpret_cast<uintptr_t>(pointer));
}
template <class T>
inline T* FromWord(uint64_t word)
{
    return reinterpret_cast<T*>(uintptr_t(word));
}

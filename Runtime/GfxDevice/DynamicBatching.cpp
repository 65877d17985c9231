// Dynamic batching: small meshes transformed on the CPU into one DynamicVBO chunk and drawn with one
// call (GfxDevice::BeginDynamicBatching, DynamicBatchMesh, DynamicBatchMeshFast, DynamicBatchBillboards,
// EndDynamicBatching).
// One batch at a time, on the thread that drives the device.
#include <chrono>
#include <cstring>

#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/GfxDevice/BatchVertexTransforms.h"
#include "Runtime/GfxDevice/BillboardQuads.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/VertexChannelBindings.h"

namespace
{
struct DynamicBatchState
{
    bool active = false;
    uint64_t startTicks = 0;
    VertexChannelBindings bindings;
    uint32_t channelMask = 0;
    uint32_t stride = 0;
    VertexDeclaration* declaration = nullptr;
    uint32_t maxVertices = 0;
    uint32_t maxIndices = 0;
    GfxPrimitiveType topology = kPrimitiveTriangles;
    DynamicVBOChunkHandle chunk;
    uint8_t* vertexWrite = nullptr;
    uint16_t* indexWrite = nullptr;
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
    uint32_t objectCount = 0;
};
DynamicBatchState s_Batch;

uint64_t NowTicks()
{
    return uint64_t(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

// The index copy is about 40% of a batch's CPU time, so it adds eight indices at a time (the compiler
// does not vectorise the plain loop at -O2). Sums wrap as 16-bit values, as the cast of one index does.
void CopyIndicesWithOffset(uint16_t* out, const uint16_t* indices, uint32_t count, int32_t offset)
{
    typedef uint16_t EightIndices __attribute__((vector_size(16)));
    const uint16_t add = uint16_t(offset);
    uint32_t i = 0;
    for (; i + 8 <= count; i += 8)
    {
        EightIndices v;
        std::memcpy(&v, indices + i, sizeof(v));
        v += add;
        std::memcpy(out + i, &v, sizeof(v));
    }
    for (; i < count; ++i)
        out[i] = uint16_t(indices[i] + add);
}

// Copies count indices adding offset; a strip after the first object is joined with two degenerate
// indices and an odd-length strip is padded so that the next one keeps its winding.
uint32_t WriteIndices(uint16_t* out, const uint16_t* indices, uint32_t count, int32_t offset)
{
    uint32_t written = 0;
    if (s_Batch.topology == kPrimitiveTriangleStrip && s_Batch.indexCount > 0 && count > 0)
    {
        out[0] = out[-1];
        out[1] = uint16_t(indices[0] + offset);
        written = 2;
    }
    CopyIndicesWithOffset(out + written, indices, count, offset);
    written += count;
    if (s_Batch.topology == kPrimitiveTriangleStrip && (count & 1) != 0)
    {
        out[written] = out[written - 1];
        ++written;
    }
    return written;
}

// Indices a mesh adds to the chunk at most (quads become two triangles, strips get joins).
uint32_t IndicesNeeded(uint32_t count)
{
    if (s_Batch.topology == kPrimitiveQuads)
        return count / 4 * 6;
    if (s_Batch.topology == kPrimitiveTriangleStrip)
        return count + 3;
    return count;
}

// The vertex layout of a batch: position first, the normal right after it (mask bit 1), the tangent
// last (bit 7), everything between copied. The source and the chunk share the layout.
void TransformVertices(const Matrix4x4f& matrix, const uint8_t* src, uint32_t count, uint8_t* dst, uint32_t mask)
{
    if (count == 0)
        return;
    const uint32_t stride = s_Batch.stride;
    const bool hasNormal = (mask & kShaderChannelNormalMask) != 0;
    const bool hasTangent = (mask & kShaderChannelTangentMask) != 0;
    const uint32_t head = hasNormal || hasTangent ? 24u : 12u;
    const uint32_t tail = hasTangent ? 16u : 0u;
    if (stride < head + tail)
        return;
    // The batch's own layout: whatever lies between the normal slot and the tangent is copied.
    const uint32_t extraBytes = stride - head - tail;
    TransformBatchVertices(dst, matrix, count, src, head == 24 ? 12 : -1, tail != 0 ? int(stride - tail) : -1, stride,
                           extraBytes != 0 ? src + head : nullptr, extraBytes, stride, 0);
}

// Shared by the two batching entries once the indices are in place.
bool HasRoomFor(uint32_t vertexCount, uint32_t indexCount)
{
    return s_Batch.vertexCount + vertexCount <= s_Batch.maxVertices &&
           s_Batch.indexCount + IndicesNeeded(indexCount) <= s_Batch.maxIndices;
}

void AdvanceBatch(uint32_t vertexCount, uint32_t indicesWritten)
{
    s_Batch.vertexWrite += size_t(vertexCount) * s_Batch.stride;
    s_Batch.indexWrite += indicesWritten;
    s_Batch.vertexCount += vertexCount;
    s_Batch.indexCount += indicesWritten;
    ++s_Batch.objectCount;
}
} // namespace

void GfxDevice::BeginDynamicBatching(const VertexChannelBindings& bindings, uint32_t channelMask, uint32_t stride,
                                     VertexDeclaration* declaration, size_t maxVertices, size_t maxIndices,
                                     GfxPrimitiveType topology)
{
    s_Batch.active = false;
    s_Batch.startTicks = NowTicks();
    s_Batch.bindings = bindings;
    s_Batch.channelMask = channelMask;
    s_Batch.stride = stride;
    s_Batch.declaration = declaration;
    s_Batch.maxVertices = uint32_t(maxVertices);
    s_Batch.maxIndices = uint32_t(topology == kPrimitiveQuads ? maxIndices / 4 * 6 : maxIndices);
    s_Batch.topology = topology;
    s_Batch.vertexCount = s_Batch.indexCount = s_Batch.objectCount = 0;
    s_Batch.vertexWrite = nullptr;
    s_Batch.indexWrite = nullptr;

    DynamicVBO* buffer = GetDynamicVBO();
    if (buffer == nullptr)
        return;
    s_Batch.chunk = DynamicVBOChunkHandle{};
    GfxPrimitiveType chunkTopology = topology == kPrimitiveQuads ? kPrimitiveTriangles : topology;
    if (!buffer->GetChunk(stride, s_Batch.maxVertices, s_Batch.maxIndices, chunkTopology, s_Batch.chunk))
        return;
    s_Batch.vertexWrite = static_cast<uint8_t*>(s_Batch.chunk.vertices);
    s_Batch.indexWrite = static_cast<uint16_t*>(s_Batch.chunk.indices);
    s_Batch.active = s_Batch.vertexWrite != nullptr && s_Batch.indexWrite != nullptr;
    if (!s_Batch.active)
        buffer->ReleaseChunk(s_Batch.chunk, 0, 0);
}

void GfxDevice::DynamicBatchMesh(const Matrix4x4f& matrix, const void* vertices, uint32_t firstVertex,
                                 uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount)
{
    // A mesh that would run past the chunk is left out rather than written over its end.
    if (!s_Batch.active || !HasRoomFor(vertexCount, indexCount))
        return;
    const int32_t offset = int32_t(s_Batch.vertexCount) - int32_t(firstVertex);
    uint32_t written;
    if (s_Batch.topology == kPrimitiveQuads)
    {
        dynamic_array<uint16_t> expanded(size_t(indexCount / 4 * 6), kMemTempAlloc);
        for (uint32_t q = 0; q + 3 < indexCount; q += 4)
        {
            const uint16_t* quad = indices + q;
            const uint16_t six[6] = {quad[0], quad[1], quad[2], quad[0], quad[2], quad[3]};
            std::memcpy(&expanded[q / 4 * 6], six, sizeof(six));
        }
        written = WriteIndices(s_Batch.indexWrite, expanded.begin(), uint32_t(expanded.size()), offset);
    }
    else
    {
        written = WriteIndices(s_Batch.indexWrite, indices, indexCount, offset);
    }
    const uint8_t* source = static_cast<const uint8_t*>(vertices) + size_t(firstVertex) * s_Batch.stride;
    TransformVertices(matrix, source, vertexCount, s_Batch.vertexWrite, s_Batch.channelMask);
    AdvanceBatch(vertexCount, written);
}

void GfxDevice::DynamicBatchMeshFast(const Matrix4x4f& matrix, const void* vertices, uint32_t vertexCount,
                                     const uint16_t* indices, uint32_t indexCount, uint32_t channelMask)
{
    if (!s_Batch.active || !HasRoomFor(vertexCount, indexCount) || s_Batch.topology == kPrimitiveQuads)
        return;
    uint32_t written = WriteIndices(s_Batch.indexWrite, indices, indexCount, int32_t(s_Batch.vertexCount));
    TransformVertices(matrix, static_cast<const uint8_t*>(vertices), vertexCount, s_Batch.vertexWrite,
                      channelMask & (kShaderChannelNormalMask | kShaderChannelTangentMask));
    AdvanceBatch(vertexCount, written);
}

void GfxDevice::DynamicBatchBillboards(const BillboardInstanceData* instances, uint32_t vertexCount,
                                       uint32_t indexCount)
{
    if (!s_Batch.active || instances == nullptr || !HasRoomFor(vertexCount, indexCount) ||
        s_Batch.topology != kPrimitiveTriangles)
        return;
    const BillboardWriteCounts written =
        WriteBillboardQuads(s_Batch.vertexWrite, s_Batch.indexWrite, s_Batch.vertexCount, instances->slots,
                            instances->slotCount, instances->instances, instances->floatCount);
    AdvanceBatch(written.vertices, written.indices);
}

void GfxDevice::EndDynamicBatching(uint32_t transformType)
{
    if (!s_Batch.active)
        return;
    s_Batch.active = false;
    DynamicVBO* buffer = GetDynamicVBO();
    buffer->ReleaseChunk(s_Batch.chunk, s_Batch.vertexCount, s_Batch.indexCount);
    SetWorldMatrixAndType(Matrix4x4f(Matrix4x4f::IdentityTag{}), transformType);
    buffer->DrawChunk(s_Batch.chunk, s_Batch.bindings, s_Batch.declaration);
    m_Stats.AddDynamicBatchingTicks(NowTicks() - s_Batch.startTicks);
    // Quads were written as triangles, two per quad.
    uint32_t triangles = s_Batch.topology == kPrimitiveQuads
                             ? s_Batch.indexCount / 3
                             : GetPrimitiveCount(s_Batch.indexCount, s_Batch.topology, true);
    AddDynamicBatchStats(int(triangles), int(s_Batch.vertexCount), int(s_Batch.objectCount));
}

/*
 * Gathers short-lived geometry in CPU chunks and draws it through reusable device buffers. A chunk
 * passes from GetChunk, whose pointers the caller fills, to ReleaseChunk, which fixes the counts,
 * and then to DrawChunk, which uploads it on first use. RecycleFrameBuffers returns chunks and
 * buffers to their free lists, and handles from before that call must no longer be used.
 */
#include "Runtime/GfxDevice/GLES/DynamicVBOGLES.h"

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/GfxDevice/GfxBufferData.h"
#include "Runtime/GfxDevice/GfxDevice.h"

// The CPU arrays belong to the chunk, while the device buffers are borrowed from Upload until the
// next recycle. released gates drawing, and uploaded keeps repeated draws from uploading again.
struct DynamicVBOChunk
{
    dynamic_array<uint8_t> vertices{kMemGfxDevice};
    dynamic_array<uint16_t> indices{kMemGfxDevice};
    uint32_t stride = 0;
    uint32_t verticesWritten = 0;
    uint32_t indicesWritten = 0;
    GfxPrimitiveType topology = kPrimitiveTriangles;
    bool released = false;
    bool uploaded = false;
    VertexBuffer* vertexBuffer = nullptr;
    IndexBuffer* indexBuffer = nullptr;
};

DynamicVBOGLES::~DynamicVBOGLES()
{
    // Moves the chunks still in use to the free lists first, so the two loops below reach them and
    // their buffers too.
    RecycleFrameBuffers();
    for (DynamicVBOChunk* chunk : m_FreeChunks)
        ZentuDelete(chunk, kMemGfxDevice);
    for (Buffers& buffers : m_FreeBuffers)
    {
        m_Device.DeleteVertexBuffer(buffers.vertices);
        m_Device.DeleteIndexBuffer(buffers.indices);
    }
}

bool DynamicVBOGLES::GetChunk(uint32_t stride, uint32_t vertexCount, uint32_t indexCount, GfxPrimitiveType topology,
                              DynamicVBOChunkHandle& handle)
{
    // Cleared before the checks, so a refused request does not leave the pointers of an earlier
    // chunk in the handle.
    handle = DynamicVBOChunkHandle();
    // 16-bit indices address at most 65,536 vertices.
    if (stride == 0 || vertexCount == 0 || vertexCount > 65536)
        return false;
    DynamicVBOChunk* chunk;
    if (!m_FreeChunks.empty())
    {
        chunk = m_FreeChunks.back();
        m_FreeChunks.pop_back();
        // A recycled chunk still carries its last counts and flags; its buffer pointers were
        // already nulled by RecycleFrameBuffers.
        chunk->verticesWritten = chunk->indicesWritten = 0;
        chunk->released = chunk->uploaded = false;
    }
    else
        chunk = ZentuNew<DynamicVBOChunk>(kMemGfxDevice);
    chunk->vertices.resize_uninitialized(size_t(stride) * vertexCount);
    chunk->indices.resize_uninitialized(indexCount);
    chunk->stride = stride;
    chunk->topology = topology;
    // Listed at once, so a chunk that is never released or drawn is still recycled.
    m_Chunks.push_back(chunk);
    handle.vertices = chunk->vertices.data();
    handle.indices = indexCount > 0 ? chunk->indices.data() : nullptr;
    handle.chunk = chunk;
    return true;
}

void DynamicVBOGLES::ReleaseChunk(DynamicVBOChunkHandle& handle, uint32_t verticesWritten, uint32_t indicesWritten)
{
    DynamicVBOChunk* chunk = handle.chunk;
    if (chunk == nullptr)
        return;
    // For 100 vertices of stride 20 the array holds 2000 bytes; a reported count of 120 would need
    // 2400 and is cut to 100. GetChunk refuses stride 0, so the division is valid.
    chunk->verticesWritten = verticesWritten * chunk->stride <= chunk->vertices.size()
                                 ? verticesWritten
                                 : uint32_t(chunk->vertices.size() / chunk->stride);
    chunk->indicesWritten = indicesWritten <= chunk->indices.size() ? indicesWritten : uint32_t(chunk->indices.size());
    chunk->released = true;
}

void DynamicVBOGLES::Upload(DynamicVBOChunk& chunk)
{
    // Vertex and index buffers travel as a pair, even when the chunk turns out to have no indices.
    if (!m_FreeBuffers.empty())
    {
        chunk.vertexBuffer = m_FreeBuffers.back().vertices;
        chunk.indexBuffer = m_FreeBuffers.back().indices;
        m_FreeBuffers.pop_back();
    }
    else
    {
        chunk.vertexBuffer = m_Device.CreateVertexBuffer();
        chunk.indexBuffer = m_Device.CreateIndexBuffer();
    }
    // Quads become two triangles each; GL has no quads.
    if (chunk.topology == kPrimitiveQuads && chunk.indicesWritten == 0)
    {
        // Eight vertices give 2 quads and 12 indices: 0 1 2, 0 2 3, 4 5 6, 4 6 7. With ten
        // vertices the last two are left out.
        const uint32_t quads = chunk.verticesWritten / 4;
        chunk.indices.resize_uninitialized(size_t(quads) * 6);
        for (uint32_t q = 0; q < quads; ++q)
        {
            // At the limit of 65,536 vertices the last quad starts at 65,532 and ends at 65,535,
            // which still fits 16 bits.
            const uint16_t first = uint16_t(q * 4);
            const uint16_t corners[6] = {first, uint16_t(first + 1), uint16_t(first + 2),
                                         first, uint16_t(first + 2), uint16_t(first + 3)};
            for (int i = 0; i < 6; ++i)
                chunk.indices[size_t(q) * 6 + size_t(i)] = corners[i];
        }
        chunk.indicesWritten = quads * 6;
        // Changed in the chunk itself, so later draws of it also see triangles; GetChunk sets the
        // topology anew on reuse.
        chunk.topology = kPrimitiveTriangles;
    }
    m_Device.UpdateVertexBuffer(chunk.vertexBuffer,
                                VertexBufferData{chunk.vertices.data(), size_t(chunk.verticesWritten) * chunk.stride,
                                                 chunk.verticesWritten, chunk.stride, kGfxBufferDynamic});
    // Without indices the index buffer may keep data from an earlier chunk, which is harmless
    // because DrawChunk then passes null for it.
    if (chunk.indicesWritten > 0)
        m_Device.UpdateIndexBuffer(chunk.indexBuffer,
                                   IndexBufferData{chunk.indices.data(), size_t(chunk.indicesWritten) * 2,
                                                   chunk.indicesWritten, kGfxBufferDynamic});
    chunk.uploaded = true;
}

void DynamicVBOGLES::DrawChunk(const DynamicVBOChunkHandle& handle, const VertexChannelBindings& bindings,
                               VertexDeclaration* declaration, uint32_t stride, uint32_t firstVertex,
                               uint32_t vertexCount, uint32_t firstIndexByte, uint32_t indexCount)
{
    DynamicVBOChunk* chunk = handle.chunk;
    if (chunk == nullptr || !chunk->released || chunk->verticesWritten == 0 || declaration == nullptr)
        return;
    // Uploading must precede the reads below, since it can change the topology and add indices.
    // Chunks that are never drawn take no device buffers.
    if (!chunk->uploaded)
        Upload(*chunk);
    VertexStreamSource stream{chunk->vertexBuffer, stride != 0 ? stride : chunk->stride};
    DrawBuffersRange range{};
    range.topology = chunk->topology;
    range.firstVertex = firstVertex;
    // A count of 0 means the rest of the chunk: with 100 vertices written and firstVertex 40, 60
    // are drawn.
    range.vertexCount = vertexCount != 0 ? vertexCount : chunk->verticesWritten - firstVertex;
    range.instanceCount = 1;
    const bool indexed = chunk->indicesWritten > 0;
    if (indexed)
    {
        range.firstIndexByte = firstIndexByte;
        // The offset is in bytes and an index takes 2, so with 36 indices written and an offset of
        // 12 the remaining count is 30.
        range.indexCount = indexCount != 0 ? indexCount : chunk->indicesWritten - firstIndexByte / 2;
    }
    m_Device.DrawBuffers(indexed ? chunk->indexBuffer : nullptr, &stream, 1, &range, 1, declaration, bindings);
}

void DynamicVBOGLES::RecycleFrameBuffers()
{
    for (DynamicVBOChunk* chunk : m_Chunks)
    {
        // Upload sets both buffers together, so testing one is enough. A chunk that was never
        // uploaded has none to return.
        if (chunk->vertexBuffer != nullptr)
            m_FreeBuffers.push_back(Buffers{chunk->vertexBuffer, chunk->indexBuffer});
        // Nulled so that a chunk reused without being drawn does not return the same pair a second
        // time.
        chunk->vertexBuffer = nullptr;
        chunk->indexBuffer = nullptr;
        m_FreeChunks.push_back(chunk);
    }
    m_Chunks.clear();
}

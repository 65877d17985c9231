/*
 * Each method asks m_Client.IsSerializing() and then either forwards to the real device's buffer
 * or records into the client's current stream. While recording, GetChunk sizes two staging arrays,
 * ReleaseChunk sends their written part together with m_Pending, and DrawChunk sends a block that
 * names the same record by address. The calls have to come in that order: ReleaseChunk takes
 * stride and topology from the last GetChunk, and DrawChunk depends on m_HasData and the written
 * counts left by the last ReleaseChunk.
 */
#include "Runtime/GfxDevice/Threaded/ThreadedDynamicVBO.h"

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/GfxDevice/Threaded/GfxCommandPayloads.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"

ThreadedDynamicVBO::ThreadedDynamicVBO(GfxDeviceClient& client)
    : m_Client(client), m_Vertices(kMemTempAlloc), m_Indices(kMemTempAlloc)
{
}

ThreadedDynamicVBO::~ThreadedDynamicVBO()
{
    // Only a record that was never sent is still here; sending one sets m_Pending to null.
    ZentuDelete(m_Pending, kMemGfxThread);
}

DynamicVBO* ThreadedDynamicVBO::RealBuffer()
{
    GfxThreadableDevice* real = m_Client.GetRealDevice();
    return real != nullptr ? real->GetDynamicVBO() : nullptr;
}

bool ThreadedDynamicVBO::GetChunk(uint32_t stride, uint32_t vertexCount, uint32_t indexCount,
                                  GfxPrimitiveType topology, DynamicVBOChunkHandle& handle)
{
    if (!m_Client.IsSerializing())
    {
        DynamicVBO* real = RealBuffer();
        if (real == nullptr)
        {
            handle = DynamicVBOChunkHandle();
            return false;
        }
        return real->GetChunk(stride, vertexCount, indexCount, topology, handle);
    }
    m_Stride = stride;
    m_Topology = topology;
    // Until ReleaseChunk sends this chunk, DrawChunk has nothing to draw, even if an earlier chunk
    // was sent.
    m_HasData = false;
    m_IndicesRequested = indexCount > 0;
    m_Vertices.resize_uninitialized(size_t(stride) * vertexCount);
    m_Indices.resize_uninitialized(indexCount);
    // A record whose chunk was never sent is used again, so at most one is pending.
    if (m_Pending == nullptr)
        m_Pending = ZentuNew<ThreadedChunkRecord>(kMemGfxThread);
    // Both pointers lead into the staging arrays, so they hold only until ReleaseChunk clears them
    // or the next GetChunk resizes them.
    handle.vertices = vertexCount > 0 ? m_Vertices.data() : nullptr;
    handle.indices = indexCount > 0 ? m_Indices.data() : nullptr;
    handle.chunk = reinterpret_cast<DynamicVBOChunk*>(m_Pending);
    return vertexCount > 0 && handle.vertices != nullptr && (indexCount == 0 || handle.indices != nullptr);
}

void ThreadedDynamicVBO::ReleaseChunk(DynamicVBOChunkHandle& handle, uint32_t verticesWritten, uint32_t indicesWritten)
{
    if (!m_Client.IsSerializing())
    {
        if (DynamicVBO* real = RealBuffer())
            real->ReleaseChunk(handle, verticesWritten, indicesWritten);
        return;
    }
    m_VerticesWritten = verticesWritten;
    m_IndicesWritten = indicesWritten;
    // Zero indices stop the chunk only if GetChunk was asked for some; a chunk without indices is
    // sent for its vertices alone.
    const bool nothingToDraw = verticesWritten == 0 || (m_IndicesRequested && indicesWritten == 0);
    if (!nothingToDraw && m_Pending != nullptr && m_Client.BeginCommand(kGfxCmdDynamicVBORelease))
    {
        // The render thread owns the record from here and frees it when the next chunk arrives.
        ThreadedChunkRecord* record = m_Pending;
        m_Pending = nullptr;
        m_HasData = true;
        m_Client.InvalidateRecording();
        CommandStream& stream = m_Client.GetCurrentStream();
        // The counts go first because the length of what follows derives from them: 4 vertices of
        // stride 24 are 96 bytes, 6 indices of two bytes are 12.
        stream.WriteValue(GfxChunkReleaseBlock{m_Stride, verticesWritten, indicesWritten, uint32_t(m_Topology),
                                               ToWord(record)});
        stream.WriteChunked(m_Vertices.data(), verticesWritten * m_Stride, 4, kGfxChunkPieceSize);
        if (indicesWritten != 0)
            stream.WriteChunked(m_Indices.data(), indicesWritten * 2, 4, kGfxChunkPieceSize);
        stream.PublishWrites();
        handle.chunk = reinterpret_cast<DynamicVBOChunk*>(record);
    }
    m_Vertices.clear();
    m_Indices.clear();
}

void ThreadedDynamicVBO::DrawChunk(const DynamicVBOChunkHandle& handle, const VertexChannelBindings& bindings,
                                   VertexDeclaration* declaration, uint32_t stride, uint32_t firstVertex,
                                   uint32_t vertexCount, uint32_t firstIndexByte, uint32_t indexCount)
{
    if (!m_Client.IsSerializing())
    {
        if (DynamicVBO* real = RealBuffer())
            real->DrawChunk(handle, bindings, declaration, stride, firstVertex, vertexCount, firstIndexByte,
                            indexCount);
        return;
    }
    // m_HasData is tested first, so that no command is begun for a chunk that was not sent.
    if (!m_HasData || !m_Client.BeginCommand(kGfxCmdDynamicVBODraw))
        return;
    m_Client.BeforeDrawCall();
    GfxChunkDrawBlock block = {};
    block.bindings = bindings;
    block.declaration = ToWord(declaration);
    block.record = ToWord(handle.chunk);
    block.stride = stride;
    block.firstVertex = firstVertex;
    // A count of 0 stands for everything written at the release.
    block.vertexCount = vertexCount != 0 ? vertexCount : m_VerticesWritten;
    block.firstIndexByte = firstIndexByte;
    block.indexCount = indexCount != 0 ? indexCount : m_IndicesWritten;
    CommandStream& stream = m_Client.GetCurrentStream();
    stream.WriteValue(block);
    stream.PublishWrites();
}

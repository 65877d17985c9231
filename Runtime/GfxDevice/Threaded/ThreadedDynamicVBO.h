#pragma once
// ThreadedDynamicVBO: the recording client's dynamic vertex buffer. While the client calls the real
// device directly it forwards to the real device's own buffer. While it encodes, a chunk is staging
// memory on the calling thread: releasing it sends exactly the bytes written through the stream (in
// pieces), and the render thread copies them into a chunk of the real buffer; drawing it sends a draw
// of that chunk. A chunk with nothing written is neither sent nor drawn.
//
// Main thread only (the render thread sees only the commands).
#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/GfxDevice/DynamicVBO.h"

class GfxDeviceClient;

// What a chunk handle of the threaded buffer points at: the real chunk the render thread acquired.
// Made by the client per chunk; the render thread frees it when the next chunk arrives.
struct ThreadedChunkRecord
{
    DynamicVBOChunkHandle real;
    bool acquired = false;
};

class ThreadedDynamicVBO : public DynamicVBO
{
public:
    explicit ThreadedDynamicVBO(GfxDeviceClient& client);
    ~ThreadedDynamicVBO() override;

    bool GetChunk(uint32_t stride, uint32_t vertexCount, uint32_t indexCount, GfxPrimitiveType topology,
                  DynamicVBOChunkHandle& handle) override;
    void ReleaseChunk(DynamicVBOChunkHandle& handle, uint32_t verticesWritten, uint32_t indicesWritten) override;
    void DrawChunk(const DynamicVBOChunkHandle& handle, const VertexChannelBindings& bindings,
                   VertexDeclaration* declaration, uint32_t stride, uint32_t firstVertex, uint32_t vertexCount,
                   uint32_t firstIndexByte, uint32_t indexCount) override;

private:
    DynamicVBO* RealBuffer();

    GfxDeviceClient& m_Client;
    dynamic_array<uint8_t> m_Vertices;
    dynamic_array<uint16_t> m_Indices;
    ThreadedChunkRecord* m_Pending = nullptr; // made by GetChunk, not yet sent
    uint32_t m_Stride = 0;
    GfxPrimitiveType m_Topology = kPrimitiveTriangles;
    uint32_t m_VerticesWritten = 0;
    uint32_t m_IndicesWritten = 0;
    bool m_IndicesRequested = false;
    bool m_HasData = false;
};

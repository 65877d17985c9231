#pragma once
// DynamicVBOGLES: the OpenGL ES device's dynamic vertex and index memory for immediate mode, dynamic
// batching and geometry jobs. A chunk is written in CPU memory (so geometry jobs may fill it from
// worker threads) and uploaded into a device vertex and index buffer the first time it is drawn; the
// buffers rename through the buffer pool, so writing never waits for the GPU. Quads without indices
// are drawn as two triangles each.
//
// Chunks live until the frame ends (EndDynamicVBOFrame); their buffers and memory then go back to free
// lists for the next frames, so a steady frame allocates nothing. Thread of the device, apart from the
// chunk writes.
#include <cstdint>

#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/GfxDevice/DynamicVBO.h"

class GfxDevice;

class DynamicVBOGLES : public DynamicVBO
{
public:
    explicit DynamicVBOGLES(GfxDevice& device) : m_Device(device) {}
    ~DynamicVBOGLES() override;

    bool GetChunk(uint32_t stride, uint32_t vertexCount, uint32_t indexCount, GfxPrimitiveType topology,
                  DynamicVBOChunkHandle& handle) override;
    void ReleaseChunk(DynamicVBOChunkHandle& handle, uint32_t verticesWritten, uint32_t indicesWritten) override;
    void DrawChunk(const DynamicVBOChunkHandle& handle, const VertexChannelBindings& bindings,
                   VertexDeclaration* declaration, uint32_t stride = 0, uint32_t firstVertex = 0,
                   uint32_t vertexCount = 0, uint32_t firstIndexByte = 0, uint32_t indexCount = 0) override;
    void RecycleFrameBuffers() override;

    size_t GetLiveChunkCount() const { return m_Chunks.size(); }

private:
    struct Buffers
    {
        VertexBuffer* vertices;
        IndexBuffer* indices;
    };
    void Upload(DynamicVBOChunk& chunk);

    GfxDevice& m_Device;
    dynamic_array<DynamicVBOChunk*> m_Chunks{kMemGfxDevice};
    dynamic_array<Buffers> m_FreeBuffers{kMemGfxDevice};
    dynamic_array<DynamicVBOChunk*> m_FreeChunks{kMemGfxDevice};
};

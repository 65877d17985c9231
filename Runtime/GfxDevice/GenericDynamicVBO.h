#pragma once
// GenericDynamicVBO: the DynamicVBO both graphics backends create (GfxDevice::CreateDynamicVBO). It
// keeps growing lists of device vertex and index buffers, hands out space in them chunk by chunk,
// turns quads into triangles for devices without quads, and starts over when the frame ends.
//
// Two buffer modes:
//  - kDynamicVBOBufferPerChunk (OpenGL ES): every chunk gets the next buffer of the list, sized to the
//    chunk, so buffer n serves the n-th chunk of every frame and is only reallocated when that chunk's
//    size changes;
//  - kDynamicVBOSharedBuffers (Metal): chunks are packed one after another into large buffers (at
//    least 4 MiB of vertices and 64 KiB of indices, grown in powers of two). A chunk's whole request
//    is taken when it is acquired, so chunks held open together never share bytes; the release of the
//    latest one gives back what it did not write.
//
// Chunk records come from a pool shared by every instance (blocks of 255, under one lock), so a chunk
// allocates nothing once the pool has grown to the frame's chunk count. A record, and so a handle, is
// good until RecycleFrameBuffers; the device runs that once per frame (GfxDevice::EndDynamicVBOFrame).
//
// Thread: the thread that drives the device; geometry jobs may write into a chunk's pointers from
// workers between GetChunk and ReleaseChunk.
#include <cstdint>

#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/GfxDevice/DynamicVBO.h"

class GfxDevice;

enum DynamicVBOBufferMode : int
{
    kDynamicVBOBufferPerChunk = 1,
    kDynamicVBOSharedBuffers = 2,
};

// The record of one chunk, from the shared pool; valid until the end of the frame.
struct DynamicVBOChunk
{
    bool indexed;
    uint32_t stride;
    uint32_t vertexCount;
    uint32_t indexCount;
    int32_t topology; // GfxPrimitiveType, -1 before the first acquisition
    VertexBuffer* vertexBuffer;
    IndexBuffer* indexBuffer;
    int32_t frame;
    uint32_t firstVertexByte;
    uint32_t firstIndexByte;
    DynamicVBOChunk* next; // in-flight list, or the pool block's free list
    // What GetChunk reserved: ReleaseChunk never records more than this.
    uint32_t acquiredVertices;
    uint32_t acquiredIndices;
    // Writes begun by the reservations that CommitChunk must end.
    bool vertexWriteOpen;
    bool indexWriteOpen;
    uint8_t state; // DynamicVBOChunkState
};

class GenericDynamicVBO : public DynamicVBO
{
public:
    static constexpr uint32_t kSharedVertexBufferMinSize = 4u * 1024u * 1024u;
    static constexpr uint32_t kSharedIndexBufferMinSize = 64u * 1024u;

    GenericDynamicVBO(GfxDevice& device, DynamicVBOBufferMode mode);
    ~GenericDynamicVBO() override;

    bool GetChunk(uint32_t stride, uint32_t vertexCount, uint32_t indexCount, GfxPrimitiveType topology,
                  DynamicVBOChunkHandle& handle) override;
    void ReleaseChunk(DynamicVBOChunkHandle& handle, uint32_t verticesWritten, uint32_t indicesWritten) override;
    void DrawChunk(const DynamicVBOChunkHandle& handle, const VertexChannelBindings& bindings,
                   VertexDeclaration* declaration, uint32_t stride = 0, uint32_t firstVertex = 0,
                   uint32_t vertexCount = 0, uint32_t firstIndexByte = 0, uint32_t indexCount = 0) override;
    // Returns every record of the frame to the pool and starts the buffer lists over.
    void RecycleFrameBuffers() override;

    // True after a successful GetChunk, false after a failed one.
    bool IsInUse() const { return m_InUse; }
    DynamicVBOBufferMode GetBufferMode() const { return m_Mode; }
    size_t GetVertexBufferCount() const { return m_Vertices.buffers.size(); }
    size_t GetIndexBufferCount() const { return m_Indices.buffers.size(); }
    uint32_t GetVertexBufferSize(size_t index) const { return m_Vertices.buffers[index].size; }
    uint32_t GetIndexBufferSize(size_t index) const { return m_Indices.buffers[index].size; }
    // The shared frame counter: steps at every recycle and skips -1.
    static int32_t GetFrameNumber();

private:
    struct SizedBuffer
    {
        void* buffer; // VertexBuffer* or IndexBuffer*
        uint32_t size;
    };
    struct BufferList
    {
        dynamic_array<SizedBuffer> buffers{kMemGfxDevice};
        uint32_t writeOffset = 0;
        int32_t current = -1;
        uint32_t minSize = 0;
        // The record of the latest reservation: only its release may give back unwritten space, as
        // the space behind it may already belong to a chunk that is still being written.
        const DynamicVBOChunk* lastReserved = nullptr;
    };

    DynamicVBOChunk* AllocateChunkRecord();
    void* ReserveVertexSpace(uint32_t bytes, DynamicVBOChunkHandle& handle);
    void* ReserveIndexSpace(uint32_t bytes, DynamicVBOChunkHandle& handle);
    void* ReserveSpace(BufferList& list, bool vertices, uint32_t bytes, uint32_t alignment, DynamicVBOChunk& record);
    void DrawChunkImpl(const DynamicVBOChunkHandle& handle, const VertexChannelBindings& bindings,
                       VertexDeclaration* declaration, const DrawBuffersRange& range, uint32_t stride);
    void CommitChunk(DynamicVBOChunkHandle& handle, uint32_t vertexCount, uint32_t indexCount);
    static void CommitSpace(BufferList& list, const DynamicVBOChunk& record, bool reserved, uint32_t& firstByte,
                            uint32_t bytes);
    bool WriteQuadIndices(DynamicVBOChunkHandle& handle);

    GfxDevice& m_Device;
    DynamicVBOBufferMode m_Mode;
    BufferList m_Vertices;
    BufferList m_Indices;
    // Quads of a device without quads are collected here and turned into triangles on release.
    dynamic_array<uint16_t> m_QuadIndices{kMemGfxDevice};
    bool m_InUse = false;
};

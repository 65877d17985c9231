/*
 * Hands out vertex and index space that lives for one frame. GetChunk takes a record and reserves
 * space in this object's buffer lists, the caller fills it, ReleaseChunk commits what was really
 * written, and DrawChunk shifts a draw to where the chunk landed. Quads become indexed triangles
 * at release when the device cannot draw them natively. RecycleFrameBuffers ends the frame: it
 * rewinds this object's buffers, but the records and the frame counter it touches are shared by
 * all instances, under one lock.
 */
#include "Runtime/GfxDevice/GenericDynamicVBO.h"

#include <cassert>
#include <cstring>

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/GfxDevice/GfxBufferData.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

namespace
{
enum DynamicVBOChunkState : uint8_t
{
    kChunkIdle = 0,     // pooled, or its acquisition failed
    kChunkWriting = 1,  // acquired, not yet released
    kChunkReleased = 2, // drawable until the end of the frame
};

constexpr uint32_t kChunkRecordsPerBlock = 255;

// Records are allocated in blocks and never freed singly; the blocks go when the last
// GenericDynamicVBO is destroyed.
struct ChunkRecordBlock
{
    DynamicVBOChunk records[kChunkRecordsPerBlock];
    ChunkRecordBlock* nextBlock;
};

// Shared by every GenericDynamicVBO: the record pool, the in-flight list and the frame counter.
struct DynamicVBOSharedState
{
    Mutex lock;
    int instances = 0;
    ChunkRecordBlock* blocks = nullptr;
    // Linked through the records' next field, which the in-flight list uses too, so a record can
    // be on only one of the two lists.
    DynamicVBOChunk* freeRecords = nullptr;
    DynamicVBOChunk* inFlight = nullptr;
    int32_t frame = 0;
};
DynamicVBOSharedState s_DynamicVBOShared;

// The multiple need not be a power of two: 100 rounded to 12 gives 108. A multiple of 0, as from a
// zero stride, leaves the value alone.
uint32_t DynamicVBORoundUp(uint32_t value, uint32_t multiple)
{
    return multiple == 0 ? value : (value + multiple - 1) / multiple * multiple;
}

// For example 70000 gives 131072, and 0 gives 1. Above 0x80000000 no 32-bit power of two is large
// enough, so the loop stops there and the value itself is returned.
uint32_t DynamicVBOPowerOfTwoAtLeast(uint32_t value)
{
    uint32_t size = 1;
    while (size < value && size != 0x80000000u)
        size <<= 1;
    return size < value ? value : size;
}

// The whole quads of the chunk as triangles (a, b, c, a, c, d); without indices the quads are the
// vertices taken four at a time.
void WriteDynamicVBOQuadTriangles(uint16_t* out, const uint16_t* quads, uint32_t quadCount)
{
    // Without indices the second quad (k = 1) yields 4, 5, 6, 4, 6, 7. Vertex numbers are 16 bits
    // wide, so this form can address 16384 quads at most.
    for (uint32_t k = 0; k < quadCount; ++k, out += 6)
    {
        uint16_t a, b, c, d;
        if (quads != nullptr)
            a = quads[4 * k], b = quads[4 * k + 1], c = quads[4 * k + 2], d = quads[4 * k + 3];
        else
            a = uint16_t(4 * k), b = uint16_t(4 * k + 1), c = uint16_t(4 * k + 2), d = uint16_t(4 * k + 3);
        out[0] = a, out[1] = b, out[2] = c, out[3] = a, out[4] = c, out[5] = d;
    }
}
} // namespace

GenericDynamicVBO::GenericDynamicVBO(GfxDevice& device, DynamicVBOBufferMode mode) : m_Device(device), m_Mode(mode)
{
    if (mode == kDynamicVBOSharedBuffers)
    {
        m_Vertices.minSize = kSharedVertexBufferMinSize;
        m_Indices.minSize = kSharedIndexBufferMinSize;
    }
    ScopedMutexLock lock(s_DynamicVBOShared.lock);
    ++s_DynamicVBOShared.instances;
}

// Uses the device to delete the buffers, so the device must outlive this object.
GenericDynamicVBO::~GenericDynamicVBO()
{
    for (SizedBuffer& buffer : m_Vertices.buffers)
        m_Device.DeleteVertexBuffer(static_cast<VertexBuffer*>(buffer.buffer));
    for (SizedBuffer& buffer : m_Indices.buffers)
        m_Device.DeleteIndexBuffer(static_cast<IndexBuffer*>(buffer.buffer));
    ScopedMutexLock lock(s_DynamicVBOShared.lock);
    // Other instances still draw their records from the shared blocks.
    if (--s_DynamicVBOShared.instances > 0)
        return;
    while (ChunkRecordBlock* block = s_DynamicVBOShared.blocks)
    {
        s_DynamicVBOShared.blocks = block->nextBlock;
        ZentuDelete(block, kMemGfxDevice);
    }
    // Both lists point into the blocks just freed; an instance created later must find them empty
    // so that it allocates a new block.
    s_DynamicVBOShared.freeRecords = nullptr;
    s_DynamicVBOShared.inFlight = nullptr;
}

int32_t GenericDynamicVBO::GetFrameNumber()
{
    ScopedMutexLock lock(s_DynamicVBOShared.lock);
    return s_DynamicVBOShared.frame;
}

// Moves a record from the free list to the in-flight list, where it stays until
// RecycleFrameBuffers, even if the acquisition later fails. Returns null when no new block can be
// allocated.
DynamicVBOChunk* GenericDynamicVBO::AllocateChunkRecord()
{
    ScopedMutexLock lock(s_DynamicVBOShared.lock);
    DynamicVBOSharedState& shared = s_DynamicVBOShared;
    if (shared.freeRecords == nullptr)
    {
        ChunkRecordBlock* block = ZentuNew<ChunkRecordBlock>(kMemGfxDevice);
        if (block == nullptr)
            return nullptr;
        block->nextBlock = shared.blocks;
        shared.blocks = block;
        for (uint32_t i = 0; i < kChunkRecordsPerBlock; ++i)
        {
            block->records[i].next = shared.freeRecords;
            shared.freeRecords = &block->records[i];
        }
    }
    DynamicVBOChunk* record = shared.freeRecords;
    // The link has to be read before the memset below wipes it.
    shared.freeRecords = record->next;
    std::memset(static_cast<void*>(record), 0, sizeof(*record));
    record->topology = -1;
    record->frame = -1;
    record->next = shared.inFlight;
    shared.inFlight = record;
    return record;
}

bool GenericDynamicVBO::GetChunk(uint32_t stride, uint32_t vertexCount, uint32_t indexCount,
                                 GfxPrimitiveType topology, DynamicVBOChunkHandle& handle)
{
    // Every acquisition takes a fresh record: a handle kept over the end of a frame points at a
    // record that may already serve another chunk, and must not take it over.
    handle.chunk = AllocateChunkRecord();
    handle.vertices = handle.indices = nullptr;
    DynamicVBOChunk* record = handle.chunk;
    if (record == nullptr)
    {
        m_InUse = false;
        return false;
    }
    // Stride must be set before any space is reserved, since ReserveSpace aligns by it.
    record->stride = stride;
    record->vertexCount = record->acquiredVertices = vertexCount;
    record->indexCount = record->acquiredIndices = indexCount;
    record->topology = int32_t(topology);
    record->indexed = indexCount != 0;
    record->frame = GetFrameNumber();
    record->state = kChunkWriting;

    uint32_t indexBytes = 2 * indexCount;
    if (topology == kPrimitiveQuads && !GetGraphicsCaps().hasNativeQuads)
    {
        // Written into the scratch array; ReleaseChunk turns them into triangles in index space.
        m_QuadIndices.resize_uninitialized(indexCount);
        // The scratch array belongs to the whole object and the next quad chunk reuses it, so a
        // quad chunk with indices must be released before another is acquired.
        handle.indices = indexCount != 0 ? m_QuadIndices.data() : nullptr;
        // Nothing is reserved in the index buffer yet, as the triangle count depends on how much
        // the caller writes.
        indexBytes = 0;
    }
    bool reserved = true;
    // Multiplied in 64 bits so that an oversized request is refused instead of wrapping to a small
    // one. Zero bytes is no failure: the vertex pointer just stays null.
    const uint64_t vertexBytes = uint64_t(vertexCount) * stride;
    if (vertexBytes > 0xFFFFFFFFu)
        reserved = false;
    else if (vertexBytes > 0)
        reserved = (handle.vertices = ReserveVertexSpace(uint32_t(vertexBytes), handle)) != nullptr;
    if (reserved && indexBytes > 0)
        reserved = (handle.indices = ReserveIndexSpace(indexBytes, handle)) != nullptr;
    if (!reserved)
    {
        // The vertex write may already be open when the index reservation fails; committing zero
        // counts closes it and gives its space back.
        CommitChunk(handle, 0, 0);
        // Idle makes ReleaseChunk and DrawChunk ignore this handle.
        record->state = kChunkIdle;
        handle.vertices = handle.indices = nullptr;
        m_InUse = false;
        return false;
    }
    m_InUse = true;
    return true;
}

void* GenericDynamicVBO::ReserveVertexSpace(uint32_t bytes, DynamicVBOChunkHandle& handle)
{
    return ReserveSpace(m_Vertices, true, bytes, handle.chunk->stride, *handle.chunk);
}

void* GenericDynamicVBO::ReserveIndexSpace(uint32_t bytes, DynamicVBOChunkHandle& handle)
{
    // Indices stay 2-byte aligned whatever the stride.
    return ReserveSpace(m_Indices, false, bytes, handle.chunk->stride, *handle.chunk);
}

// Picks the buffer and offset for a chunk, creates or resizes the buffer if needed, and opens the
// write. In shared mode chunks are packed one after another and move to the next buffer when the
// current one is full; otherwise each chunk gets a buffer of its own. Returns null on failure.
void* GenericDynamicVBO::ReserveSpace(BufferList& list, bool vertices, uint32_t bytes, uint32_t alignment,
                                      DynamicVBOChunk& record)
{
    if (m_Mode == kDynamicVBOBufferPerChunk)
    {
        ++list.current;
        list.writeOffset = 0;
    }
    else if (list.current == -1)
    {
        list.current = 0;
        list.writeOffset = 0;
    }
    else
    {
        // Vertex data must start at a whole multiple of the stride, because DrawChunkImpl turns
        // the byte offset into a vertex number. With stride 12, a write offset of 100 moves to
        // 108, which is vertex 9.
        uint32_t offset = DynamicVBORoundUp(list.writeOffset, alignment);
        if (!vertices)
            offset = DynamicVBORoundUp(offset, 2);
        list.writeOffset = offset;
        // A chunk that exactly fills the rest also moves on.
        if (uint64_t(offset) + bytes >= list.buffers[size_t(list.current)].size)
        {
            ++list.current;
            list.writeOffset = 0;
        }
    }
    if (size_t(list.current) >= list.buffers.size())
    {
        void* created = vertices ? static_cast<void*>(m_Device.CreateVertexBuffer())
                                 : static_cast<void*>(m_Device.CreateIndexBuffer());
        if (created == nullptr)
        {
            --list.current;
            return nullptr;
        }
        list.buffers.push_back(SizedBuffer{created, 0});
    }
    SizedBuffer& target = list.buffers[size_t(list.current)];
    const uint32_t needed = bytes > list.minSize ? bytes : list.minSize;
    uint32_t newSize = target.size;
    // A buffer per chunk is resized whenever its size differs from the need, while shared buffers
    // only grow, to a power of two: a need of 70000 bytes makes 131072.
    if (m_Mode == kDynamicVBOBufferPerChunk ? target.size != needed : target.size < needed)
        newSize = m_Mode == kDynamicVBOBufferPerChunk ? needed : DynamicVBOPowerOfTwoAtLeast(needed);
    if (newSize != target.size)
    {
        // The mode's number is used directly as the usage, so the two enums have to be changed
        // together. No contents are passed here; they are written later through the pointer
        // returned below.
        const GfxBufferUsage usage = GfxBufferUsage(m_Mode);
        if (vertices)
            m_Device.UpdateVertexBuffer(static_cast<VertexBuffer*>(target.buffer),
                                        VertexBufferData{nullptr, newSize, 1, record.stride, usage});
        else
            m_Device.UpdateIndexBuffer(static_cast<IndexBuffer*>(target.buffer),
                                       IndexBufferData{nullptr, newSize, 1, usage});
        target.size = newSize;
    }
    if (target.size < needed || uint64_t(list.writeOffset) + bytes > target.size)
        return nullptr;
    void* write;
    if (vertices)
    {
        record.vertexBuffer = static_cast<VertexBuffer*>(target.buffer);
        record.firstVertexByte = list.writeOffset;
        write = m_Device.BeginVertexBufferWrite(record.vertexBuffer, list.writeOffset, bytes);
        // The open flags tell CommitChunk which writes it has to end.
        record.vertexWriteOpen = write != nullptr;
    }
    else
    {
        record.indexBuffer = static_cast<IndexBuffer*>(target.buffer);
        record.firstIndexByte = list.writeOffset;
        write = m_Device.BeginIndexBufferWrite(record.indexBuffer, list.writeOffset, bytes);
        record.indexWriteOpen = write != nullptr;
    }
    if (write != nullptr)
    {
        // The offset advances only when the write opened. lastReserved remembers whose space lies
        // at the end of the list, the only space CommitSpace may shrink.
        list.writeOffset += bytes;
        list.lastReserved = &record;
    }
    return write;
}

void GenericDynamicVBO::ReleaseChunk(DynamicVBOChunkHandle& handle, uint32_t verticesWritten,
                                     uint32_t indicesWritten)
{
    DynamicVBOChunk* record = handle.chunk;
    // A second release, or the release of a failed acquisition, does nothing.
    if (record == nullptr || record->state != kChunkWriting)
        return;
    // More than was acquired would mean writes past the reserved space: count only what is ours.
    assert(verticesWritten <= record->acquiredVertices && indicesWritten <= record->acquiredIndices);
    // Asserts may be compiled out, so the counts are clamped as well.
    record->vertexCount = verticesWritten < record->acquiredVertices ? verticesWritten : record->acquiredVertices;
    record->indexCount = indicesWritten < record->acquiredIndices ? indicesWritten : record->acquiredIndices;
    // Must come before CommitChunk: the conversion opens an index write of its own, which the
    // commit then closes.
    if (record->topology == kPrimitiveQuads && !GetGraphicsCaps().hasNativeQuads && !WriteQuadIndices(handle))
        record->indexCount = 0; // no index space: the chunk draws nothing rather than stale indices
    CommitChunk(handle, record->vertexCount, record->indexCount);
    record->state = kChunkReleased;
}

// Turns the chunk into an indexed triangle list, reserving index space only now that the count is
// known. Returns false when that space cannot be had.
bool GenericDynamicVBO::WriteQuadIndices(DynamicVBOChunkHandle& handle)
{
    DynamicVBOChunk* record = handle.chunk;
    const uint32_t quadSource = record->indexed ? record->indexCount : record->vertexCount;
    // An incomplete last quad is dropped: 10 vertices make 2 quads, hence 24 index bytes and 12
    // indices.
    const uint32_t quads = quadSource / 4;
    // Set even when there are no quads; with an index count of 0, DrawChunk then skips the chunk.
    record->indexed = true;
    record->topology = kPrimitiveTriangles;
    record->indexCount = 0;
    if (quads == 0)
        return true;
    uint16_t* out = static_cast<uint16_t*>(ReserveIndexSpace(quads * 12, handle));
    if (out == nullptr)
        return false;
    // Tests acquiredIndices because indexed was overwritten above and no longer tells whether the
    // caller supplied indices.
    WriteDynamicVBOQuadTriangles(out, record->acquiredIndices != 0 ? m_QuadIndices.data() : nullptr, quads);
    record->indexCount = quads * 6;
    return true;
}

// Settles the space of both lists and ends the open writes with the byte counts really used.
// GetChunk also calls it with zeros to undo a partial acquisition.
void GenericDynamicVBO::CommitChunk(DynamicVBOChunkHandle& handle, uint32_t vertexCount, uint32_t indexCount)
{
    DynamicVBOChunk* record = handle.chunk;
    const uint32_t vertexBytes = vertexCount * record->stride;
    CommitSpace(m_Vertices, *record, record->vertexWriteOpen, record->firstVertexByte, vertexBytes);
    CommitSpace(m_Indices, *record, record->indexWriteOpen, record->firstIndexByte, 2 * indexCount);
    if (record->vertexWriteOpen)
        m_Device.EndVertexBufferWrite(record->vertexBuffer, vertexBytes);
    if (record->indexWriteOpen)
        m_Device.EndIndexBufferWrite(record->indexBuffer, 2 * size_t(indexCount));
    // Cleared last, since the steps above read both flags.
    record->vertexWriteOpen = record->indexWriteOpen = false;
}

// Returns the unused tail of a reservation. firstByte refers to a field of the record itself, so
// assigning it changes the record although that is passed as const.
void GenericDynamicVBO::CommitSpace(BufferList& list, const DynamicVBOChunk& record, bool reserved, uint32_t& firstByte,
                                    uint32_t bytes)
{
    if (!reserved)
    {
        firstByte = list.writeOffset;
        return;
    }
    // If 4800 bytes were reserved at 1200 and 1600 were used, the offset drops from 6000 to 2800.
    // When another chunk has reserved space since, the offset stays, as rewinding would hand out
    // that chunk's bytes again.
    if (list.lastReserved == &record)
        list.writeOffset = firstByte + bytes;
}

// Offsets are relative to the chunk, and a count or stride of 0 means the chunk's own. For quads
// converted at release, the index arguments address the triangle indices, not those the caller
// wrote.
void GenericDynamicVBO::DrawChunk(const DynamicVBOChunkHandle& handle, const VertexChannelBindings& bindings,
                                  VertexDeclaration* declaration, uint32_t stride, uint32_t firstVertex,
                                  uint32_t vertexCount, uint32_t firstIndexByte, uint32_t indexCount)
{
    const DynamicVBOChunk* record = handle.chunk;
    // Drawable only between its release and the end of the frame, and only if something was
    // written.
    if (record == nullptr || record->state != kChunkReleased || record->vertexCount == 0 ||
        (record->indexed && record->indexCount == 0))
        return;
    DrawBuffersRange range{};
    range.topology = uint32_t(record->topology);
    range.vertexCount = vertexCount != 0 ? vertexCount : record->vertexCount;
    range.instanceCount = 1;
    if (record->indexed)
    {
        range.firstIndexByte = firstIndexByte;
        range.indexCount = indexCount;
        range.baseVertex = firstVertex;
    }
    else
        range.firstVertex = firstVertex;
    DrawChunkImpl(handle, bindings, declaration, range, stride != 0 ? stride : record->stride);
}

void GenericDynamicVBO::DrawChunkImpl(const DynamicVBOChunkHandle& handle, const VertexChannelBindings& bindings,
                                      VertexDeclaration* declaration, const DrawBuffersRange& range, uint32_t stride)
{
    const DynamicVBOChunk* record = handle.chunk;
    DrawBuffersRange full = range;
    // Divides by the stride the chunk was acquired with, which its offset was aligned to, not by
    // the stride of this draw. An offset of 2400 with stride 24 is vertex 100.
    const uint32_t chunkFirstVertex = record->stride != 0 ? record->firstVertexByte / record->stride : 0;
    if (record->indexed)
    {
        full.firstIndexByte += record->firstIndexByte;
        if (full.indexCount == 0)
            full.indexCount = record->indexCount;
        // The chunk's indices count from its own first vertex, so the base vertex carries its
        // place in the buffer.
        full.baseVertex += chunkFirstVertex;
    }
    else
        full.firstVertex += chunkFirstVertex;
    const VertexStreamSource stream{record->vertexBuffer, stride};
    m_Device.DrawBuffers(record->indexed ? record->indexBuffer : nullptr, &stream, 1, &full, 1, declaration, bindings);
}

void GenericDynamicVBO::RecycleFrameBuffers()
{
    {
        ScopedMutexLock lock(s_DynamicVBOShared.lock);
        DynamicVBOSharedState& shared = s_DynamicVBOShared;
        // Takes back the records of every instance, not just this one. Marking them idle stops old
        // handles from drawing until a record is acquired again.
        while (DynamicVBOChunk* record = shared.inFlight)
        {
            shared.inFlight = record->next;
            record->state = kChunkIdle;
            record->next = shared.freeRecords;
            shared.freeRecords = record;
        }
        // Steps from -2 to 0: -1 marks a record that was never acquired.
        int32_t next = int32_t(uint32_t(shared.frame) + 1u);
        // The sum is formed unsigned because signed overflow is undefined; past the largest value
        // the counter continues from the most negative one.
        shared.frame = next == -1 ? 0 : next;
    }
    // -1 makes the next reservation start again at the first buffer. The buffers keep their
    // storage for the next frame.
    m_Vertices.current = m_Indices.current = -1;
    m_Vertices.writeOffset = m_Indices.writeOffset = 0;
    // Records are reused at the same addresses, so a stale pointer could match a new chunk in
    // CommitSpace and move the offset wrongly.
    m_Vertices.lastReserved = m_Indices.lastReserved = nullptr;
}

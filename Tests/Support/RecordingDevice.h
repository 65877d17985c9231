/*
 * Hands out heap-allocated buffers behind the engine's opaque pointer types and casts them back
 * whenever a call names one. Data enters a buffer through an update or through a begin and end
 * write pair, and DrawBuffers copies it into a RecordedDraw, so later changes to the buffer leave
 * the record alone. Dynamic geometry goes through MemoryDynamicVBO instead, where GetChunk,
 * ReleaseChunk and DrawChunk have to follow in that order and which keeps its own list of draws.
 * The public flags select failures and fakes, and a test sets them before running the code it
 * checks.
 */
#pragma once
// A device for the tests of the shared device services and of the code that drives a device: it hands
// out buffers in plain memory, serves a DynamicVBO from plain memory, records every draw, and writes
// each call that sets frame, target, viewport, scissor, matrix or clear state into `calls` as one line
// with its arguments (for what pixels cannot show: order, rectangles, masks). The base device keeps the
// state, so getters answer what was set.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxBufferData.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/VertexChannelBindings.h"

// Every message logged while in scope.
class LogCapture
{
public:
    LogCapture()
    {
        s_Messages.clear();
        SetLogMessageHook(&Hook);
    }
    ~LogCapture() { SetLogMessageHook(nullptr); }
    const std::vector<std::string>& Messages() const { return s_Messages; }

private:
    static void Hook(const ScratchString& message, ScratchString&, ScratchString&, int, ScratchString&, int*, unsigned,
                     int)
    {
        s_Messages.emplace_back(message.c_str());
    }
    // Static because the hook is a static function without an instance. One capture at a time:
    // starting another empties the messages, and ending it removes the hook.
    static inline std::vector<std::string> s_Messages;
};

struct RecordedDraw
{
    // Null for draws without indices and for chunk draws, whose data lives in the
    // MemoryDynamicVBO.
    IndexBuffer* indexBuffer;
    std::vector<VertexStreamSource> streams;
    std::vector<DrawBuffersRange> ranges;
    VertexChannelBindings bindings;
    std::vector<uint8_t> vertices; // what the vertex buffer of stream 0 held
    std::vector<uint16_t> indices; // what the index buffer held
};

// Chunks in plain memory; each release remembers what was written so that DrawChunk can record it.
class MemoryDynamicVBO : public DynamicVBO
{
public:
    bool GetChunk(uint32_t stride, uint32_t maxVertices, uint32_t maxIndices, GfxPrimitiveType topology,
                  DynamicVBOChunkHandle& handle) override
    {
        handle.vertices = handle.indices = nullptr;
        // One chunk at a time: a second request before ReleaseChunk is refused just like one with
        // fail set. Both data pointers are already null by then, so a refused caller holds no
        // stale memory.
        if (fail || chunkOpen)
            return false;
        chunkOpen = true;
        this->stride = stride;
        this->topology = topology;
        // The whole chunk is refilled, so vertices left unwritten show up as 0xCD bytes and not as
        // data from the chunk before. The refill may also move the memory, which ends the use of
        // older handles.
        vertexMemory.assign(size_t(stride) * maxVertices, 0xCD);
        indexMemory.assign(maxIndices, 0xCDCD);
        handle.vertices = vertexMemory.data();
        // A chunk without indices gets a null pointer, not the address of an empty vector.
        handle.indices = maxIndices > 0 ? indexMemory.data() : nullptr;
        // The object's own address serves as the token. The later calls only compare it to catch a
        // handle from elsewhere; it is never used as a DynamicVBOChunk.
        handle.chunk = reinterpret_cast<DynamicVBOChunk*>(this);
        ++chunks;
        return true;
    }
    void ReleaseChunk(DynamicVBOChunkHandle& handle, uint32_t vertexCount, uint32_t indexCount) override
    {
        EXPECT_EQ(reinterpret_cast<DynamicVBOChunk*>(this), handle.chunk);
        chunkOpen = false;
        // The counts really written, which may be lower than the maxima asked for but must not be
        // higher, since DrawChunk copies this much from the chunk's memory.
        releasedVertices = vertexCount;
        releasedIndices = indexCount;
    }
    void DrawChunk(const DynamicVBOChunkHandle& handle, const VertexChannelBindings& bindings, VertexDeclaration*,
                   uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) override
    {
        EXPECT_EQ(reinterpret_cast<DynamicVBOChunk*>(this), handle.chunk);
        RecordedDraw draw{};
        draw.bindings = bindings;
        // Copies only the released part: with a stride of 20 and 3 vertices out of 100 the record
        // holds 60 bytes. The memory stays until the next GetChunk, so one released chunk can be
        // drawn several times.
        draw.vertices.assign(vertexMemory.begin(), vertexMemory.begin() + ptrdiff_t(size_t(stride) * releasedVertices));
        draw.indices.assign(indexMemory.begin(), indexMemory.begin() + ptrdiff_t(releasedIndices));
        DrawBuffersRange range{};
        range.topology = topology;
        range.vertexCount = releasedVertices;
        range.indexCount = releasedIndices;
        draw.ranges.push_back(range);
        draws.push_back(draw);
    }

    bool fail = false;
    bool chunkOpen = false;
    int chunks = 0;
    uint32_t stride = 0;
    GfxPrimitiveType topology = kPrimitiveTriangles;
    uint32_t releasedVertices = 0, releasedIndices = 0;
    std::vector<uint8_t> vertexMemory;
    std::vector<uint16_t> indexMemory;
    std::vector<RecordedDraw> draws;
};

class RecordingDevice : public GfxDevice
{
public:
    struct Buffer
    {
        std::vector<uint8_t> bytes;
        // Counts whole updates; writes through a mapped pointer do not raise it.
        int updates = 0;
        // Size of the last update, or the byte count reported when a mapped write ended. It bounds
        // the vertices copied by DrawBuffers.
        size_t lastWrite = 0;
        bool mapped = false;
    };

    explicit RecordingDevice(GfxRenderer renderer = kGfxRendererOpenGLES3, int level = 2) : m_Level(level)
    {
        // Set in the body because an inherited member cannot appear in this constructor's
        // initialiser list.
        m_Renderer = renderer;
    }
    ~RecordingDevice() override
    {
        // The base class services are shut down here, while virtual calls still reach the
        // overrides of this class, and before the buffers they may refer to are freed.
        EndAllGeometryJobs();
        CommonCleanup();
        for (Buffer* buffer : m_Buffers)
            delete buffer;
    }

    int GetRendererLevel() const override { return m_Level; }
    VertexBuffer* CreateVertexBuffer() override { return reinterpret_cast<VertexBuffer*>(NewBuffer()); }
    IndexBuffer* CreateIndexBuffer() override { return reinterpret_cast<IndexBuffer*>(NewBuffer()); }
    // Only counts. The Buffer stays allocated until the device is destroyed, so a test can still
    // look into a buffer after its deletion.
    void DeleteVertexBuffer(VertexBuffer* buffer) override { ++deletedBuffers, (void)buffer; }
    void DeleteIndexBuffer(IndexBuffer* buffer) override { ++deletedBuffers, (void)buffer; }
    void UpdateVertexBuffer(VertexBuffer* buffer, const VertexBufferData& data) override
    {
        Update(Of(buffer), data.data, data.size);
    }
    void UpdateIndexBuffer(IndexBuffer* buffer, const IndexBufferData& data) override
    {
        Update(Of(buffer), data.indices, data.size);
    }
    void* BeginVertexBufferWrite(VertexBuffer* buffer, size_t offset, size_t size) override
    {
        return Map(Of(buffer), offset, size);
    }
    void EndVertexBufferWrite(VertexBuffer* buffer, size_t bytes) override { Unmap(Of(buffer), bytes); }
    void* BeginIndexBufferWrite(IndexBuffer* buffer, size_t offset, size_t size) override
    {
        return Map(Of(buffer), offset, size);
    }
    void EndIndexBufferWrite(IndexBuffer* buffer, size_t bytes) override { Unmap(Of(buffer), bytes); }
    void DrawBuffers(IndexBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration*,
                     const VertexChannelBindings& bindings) override
    {
        RecordedDraw draw{};
        draw.indexBuffer = indexBuffer;
        draw.streams.assign(streams, streams + streamCount);
        draw.ranges.assign(ranges, ranges + rangeCount);
        draw.bindings = bindings;
        if (streamCount > 0 && streams[0].buffer != nullptr)
        {
            const Buffer& vb = Of(streams[0].buffer);
            // Takes the written part from the start of the buffer: 60 bytes if 60 of 100 were
            // reported. The smaller value is used because a reported count may exceed what the
            // buffer holds.
            draw.vertices.assign(vb.bytes.begin(),
                                 vb.bytes.begin() + ptrdiff_t(std::min(vb.lastWrite, vb.bytes.size())));
        }
        if (indexBuffer != nullptr)
        {
            const Buffer& ib = Of(indexBuffer);
            // Reads the full index buffer as 16-bit values, whatever lastWrite says; an odd last
            // byte is dropped, so 7 bytes give 3 indices.
            draw.indices.resize(ib.bytes.size() / 2);
            if (!draw.indices.empty())
                std::memcpy(draw.indices.data(), ib.bytes.data(), draw.indices.size() * 2);
        }
        draws.push_back(draw);
    }
    void ReleaseSharedVertexData(ThreadSharedObject* data) override
    {
        ++releasedShared;
        // Without the flag the call is counted and goes no further, so the data's reference is not
        // given back.
        if (releaseSharedData)
            GfxDevice::ReleaseSharedVertexData(data);
    }
    // Records the layout; answers a distinct fake declaration per call (1, 2, ...) when asked to.
    VertexDeclaration* GetVertexDeclaration(const VertexChannelLayout& layout) override
    {
        layouts.push_back(layout);
        // The layout is already stored, so the first call answers 1 and null is never a fake
        // declaration. The value is a number in pointer form, fit for comparing but not for
        // dereferencing.
        return fakeDeclarations ? reinterpret_cast<VertexDeclaration*>(uintptr_t(layouts.size())) : nullptr;
    }
    // Keeps the pointer and not the values, so a block must still be alive when a test looks
    // inside it.
    void SetShaderPropertyBlock(const ShaderPropertyValues* block) override { propertyBlocks.push_back(block); }
    bool IsShaderActive(GpuProgramStage stage) override { return stage == kGpuProgramHull && hullActive; }
    void DrawProcedural(GfxPrimitiveType, int, int) override { ++proceduralDraws; }
    void DrawProceduralIndirect(GfxPrimitiveType, ComputeBufferID, uint32_t) override { ++proceduralDraws; }
    DynamicVBO* CreateDynamicVBO() override
    {
        return useDynamicVBO ? ZentuNew<MemoryDynamicVBO>(kMemGfxDevice) : nullptr;
    }

    // ---- Recorded calls (one line each, e.g. "Clear 7 0.2 0.3 0.4 1 1 0") ----
    void Clear(uint32_t flags, const ColorRGBA& color, float depth, int stencil) override
    {
        // %g prints the shortest form up to six digits, so 1.0f appears as 1; expected lines have
        // to be written the same way. Unlike the setters below, this one does not go on to the
        // base class.
        Record("Clear %u %g %g %g %g %g %d", flags, color.r, color.g, color.b, color.a, depth, stencil);
    }
    void SetViewport(const RectInt& rect) override
    {
        // Written before the base class is called and without comparing to the current state, so
        // setting the same rectangle twice gives two lines.
        Record("SetViewport %d %d %d %d", rect.x, rect.y, rect.width, rect.height);
        GfxDevice::SetViewport(rect);
    }
    void SetScissorRect(const RectInt& rect) override
    {
        Record("SetScissorRect %d %d %d %d", rect.x, rect.y, rect.width, rect.height);
        GfxDevice::SetScissorRect(rect);
    }
    void DisableScissor() override
    {
        Record("DisableScissor");
        GfxDevice::DisableScissor();
    }
    void SetRenderTargets(const RenderTargetSetup& setup) override
    {
        // Names only the first colour target, whatever the count. The text %p gives differs
        // between platforms, so expected lines should be built with the same format.
        Record("SetRenderTargets %d %p %p %d %d", setup.colorCount, static_cast<void*>(setup.color[0]),
               static_cast<void*>(setup.depth), setup.mipLevel, setup.cubeFace);
        GfxDevice::SetRenderTargets(setup);
    }
    void SetViewMatrix(const Matrix4x4f& matrix) override
    {
        // The line marks only the place in the order; the values have to be asked from the base
        // class getter.
        Record("SetViewMatrix");
        GfxDevice::SetViewMatrix(matrix);
    }
    void SetProjectionMatrix(const Matrix4x4f& matrix) override
    {
        Record("SetProjectionMatrix");
        GfxDevice::SetProjectionMatrix(matrix);
    }
    void BeginFrame() override
    {
        Record("BeginFrame");
        GfxDevice::BeginFrame();
    }
    void EndFrame() override
    {
        Record("EndFrame");
        GfxDevice::EndFrame();
    }
    bool IsValidState() override { return !lost; }
    bool HandleInvalidState() override { return !lost; }
    // The lines that start with prefix, in order.
    std::vector<std::string> CallsStartingWith(const std::string& prefix) const
    {
        // The prefix is plain text: "Set" finds viewports, scissors, targets and matrices alike,
        // and an empty prefix returns every line.
        std::vector<std::string> found;
        for (const std::string& call : calls)
            if (call.compare(0, prefix.size(), prefix) == 0)
                found.push_back(call);
        return found;
    }

    // The cast holds because CreateDynamicVBO makes no other type. It needs useDynamicVBO left on,
    // as there is no object to refer to otherwise.
    MemoryDynamicVBO& Chunks() { return *static_cast<MemoryDynamicVBO*>(GetDynamicVBO()); }
    // Undoes the casts of the create calls, so it may only be given pointers that this device
    // handed out.
    static Buffer& Of(const void* buffer) { return *static_cast<Buffer*>(const_cast<void*>(buffer)); }

    // Draws made from buffers only; those made from chunks are in Chunks().draws.
    std::vector<RecordedDraw> draws;
    std::vector<const ShaderPropertyValues*> propertyBlocks;
    int deletedBuffers = 0;
    int releasedShared = 0;
    int proceduralDraws = 0;
    bool hullActive = false;
    bool useDynamicVBO = true;
    // Makes both begin write calls return null, for vertex and index buffers alike.
    bool failMapping = false;
    bool lost = false;              // a lost device that cannot be restored
    bool releaseSharedData = false; // give shared data back for real (the data is a live reference)
    bool fakeDeclarations = false;
    std::vector<VertexChannelLayout> layouts;
    std::vector<std::string> calls;

private:
    template <class... Arguments>
    void Record(const char* format, Arguments... arguments)
    {
        // snprintf cuts a longer line to 255 characters and ends it with a zero, so an overlong
        // call loses its tail without overrunning the array.
        char line[256];
        std::snprintf(line, sizeof(line), format, arguments...);
        calls.emplace_back(line);
    }

    Buffer* NewBuffer()
    {
        // Each Buffer is allocated on its own, so the pointers handed out stay valid when the
        // vector grows.
        m_Buffers.push_back(new Buffer);
        return m_Buffers.back();
    }
    static void Update(Buffer& buffer, const void* data, size_t size)
    {
        // Replaces the old contents and size. Null data is allowed: it leaves size zero bytes and
        // still counts as an update.
        buffer.bytes.assign(size, 0);
        if (data != nullptr)
            std::memcpy(buffer.bytes.data(), data, size);
        buffer.lastWrite = size;
        ++buffer.updates;
    }
    void* Map(Buffer& buffer, size_t offset, size_t size)
    {
        if (failMapping)
            return nullptr;
        // Grows but never shrinks, so bytes outside the mapped range keep their values: offset 32
        // with size 16 needs 48 bytes, and a buffer of 100 stays at 100. Growing may move the
        // storage, after which an earlier mapped pointer is no longer valid.
        if (buffer.bytes.size() < offset + size)
            buffer.bytes.resize(offset + size);
        buffer.mapped = true;
        return buffer.bytes.data() + offset;
    }
    static void Unmap(Buffer& buffer, size_t bytes)
    {
        buffer.mapped = false;
        buffer.lastWrite = bytes;
    }

    int m_Level;
    std::vector<Buffer*> m_Buffers;
};

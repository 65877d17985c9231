#pragma once
// DrawBufferGLES: the OpenGL ES device's index and vertex buffers, each over at most one pooled
// DataBufferGLES (DataBufferGLES.h). A new mode, a larger size or a write while the current data
// buffer is in flight replaces it with another from the pool (renaming), so the CPU never waits for
// the GPU.
//
// A write of the whole buffer up to kCopiedWholeWriteMaxBytes is collected in the CPU shadow and ends in
// one glBufferData on the same data buffer: the driver gives it fresh storage and keeps the old one for
// draws still reading it, so nothing waits, no pool buffer changes hands and the GL name stays the same.
// On Mesa that costs far less per small write (the dynamic vertex buffer's chunks) than mapping a
// renamed buffer. Larger whole writes are mapped into a renamed buffer.
//
// A partial write keeps the bytes outside the written range: when the data buffer has to be replaced
// the old contents are copied into the new one on the GPU first, and a mapping of part of the buffer
// invalidates only that part. Without copy buffers an in-flight buffer is written in place instead
// (glBufferSubData is ordered after the draws that read it; the driver may wait).
//
// Called by the device's buffer slots (create, update, begin write, end write, delete) on the GL
// context's thread. A mapped write is open from BeginWrite to EndWrite; nothing else may touch the
// buffer in between.
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/GfxDevice/GLES/DataBufferGLES.h"

// Buffer modes given with Update: 0 static, 1 dynamic, then the kind-specific ones below.
struct IndexBufferUsageMapperGLES
{
    static constexpr int kInitialUsage = kDataBufferStaticIndex;
    // 0 static, 1 and above dynamic.
    static int Map(int mode) { return mode == 0 ? kDataBufferStaticIndex : kDataBufferDynamicIndex; }
};
struct VertexBufferUsageMapperGLES
{
    static constexpr int kInitialUsage = kDataBufferStaticVertex;
    // 0 static, 1 and 2 dynamic, 3 written by the GPU, above that dynamic.
    static int Map(int mode)
    {
        switch (mode)
        {
        case 0: return kDataBufferStaticVertex;
        case 3: return kDataBufferGPUVertex;
        default: return kDataBufferDynamicVertex;
        }
    }
};

template <class UsageMapper>
class DrawBufferGLES
{
public:
    static constexpr int kCopiedWholeWriteMaxBytes = 64 * 1024;

    explicit DrawBufferGLES(BufferManagerGLES& manager) : m_Manager(&manager) {}
    // Releases the data buffer to the pool (its GL storage lives on there).
    ~DrawBufferGLES();
    DrawBufferGLES(const DrawBufferGLES&) = delete;
    DrawBufferGLES& operator=(const DrawBufferGLES&) = delete;

    // Replaces the whole contents: size bytes of data (none: storage only). value is stored for the caller.
    void Update(int mode, int value, int size, const void* data);
    // A pointer to write size bytes (0: the whole buffer) at offset: the mapped range with range
    // mapping, else (and for small whole writes) the CPU shadow. Null when the driver refuses the mapping.
    void* BeginWrite(int offset, int size);
    // written: bytes written from the BeginWrite offset.
    void EndWrite(int written);

    DataBufferGLES* GetDataBuffer() const { return m_DataBuffer; }
    int GetDataUsage() const { return m_DataUsage; }
    int GetMode() const { return m_Mode; }
    int GetValue() const { return m_Value; }
    int GetSize() const { return m_Size; }
    size_t GetShadowCapacity() const { return m_Shadow.capacity(); }
    // A data buffer that can take size bytes and is not in flight (the GPU-written kind gets its
    // storage at once): what GPU skinning writes into.
    void EnsureDataBuffer(int size);

private:
    // Makes [offset, offset + size) writable without losing the bytes outside it.
    void EnsureDataBufferForWrite(int offset, int size);
    // Gives the data buffer fresh storage holding the first written bytes of the shadow.
    void ReplaceContents(int written);
    bool IsWholeWrite(int64_t offset, int size) const { return offset == 0 && size >= m_Size; }

    BufferManagerGLES* m_Manager;
    DataBufferGLES* m_DataBuffer = nullptr;
    int m_DataUsage = UsageMapper::kInitialUsage;
    int m_Mode = 0;
    int m_Value = 0;
    int m_Size = 0;
    dynamic_array<uint8_t> m_Shadow{kMemGfxDevice};
    bool m_Mapped = false;
    int64_t m_WriteOffset = 0;
    int m_WriteSize = 0;
};

using IndexBufferGLES = DrawBufferGLES<IndexBufferUsageMapperGLES>;
using VertexBufferGLES = DrawBufferGLES<VertexBufferUsageMapperGLES>;
extern template class DrawBufferGLES<IndexBufferUsageMapperGLES>;
extern template class DrawBufferGLES<VertexBufferUsageMapperGLES>;

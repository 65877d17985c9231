/*
 * Fills one vertex or index buffer by orphaning, renaming or writing in place. Update replaces
 * everything at once, while BeginWrite chooses between a mapped range and the CPU shadow and
 * EndWrite completes that choice. The two must be paired, since the route and the range are kept
 * in members between them.
 */
#include "Runtime/GfxDevice/GLES/DrawBufferGLES.h"

#include <algorithm>

#include "Runtime/GfxDevice/GLES/GLIncludes.h"

template <class UsageMapper>
DrawBufferGLES<UsageMapper>::~DrawBufferGLES()
{
    if (m_DataBuffer != nullptr)
        m_DataBuffer->Release();
}

template <class UsageMapper>
void DrawBufferGLES<UsageMapper>::EnsureDataBuffer(int size)
{
    // The old contents are not carried over, so this suits only callers that rewrite everything.
    if (m_DataBuffer != nullptr && (m_DataBuffer->GetSize() < size || m_DataBuffer->IsInFlight()))
    {
        // Released before the Acquire below: an in-flight buffer goes to the pending list, so the
        // pool cannot hand it straight back.
        m_DataBuffer->Release();
        m_DataBuffer = nullptr;
    }
    if (m_DataBuffer == nullptr)
        m_DataBuffer = m_Manager->Acquire(size, m_DataUsage);
    // The GPU writes into it without the CPU ever uploading: it needs storage now.
    if (m_DataUsage == kDataBufferGPUVertex)
        m_DataBuffer->EnsureStorage(size);
}

template <class UsageMapper>
void DrawBufferGLES<UsageMapper>::EnsureDataBufferForWrite(int offset, int size)
{
    // A 200-byte write at offset 900 of a 1000-byte buffer requires 1100 bytes.
    const int required = std::max(offset + size, m_Size);
    const bool whole = offset == 0 && size >= m_Size;
    DataBufferGLES* old = m_DataBuffer;
    if (whole || old == nullptr || !old->IsAllocated())
    {
        EnsureDataBuffer(required);
        return;
    }
    const bool tooSmall = old->GetSize() < required;
    if (!tooSmall && !old->IsInFlight())
        return;
    const bool canCopy = m_Manager->Api().Caps().hasCopyBuffer;
    if (!canCopy && !tooSmall)
        return; // written in place: the bytes around the write stay
    // The old buffer is released only after the copy, so it stays owned while it is the source.
    DataBufferGLES* renamed = m_Manager->Acquire(required, m_DataUsage);
    renamed->EnsureStorage(required);
    if (canCopy)
        renamed->CopyFrom(*old, 0, 0, std::min(old->GetSize(), renamed->GetSize()));
    old->Release();
    m_DataBuffer = renamed;
}

template <class UsageMapper>
void DrawBufferGLES<UsageMapper>::Update(int mode, int value, int size, const void* data)
{
    m_Value = value;
    if (mode != m_Mode)
    {
        m_Mode = mode;
        m_DataUsage = UsageMapper::Map(mode);
        // The usage selects both the GL hint and the pool's free list, so a buffer of the former
        // usage cannot be kept.
        if (m_DataBuffer != nullptr)
        {
            m_DataBuffer->Release();
            m_DataBuffer = nullptr;
        }
    }
    m_Size = size;
    EnsureDataBuffer(size);
    m_DataBuffer->Upload(0, size, data);
}

template <class UsageMapper>
void* DrawBufferGLES<UsageMapper>::BeginWrite(int offset, int size)
{
    if (size == 0)
        size = m_Size;
    const bool whole = IsWholeWrite(offset, size);
    // With range mapping, a whole write of 65,536 bytes still goes to the shadow and one of 65,537
    // is mapped. Partial writes are mapped whatever their size.
    m_Mapped = m_Manager->Api().Caps().hasMapBufferRange && !(whole && size <= kCopiedWholeWriteMaxBytes);
    m_WriteOffset = offset;
    m_WriteSize = size;
    if (m_Mapped)
    {
        EnsureDataBufferForWrite(offset, size);
        // Only a write of the whole buffer may drop its old contents.
        const uint32_t access = GL_MAP_WRITE_BIT | GL_MAP_FLUSH_EXPLICIT_BIT |
                                (whole ? GL_MAP_INVALIDATE_BUFFER_BIT : GL_MAP_INVALIDATE_RANGE_BIT);
        return m_DataBuffer->Map(offset, size, access);
    }
    // Sized from the buffer's start, so shadow positions equal buffer offsets. The bytes are
    // uninitialized, and EndWrite uploads only those reported as written.
    m_Shadow.resize_uninitialized(static_cast<size_t>(std::max(m_Size, offset + size)));
    return m_Shadow.data() + offset;
}

template <class UsageMapper>
void DrawBufferGLES<UsageMapper>::EndWrite(int written)
{
    if (m_Mapped)
    {
        // The flush offset counts from the start of the mapping, hence 0 and not m_WriteOffset.
        m_DataBuffer->FlushMappedRange(0, written);
        m_DataBuffer->Unmap();
        m_Mapped = false;
        return;
    }
    if (IsWholeWrite(m_WriteOffset, m_WriteSize))
        ReplaceContents(written);
    else
    {
        EnsureDataBufferForWrite(static_cast<int>(m_WriteOffset), written);
        m_DataBuffer->Upload(static_cast<int>(m_WriteOffset), written, m_Shadow.data() + m_WriteOffset);
    }
    if (m_Mode == 0)
        m_Shadow = dynamic_array<uint8_t>(kMemGfxDevice); // static contents: the GPU copy is enough
}

template <class UsageMapper>
void DrawBufferGLES<UsageMapper>::ReplaceContents(int written)
{
    // If 4096 bytes were requested and 1000 written, 4096 bytes are allocated and only the first
    // 1000 filled; the rest is undefined.
    const int storage = std::max(m_Size, m_WriteSize);
    if (m_DataBuffer == nullptr || m_DataBuffer->GetSize() < storage)
    {
        if (m_DataBuffer != nullptr)
            m_DataBuffer->Release();
        m_DataBuffer = m_Manager->Acquire(storage, m_DataUsage);
    }
    // In flight or not, the same buffer: new storage orphans the old, which the driver keeps until
    // the draws reading it are done.
    if (written >= storage)
        m_DataBuffer->Allocate(storage, m_Shadow.data());
    else
    {
        m_DataBuffer->Allocate(storage, nullptr);
        if (written > 0)
            m_DataBuffer->Upload(0, written, m_Shadow.data());
    }
    // Allocate does not stamp the update frame, so the path without an Upload needs this.
    m_DataBuffer->MarkUpdated();
}

// The header declares these two extern, so their member code comes from here; another usage mapper
// needs its own pair of lines.
template class DrawBufferGLES<IndexBufferUsageMapperGLES>;
template class DrawBufferGLES<VertexBufferUsageMapperGLES>;

/*
 * Implements a byte stream with separate write and read positions over one buffer, either borrowed
 * from the caller or owned and regrown by copying.
 */
#include "Runtime/Physics/MemoryStream.h"

#include <cstring>

#include "Runtime/Core/Memory/Memory.h"

MemoryStream::MemoryStream(const void* memory, uint32_t size)
    : m_OwnsBuffer(false), m_BytesWritten(size), m_BufferSize(size),
      m_Buffer(static_cast<uint8_t*>(const_cast<void*>(memory)))
{
}

MemoryStream::MemoryStream(uint32_t size) : m_OwnsBuffer(true), m_BytesWritten(0), m_BufferSize(0), m_Buffer(nullptr)
{
    if (size == 0)
        return;
    m_Buffer = static_cast<uint8_t*>(ZENTU_MALLOC_ALIGNED(kMemFile, size, 16));
    if (m_Buffer != nullptr)
        m_BufferSize = size;
}

MemoryStream::~MemoryStream()
{
    if (m_OwnsBuffer && m_Buffer != nullptr)
        ZENTU_FREE(kMemFile, m_Buffer);
}

PxU32 MemoryStream::write(const void* source, PxU32 count)
{
    if (!m_OwnsBuffer)
        return 0;
    // Summed in 64 bits so that a large count cannot wrap around and pass the size check.
    uint64_t end = uint64_t(m_BytesWritten) + count;
    if (end >= m_BufferSize)
    {
        // The new size always exceeds end. With a full 4096-byte buffer, 100 more bytes give 8192,
        // and 5000 more give 14096.
        uint64_t grown = uint64_t(m_BufferSize) + (count <= 4096 ? 4096u : 2ull * count);
        if (grown > UINT32_MAX)
            return 0;
        uint8_t* buffer = static_cast<uint8_t*>(ZENTU_MALLOC_ALIGNED(kMemFile, size_t(grown), 16));
        if (buffer == nullptr)
            return 0;
        if (m_Buffer != nullptr)
        {
            std::memcpy(buffer, m_Buffer, m_BytesWritten);
            ZENTU_FREE(kMemFile, m_Buffer);
        }
        m_Buffer = buffer;
        m_BufferSize = uint32_t(grown);
    }
    if (count > 0)
        std::memcpy(m_Buffer + m_BytesWritten, source, count);
    m_BytesWritten = uint32_t(end);
    return count;
}

PxU32 MemoryStream::read(void* destination, PxU32 count)
{
    // Cannot wrap, because the read position only advances by what was left. At the end n is 0 and
    // nothing is copied.
    uint32_t left = m_BytesWritten - m_ReadPosition;
    uint32_t n = count < left ? count : left;
    if (n > 0)
        std::memcpy(destination, m_Buffer + m_ReadPosition, n);
    m_ReadPosition += n;
    return n;
}

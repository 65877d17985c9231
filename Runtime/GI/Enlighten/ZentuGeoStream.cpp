/*
 * Serves the kit's reads and writes through one buffer and falls back to direct file access for
 * requests that do not fit it. The position moves only once a whole request has been served, and a
 * failed transfer clears m_Ok, which nothing here sets again.
 */
#include "Runtime/GI/Enlighten/ZentuGeoStream.h"

#include <cstring>

#include "Runtime/Core/Files/FileAccessor.h"

size_t ZentuGeoStream::Read(void* destination, size_t elementSize, size_t count)
{
    uint64_t size;
    // A wrapped product would pass for a small request and transfer too few bytes.
    if (__builtin_mul_overflow(uint64_t(elementSize), uint64_t(count), &size))
    {
        m_Ok = false;
        return 0;
    }
    if (size == 0)
        return 0;
    if (!InBuffer(size))
    {
        // The mask rounds down to a multiple of 4096. At position 5000, 8 bytes load the block at
        // 4096; at 8190, 4 bytes would cross into the next block, so they are read directly.
        const uint64_t blockStart = m_Position & ~(kBufferSize - 1);
        if (size <= kBufferSize && m_Position - blockStart <= kBufferSize - size)
        {
            uint64_t moved = 0;
            if (!m_File->ReadAt(blockStart, kBufferSize, m_Buffer, &moved))
            {
                m_BufferLength = 0;
                m_Ok = false;
                return 0;
            }
            m_BufferStart = blockStart;
            // May be short near the end of the file; the InBuffer test below then fails and the
            // direct read decides.
            m_BufferLength = moved;
        }
    }
    if (InBuffer(size))
    {
        std::memcpy(destination, m_Buffer + (m_Position - m_BufferStart), size);
        m_Position += size;
        return count;
    }
    uint64_t moved = 0;
    if (m_File->ReadAt(m_Position, size, destination, &moved) && moved == size)
    {
        m_Position += size;
        return count;
    }
    m_Ok = false;
    // Counts whole elements only; the position stays where it was.
    return size_t(moved / elementSize);
}

bool ZentuGeoStream::Flush()
{
    if (m_BufferLength == 0)
        return true;
    uint64_t written = 0;
    const bool flushed = m_File->WriteAt(m_BufferStart, m_BufferLength, m_Buffer, &written) && written == m_BufferLength;
    if (flushed)
        m_BufferLength = 0;
    return flushed;
}

size_t ZentuGeoStream::Write(const void* source, size_t elementSize, size_t count)
{
    uint64_t size;
    if (__builtin_mul_overflow(uint64_t(elementSize), uint64_t(count), &size))
    {
        m_Ok = false;
        return 0;
    }
    // A write joins the buffer if it leaves no gap after the held bytes and ends within 4096 bytes
    // of the start. With 100 bytes held, offset 100 joins and 101 does not.
    const auto fits = [&] {
        return m_BufferStart <= m_Position && m_Position + size <= m_BufferStart + kBufferSize &&
               m_Position <= m_BufferStart + m_BufferLength;
    };
    if (!fits())
    {
        if (!Flush())
        {
            m_Ok = false;
            return 0;
        }
        m_BufferStart = m_Position;
    }
    if (fits())
    {
        std::memcpy(m_Buffer + (m_Position - m_BufferStart), source, size);
        // Overwriting held bytes must not shorten the buffer: with 100 held, 8 bytes at 96 make it
        // 104.
        if (m_Position + size - m_BufferStart > m_BufferLength)
            m_BufferLength = m_Position + size - m_BufferStart;
        m_Position += size;
        return count;
    }
    uint64_t written = 0;
    if (m_File->WriteAt(m_Position, size, source, &written) && written == size)
    {
        m_Position += size;
        return count;
    }
    m_Ok = false;
    return 0;
}

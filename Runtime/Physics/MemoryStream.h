#pragma once
// MemoryStream: the byte buffer the physics kit cooks into (its output stream) and reads cooked
// meshes from (its input stream). Over caller memory it only reads and owns nothing; made with a
// size it owns a buffer (label "File", 16-byte aligned) that grows as the kit writes.
//
// One thread at a time; cooking runs on the thread that asked for it.
#include <cstdint>

#include "Platform/Physics/PxStreams.h"

class MemoryStream : public PxOutputStream, public PxInputStream
{
public:
    // Reads the caller's size bytes, which must outlive the stream.
    MemoryStream(const void* memory, uint32_t size);
    // An empty stream with room for size bytes.
    explicit MemoryStream(uint32_t size);
    ~MemoryStream() override;
    MemoryStream(const MemoryStream&) = delete;
    MemoryStream& operator=(const MemoryStream&) = delete;

    // Appends count bytes. A write that reaches the end of the buffer first grows it by 4096 bytes,
    // or by twice the count for a larger write. Writing to caller memory, or past 4 GiB, or with the
    // allocator out of memory takes nothing and answers 0.
    PxU32 write(const void* source, PxU32 count) override;
    // Copies up to count of the bytes not read yet; answers how many.
    PxU32 read(void* destination, PxU32 count) override;

    const uint8_t* GetBuffer() const { return m_Buffer; }
    uint32_t GetBytesWritten() const { return m_BytesWritten; }
    uint32_t GetBufferSize() const { return m_BufferSize; }
    uint32_t GetReadPosition() const { return m_ReadPosition; }

private:
    bool m_OwnsBuffer;
    uint32_t m_ReadPosition = 0;
    uint32_t m_BytesWritten;
    uint32_t m_BufferSize;
    uint8_t* m_Buffer;
};

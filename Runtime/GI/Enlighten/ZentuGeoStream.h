#pragma once
// The GI kit's stream over an open engine file: small reads are served from one 4096-byte buffer that
// holds an aligned block of the file (one file read per block); reads that do not fit a block go to
// the file directly. The stream borrows the accessor; whoever opened it closes it afterwards. Once a
// transfer fails, IsOk stays false. One thread at a time.
#include <cstdint>

#include "Platform/GlobalIllumination/GeoBase.h"

class FileAccessor;

class ZentuGeoStream : public Geo::IGeoStream
{
public:
    static constexpr uint64_t kBufferSize = 4096;

    explicit ZentuGeoStream(FileAccessor* file) : m_File(file) {}
    // Writes nothing out: no engine path writes through the stream.
    ~ZentuGeoStream() override = default;

    size_t Write(const void* source, size_t elementSize, size_t count) override;
    size_t Read(void* destination, size_t elementSize, size_t count) override;
    uint64_t GetPosition() const override { return m_Position; }
    // Not checked against the file's size: the next read past the end fails instead.
    bool SetPosition(uint64_t offset) override
    {
        m_Position = offset;
        return true;
    }
    bool IsEof() const override { return m_SecondFlag; }
    bool IsOk() const override { return m_Ok; }

private:
    // Written so that no sum can wrap, whatever position the reader set.
    bool InBuffer(uint64_t size) const
    {
        return size <= m_BufferLength && m_Position >= m_BufferStart &&
               m_Position - m_BufferStart <= m_BufferLength - size;
    }
    bool Flush();

    FileAccessor* m_File;
    bool m_Ok = true;
    bool m_SecondFlag = false;
    uint64_t m_Position = 0;
    uint64_t m_BufferStart = 0;
    uint64_t m_BufferLength = 0;
    uint8_t m_Buffer[kBufferSize];
};

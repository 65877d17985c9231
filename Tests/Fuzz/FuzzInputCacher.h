#pragma once
// The fuzz input as the one cache block a reader of stored objects reads from (the targets that drive
// the transfer kinds directly over the input's bytes).
#include <cstdint>
#include <cstring>

#include "Runtime/Serialization/CacheReaderBase.h"

class FuzzInputCacher : public CacheReaderBase
{
public:
    FuzzInputCacher(const uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}
    bool DirectRead(void* buffer, uint64_t position, uint64_t size) override
    {
        if (position + size > m_Size)
            return false;
        std::memcpy(buffer, m_Data + position, size);
        return true;
    }
    bool LockCacheBlock(int32_t index, uint8_t** begin, uint8_t** end) override
    {
        uint8_t* start = const_cast<uint8_t*>(m_Data);
        *begin = start;
        *end = index == 0 ? start + m_Size : start;
        return true;
    }
    void UnlockCacheBlock(int32_t) override {}
    uint64_t GetCacheSize() const override { return m_Size > 0 ? m_Size : 1; }
    const char* GetPathName() const override { return "fuzz input"; }
    uint64_t GetFileLength() const override { return m_Size; }

private:
    const uint8_t* m_Data;
    size_t m_Size;
};

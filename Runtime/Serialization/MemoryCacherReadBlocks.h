#pragma once
// A CacheReaderBase over blocks that already lie in memory (the blocks of a BlockMemoryCacheWriter).
// Owns nothing; the blocks must outlive it. Locking costs nothing. One thread.
#include "Runtime/Serialization/CacheReaderBase.h"

class MemoryCacherReadBlocks : public CacheReaderBase
{
public:
    MemoryCacherReadBlocks(uint8_t** blocks, int32_t totalLength, uint64_t blockSize);

    bool DirectRead(void* buffer, uint64_t position, uint64_t size) override;
    bool LockCacheBlock(int32_t index, uint8_t** begin, uint8_t** end) override;
    void UnlockCacheBlock(int32_t) override {}
    uint64_t GetCacheSize() const override { return m_BlockSize; }
    const char* GetPathName() const override { return "none"; }
    uint64_t GetFileLength() const override { return uint64_t(m_TotalLength); }
    void* GetAddressOfMemory() override { return m_Blocks[0]; }

private:
    uint8_t** m_Blocks;
    int32_t m_TotalLength;
    uint64_t m_BlockSize;
};

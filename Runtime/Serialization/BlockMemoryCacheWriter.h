#pragma once
// A CacheWriterBase that collects written bytes in 256-byte memory blocks (16-byte aligned, under its
// memory label). Object cloning writes the source object into one and reads the copy back through a
// MemoryCacherReadBlocks over the same blocks. One thread; the blocks live as long as the writer.
#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/Serialization/CacheWriterBase.h"

class BlockMemoryCacheWriter : public CacheWriterBase
{
public:
    static constexpr uint64_t kBlockSize = 256;

    explicit BlockMemoryCacheWriter(MemoryLabel label);
    ~BlockMemoryCacheWriter() override;

    // Keeps size / 256 + 1 blocks and frees the rest.
    bool CompleteWriting(uint64_t size) override;
    // Grows the block list to at least index + 1 blocks.
    void LockCacheBlock(int32_t index, uint8_t** begin, uint8_t** end) override;
    void UnlockCacheBlock(int32_t index) override;
    uint64_t GetCacheSize() const override { return kBlockSize; }
    const char* GetPathName() const override { return "MemoryStream"; }
    uint64_t GetFileLength() const override { return m_CompletedSize; }

    // The block addresses, for a MemoryCacherReadBlocks over the written bytes.
    uint8_t** GetBlocks() { return m_Blocks.data(); }
    size_t GetBlockCount() const { return m_Blocks.size(); }
    int GetLockCount() const { return m_LockCount; }

private:
    MemoryLabel m_Label;
    uint64_t m_CompletedSize = 0;
    int m_LockCount = 0;
    dynamic_array<uint8_t*> m_Blocks;
};

#pragma once
// A CacheWriterBase over a region of an open file: the writer's blocks are kept in one buffer and each
// is written to the file when the cursor moves on to the next one, the last (partial) block when the
// writing completes. The asset file writer streams the objects of a file through it straight to disk,
// so a file of any size costs one block of memory. One thread.
#include <cstdint>

#include "Runtime/Serialization/CacheWriterBase.h"

class FileCacheWriter : public CacheWriterBase
{
public:
    // Writes to the file descriptor (owned by the caller) starting at baseOffset.
    FileCacheWriter(int fileDescriptor, uint64_t baseOffset, const char* path, uint64_t blockSize = 64 * 1024);
    ~FileCacheWriter() override;
    FileCacheWriter(const FileCacheWriter&) = delete;
    FileCacheWriter& operator=(const FileCacheWriter&) = delete;

    // Writes the rest; false when any write to the file failed on the way.
    bool CompleteWriting(uint64_t size) override;
    void LockCacheBlock(int32_t index, uint8_t** begin, uint8_t** end) override;
    void UnlockCacheBlock(int32_t) override {}
    uint64_t GetCacheSize() const override { return m_BlockSize; }
    const char* GetPathName() const override { return m_Path; }
    uint64_t GetFileLength() const override { return m_Written; }

private:
    bool Flush(uint64_t length);

    int m_FileDescriptor;
    uint64_t m_BaseOffset;
    const char* m_Path;
    uint64_t m_BlockSize;
    uint8_t* m_Buffer;
    int32_t m_Block = -1;
    uint64_t m_Written = 0;
    bool m_Failed = false;
};

#pragma once
// A source of serialized bytes cut into equal blocks, read through a CachedBlockReader. A block is made
// available with LockCacheBlock and stays valid until UnlockCacheBlock; long reads may bypass the blocks
// with DirectRead. Implementations: FileCacherRead (a file), MemoryCacherReadBlocks (blocks already in
// memory). A cacher is used by one reading thread at a time.
#include <cstddef>
#include <cstdint>

class CacheReaderBase
{
public:
    virtual ~CacheReaderBase() = default;

    // Copies size bytes at position into buffer; false when they could not all be read.
    virtual bool DirectRead(void* buffer, uint64_t position, uint64_t size) = 0;
    // Makes block index's bytes available as [begin, end). A block at or past the end of the data is
    // empty (begin == end). False when the bytes could not be read: the block must not be used.
    virtual bool LockCacheBlock(int32_t index, uint8_t** begin, uint8_t** end) = 0;
    virtual void UnlockCacheBlock(int32_t index) = 0;
    // Block size in bytes, a multiple of 4.
    virtual uint64_t GetCacheSize() const = 0;
    virtual const char* GetPathName() const = 0;
    virtual uint64_t GetFileLength() const = 0;
    // The whole data when it lies contiguously in memory; the default reports that it does not.
    virtual void* GetAddressOfMemory();
};

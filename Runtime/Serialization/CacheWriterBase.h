#pragma once
// A sink of serialized bytes cut into equal blocks, written through a CachedBlockWriter, which only
// moves forward one block at a time. BlockMemoryCacheWriter is the implementation the engine uses
// (object cloning writes the source object into memory blocks). Used by one thread.
#include <cstdint>

class CacheWriterBase
{
public:
    virtual ~CacheWriterBase() = default;

    // The writer is done; size is the number of bytes written. True on success.
    virtual bool CompleteWriting(uint64_t size) = 0;
    // Makes block index writable as [begin, end) until unlocked.
    virtual void LockCacheBlock(int32_t index, uint8_t** begin, uint8_t** end) = 0;
    virtual void UnlockCacheBlock(int32_t index) = 0;
    virtual uint64_t GetCacheSize() const = 0;
    virtual const char* GetPathName() const = 0;
    virtual uint64_t GetFileLength() const = 0;
    virtual void* GetAddressOfMemory();
};

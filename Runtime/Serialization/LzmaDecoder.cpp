/*
 * Wraps liblzma's raw LZMA decoder and supplies its memory. Allocate reads the properties and sets
 * up the stream, Decode then runs it piece by piece, and Release ends it. liblzma's allocations
 * come through LzmaAlloc and LzmaFree, which keep one block of kLzmaCachedBlockSize for reuse by
 * all decoders; a mutex guards taking it, and an atomic flag tells whether it is in use.
 */
#include "Runtime/Serialization/LzmaDecoder.h"

#include <atomic>

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Serialization/WebArchive.h"

namespace
{
Mutex g_CachedBlockMutex;
// Set under the mutex, but compared by LzmaFree without it, from any decoder's thread.
std::atomic<void*> g_CachedBlock{nullptr};
// Given back by a single store, without the mutex: only the holder clears it.
bool g_CachedBlockInUse = false;
// Counts how often the cached block was really allocated, not how often it was handed out. Guarded
// by the mutex.
int g_CachedBlockAllocations = 0;

void* AllocateForLzma(void*, size_t count, size_t size)
{
    // liblzma asks with count 1; anything else would be a product that might overflow.
    if (count != 1)
        return nullptr;
    return LzmaAlloc(size);
}

void FreeForLzma(void*, void* block)
{
    LzmaFree(block);
}

const lzma_allocator kLzmaAllocator = {AllocateForLzma, FreeForLzma, nullptr};

int ErrorCodeOf(lzma_ret result)
{
    switch (result)
    {
        case LZMA_OK:
        case LZMA_STREAM_END:
            return kLzmaErrorNone;
        case LZMA_DATA_ERROR:
            return kLzmaErrorData;
        case LZMA_MEM_ERROR:
        case LZMA_MEMLIMIT_ERROR:
            return kLzmaErrorMemory;
        case LZMA_OPTIONS_ERROR:
            return kLzmaErrorUnsupported;
        case LZMA_PROG_ERROR:
            return kLzmaErrorParameter;
        default:
            return kLzmaErrorFail;
    }
}
} // namespace

void* LzmaAlloc(size_t size)
{
    if (size == kLzmaCachedBlockSize)
    {
        ScopedMutexLock lock(g_CachedBlockMutex);
        // Test and claim happen under one lock, so two decoders cannot both get the block. While
        // it is in use, a second request of the same size falls through to an ordinary allocation.
        if (!__atomic_load_n(&g_CachedBlockInUse, __ATOMIC_ACQUIRE))
        {
            void* block = g_CachedBlock.load(std::memory_order_relaxed);
            if (block == nullptr)
            {
                block = AllocateWithLabel(kLzmaCachedBlockSize, 16, kMemFile, kAllocateMayFail, __FILE__, __LINE__);
                if (block == nullptr)
                    return nullptr;
                g_CachedBlock.store(block, std::memory_order_release);
                ++g_CachedBlockAllocations;
            }
            __atomic_store_n(&g_CachedBlockInUse, true, __ATOMIC_RELEASE);
            return block;
        }
    }
    // May fail: a refused dictionary is a decoder error, not a reason to stop the player.
    return AllocateWithLabel(size, 16, kMemFile, kAllocateMayFail, __FILE__, __LINE__);
}

void LzmaFree(void* block)
{
    if (block == nullptr)
        return;
    // Comparing without the mutex works because a block still held by the caller is marked in use,
    // and FreeLzmaCachedBlock leaves such a block alone.
    if (block == g_CachedBlock.load(std::memory_order_acquire))
    {
        __atomic_store_n(&g_CachedBlockInUse, false, __ATOMIC_RELEASE);
        return;
    }
    FreeWithLabel(block, kMemFile);
}

void FreeLzmaCachedBlock()
{
    ScopedMutexLock lock(g_CachedBlockMutex);
    void* block = g_CachedBlock.load(std::memory_order_relaxed);
    // The flag cannot become set between this test and the free, since LzmaAlloc sets it only
    // under the same mutex.
    if (block && !IsLzmaCachedBlockInUse())
    {
        g_CachedBlock.store(nullptr, std::memory_order_release);
        FreeWithLabel(block, kMemFile);
    }
}

bool IsLzmaCachedBlockInUse()
{
    return __atomic_load_n(&g_CachedBlockInUse, __ATOMIC_ACQUIRE);
}

int GetLzmaCachedBlockAllocationCount()
{
    ScopedMutexLock lock(g_CachedBlockMutex);
    return g_CachedBlockAllocations;
}

int LzmaDecoder::Allocate(const uint8_t* properties, uint64_t uncompressedSize)
{
    Release();
    // Bytes 1 to 4 hold the dictionary size, lowest byte first: 00 00 80 00 gives 0x00800000, or 8
    // MiB. It is checked before liblzma sees it, so an oversized request fails without allocating
    // a dictionary.
    uint32_t dictionarySize = uint32_t(properties[1]) | (uint32_t(properties[2]) << 8) |
                              (uint32_t(properties[3]) << 16) | (uint32_t(properties[4]) << 24);
    if (dictionarySize > GetWebArchiveLimits().maxDictionarySize)
        return kLzmaErrorMemory;

    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
    lzma_ret result = lzma_properties_decode(&filters[0], &kLzmaAllocator, properties, kLzmaPropertiesSize);
    if (result != LZMA_OK)
        return ErrorCodeOf(result);
    lzma_options_lzma* options = static_cast<lzma_options_lzma*>(filters[0].options);
    // The size is known, so the stream may or may not close with an end marker.
    options->ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
    lzma_set_ext_size(*options, uncompressedSize);

    m_Stream = LZMA_STREAM_INIT;
    m_Stream.allocator = &kLzmaAllocator;
    result = lzma_raw_decoder(&m_Stream, filters);
    // lzma_properties_decode allocated the options through kLzmaAllocator, so they go back through
    // LzmaFree. They are needed only for the set-up and are freed whether or not it succeeded.
    LzmaFree(options);
    if (result != LZMA_OK)
    {
        lzma_end(&m_Stream);
        return ErrorCodeOf(result);
    }
    m_Ready = true;
    return kLzmaErrorNone;
}

// Needs a successful Allocate first. The stream keeps its state between calls, so input and output
// may be cut anywhere; the caller must advance by consumed and produced. If 96 of 4096 input bytes
// remain, consumed is 4000.
LzmaDecoder::Result LzmaDecoder::Decode(const uint8_t* input, size_t inputSize, uint8_t* output, size_t outputSize,
                                        size_t& consumed, size_t& produced)
{
    m_Stream.next_in = input;
    m_Stream.avail_in = inputSize;
    m_Stream.next_out = output;
    m_Stream.avail_out = outputSize;
    lzma_ret result = lzma_code(&m_Stream, LZMA_RUN);
    consumed = inputSize - m_Stream.avail_in;
    produced = outputSize - m_Stream.avail_out;
    if (result == LZMA_STREAM_END)
        return kDecodeEnd;
    // No progress is not an error here: the caller only asks again with more input or room.
    if (result == LZMA_OK || result == LZMA_BUF_ERROR)
        return kDecodeProgress;
    return kDecodeError;
}

void LzmaDecoder::Release()
{
    if (!m_Ready)
        return;
    lzma_end(&m_Stream);
    // Clears the pointers left from the last Decode and the allocator. With m_Ready false a
    // repeated Release does nothing, and Allocate can start afresh on the same object.
    m_Stream = LZMA_STREAM_INIT;
    m_Ready = false;
}

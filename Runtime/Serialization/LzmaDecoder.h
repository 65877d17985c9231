#pragma once
// The raw LZMA decoder of compressed web archives, over liblzma, and the allocation callbacks every
// decoder allocation goes through. The archive carries the stand-alone LZMA stream header; the
// caller reads it (WebArchive.h) and hands over the five property bytes and the uncompressed size.
//
// One decoder belongs to one file stream and runs on its decompression thread. The allocation
// callbacks are shared by all decoders: a dictionary of exactly 8 MiB, the size archives are
// normally made with, takes the one cached block that is allocated on first need and kept for the
// life of the process, so back-to-back downloads do not allocate 8 MiB each; a second decoder that
// wants it while it is taken gets a plain allocation.
#include <cstddef>
#include <cstdint>

#include <lzma.h>

// Error codes the header message prints (the numbering archive tools report).
enum LzmaErrorCode
{
    kLzmaErrorNone = 0,
    kLzmaErrorData = 1,
    kLzmaErrorMemory = 2,
    kLzmaErrorUnsupported = 4,
    kLzmaErrorParameter = 5,
    kLzmaErrorFail = 11
};

inline constexpr size_t kLzmaCachedBlockSize = 8388608;

void* LzmaAlloc(size_t size);
void LzmaFree(void* block);
// Engine shutdown: frees the cached block (it must not be in use).
void FreeLzmaCachedBlock();
bool IsLzmaCachedBlockInUse();
// How often the cached block has been allocated in this process: 1 after any number of
// non-overlapping 8 MiB decoders.
int GetLzmaCachedBlockAllocationCount();

class LzmaDecoder
{
public:
    LzmaDecoder() = default;
    ~LzmaDecoder() { Release(); }
    LzmaDecoder(const LzmaDecoder&) = delete;
    LzmaDecoder& operator=(const LzmaDecoder&) = delete;

    // Allocates the probability tables and the dictionary from the five property bytes and gets
    // ready to produce exactly uncompressedSize bytes (an end marker after them is accepted).
    // kLzmaErrorNone, or the code of the failure: a dictionary above the web archive limit is
    // refused as a memory failure before anything is allocated.
    int Allocate(const uint8_t* properties, uint64_t uncompressedSize);
    bool IsReady() const { return m_Ready; }

    enum Result
    {
        kDecodeProgress, // input used or output produced; call again with more of either
        kDecodeEnd,      // the stream is complete; later input is ignored
        kDecodeError
    };
    // Decodes from input into output; consumed and produced report the bytes used of each.
    Result Decode(const uint8_t* input, size_t inputSize, uint8_t* output, size_t outputSize, size_t& consumed,
                  size_t& produced);
    // Frees every decoder allocation (the cached block becomes free again).
    void Release();

private:
    lzma_stream m_Stream = LZMA_STREAM_INIT;
    bool m_Ready = false;
};

#pragma once
// File streams of compressed ("ZentuWeb") archives: the payload bytes pass through the LZMA
// decoder into a 256 KiB output buffer and from there straight into the extracted files. The first
// block must hold the 13-byte LZMA stream header. See FileStream.h for the threads and the life of
// a stream; the decoder and the output buffer exist from the first block until Finish or Abort.
#include <atomic>

#include "Runtime/Serialization/FileStream.h"
#include "Runtime/Serialization/LzmaDecoder.h"

class CompressedFileStream : public FileStream
{
public:
    ~CompressedFileStream() override;

    void Write(const uint8_t* bytes, size_t count) override;
    void Finish() override;
    void Abort() override;
    uint64_t GetTotalSize() const override { return m_TotalSize.load(std::memory_order_relaxed); }
    uint64_t GetProcessedSize() const override { return m_ProcessedSize.load(std::memory_order_relaxed); }

    static constexpr size_t kOutputBufferSize = 256 * 1024;

protected:
    CompressedFileStream() = default;
    // count freshly decompressed bytes lie at the start of the output buffer.
    virtual void OnDecompressedData(size_t count) = 0;
    uint8_t* GetOutputBuffer() { return m_OutputBuffer; }

private:
    bool ReadStreamHeader(const uint8_t*& bytes, size_t& count);
    void ReleaseDecoder();

    LzmaDecoder m_Decoder;
    std::atomic<uint64_t> m_TotalSize{0};
    std::atomic<uint64_t> m_ProcessedSize{0};
    uint8_t* m_OutputBuffer = nullptr; // kMemFile
    bool m_DecoderFinished = false;
};

// Extracts into a fresh memory folder ("mem:/..."); the files go when the stream goes.
class CompressedFileStreamMemory : public CompressedFileStream
{
public:
    CompressedFileStreamMemory() = default;
    int GetKind() const override { return kFileStreamCompressedMemory; }

protected:
    void OnDecompressedData(size_t count) override;
    bool CreateCacheFolder() override { return CreateMemoryCacheFolder(); }
};

// Extracts into a temporary folder of the download cache and moves it into place when finished.
class CompressedFileStreamDiskCache : public CompressedFileStreamMemory
{
public:
    // cacheName: the download's address; with the hash it names the cache folder.
    CompressedFileStreamDiskCache(const char* cacheName, const Hash128& hash) : m_CacheName(cacheName), m_Hash(hash) {}
    int GetKind() const override { return kFileStreamCompressedDiskCache; }

protected:
    bool CreateCacheFolder() override { return CreateDiskCacheFolder(m_CacheName, m_Hash, GetTotalSize()); }
    bool FinalizeFiles() override { return FinalizeDiskCacheFiles(m_CacheName, m_Hash); }

private:
    EngineString m_CacheName;
    Hash128 m_Hash;
};

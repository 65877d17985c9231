#pragma once
// File streams of stored ("ZentuRaw") archives: the payload bytes are the files' bytes and go
// from the caller's block straight into the files, in pieces of at most 256 KiB; the memory target
// creates each memory file at its final size before writing it. See FileStream.h for the threads and the life of a stream.
#include <atomic>

#include "Runtime/Serialization/FileStream.h"

class UncompressedFileStream : public FileStream
{
public:
    UncompressedFileStream() = default;

    // The payload length the archive header announced. Format versions 0 and 1 announce none:
    // then the stream takes what arrives, and an entry the payload never reached fails Finish.
    void SetExpectedSize(uint64_t size);
    void SetExpectedSizeUnknown();

    void Write(const uint8_t* bytes, size_t count) override;
    void Finish() override { FinishFiles(); }
    void Abort() override { m_Aborted = true; }
    int GetKind() const override { return kFileStreamUncompressedMemory; }
    // Without an announced size, the total is what has arrived so far.
    uint64_t GetTotalSize() const override { return m_SizeKnown ? m_ExpectedSize : GetProcessedSize(); }
    uint64_t GetProcessedSize() const override { return m_ProcessedSize.load(std::memory_order_relaxed); }
    uint64_t GetExpectedPayloadSize() const override { return m_SizeKnown ? m_ExpectedSize : 0x100000000ull; }

    static constexpr size_t kPieceSize = 256 * 1024;

protected:
    bool CreateCacheFolder() override { return CreateMemoryCacheFolder(); }
    bool ReserveFile(const char* path, uint64_t size) override;
    // count bytes (at most 256 KiB) of payload.
    void OnData(const uint8_t* bytes, size_t count);

private:
    uint64_t m_ExpectedSize = 0;
    bool m_SizeKnown = true;
    std::atomic<uint64_t> m_ProcessedSize{0};
    uint64_t m_ReservedBytes = 0;
};

// Extracts into a temporary folder of the download cache and moves it into place when finished.
class UncompressedFileStreamDiskCache : public UncompressedFileStream
{
public:
    UncompressedFileStreamDiskCache(const char* cacheName, const Hash128& hash) : m_CacheName(cacheName), m_Hash(hash) {}
    int GetKind() const override { return kFileStreamUncompressedDiskCache; }

protected:
    bool CreateCacheFolder() override { return CreateDiskCacheFolder(m_CacheName, m_Hash, GetTotalSize()); }
    bool FinalizeFiles() override { return FinalizeDiskCacheFiles(m_CacheName, m_Hash); }
    bool ReserveFile(const char*, uint64_t) override { return true; }

private:
    EngineString m_CacheName;
    Hash128 m_Hash;
};

#pragma once
// A CacheReaderBase over a file: two block buffers, each filled by a read request, with read-ahead of
// the block after the one asked for, so that a reader walking forward finds its next block ready. Long
// reads go straight into the caller's memory (DirectRead). Serialized files use 7168-byte blocks.
//
// The requests are served synchronously on the calling thread for now; the cacher's interface and
// slot logic stay those of the asynchronous read service that will fill the buffers in the background.
// A block whose read fails or comes back short is reported to the reader, never handed out as data.
// One reading thread per cacher. Buffers and the path live under the memory label File.
#include "Runtime/Serialization/CacheReaderBase.h"

class FileCacherRead : public CacheReaderBase
{
public:
    // Opens the file; a file that cannot be opened reads as empty (length 0).
    FileCacherRead(const char* path, uint64_t blockSize);
    ~FileCacherRead() override;
    FileCacherRead(const FileCacherRead&) = delete;
    FileCacherRead& operator=(const FileCacherRead&) = delete;

    bool DirectRead(void* buffer, uint64_t position, uint64_t size) override;
    bool LockCacheBlock(int32_t index, uint8_t** begin, uint8_t** end) override;
    void UnlockCacheBlock(int32_t index) override;
    uint64_t GetCacheSize() const override { return m_BlockSize; }
    const char* GetPathName() const override { return m_Path; }
    uint64_t GetFileLength() const override { return m_FileSize; }
    // False when the path could not be opened or is not a regular file (a FIFO, a device, a folder).
    bool IsOpen() const { return m_FileDescriptor >= 0; }

    // Blocks read from the file so far (block reads and direct reads), for tests and statistics.
    uint64_t GetReadCount() const { return m_ReadCount; }

    // One read of a byte range of the file into a buffer: pending while the read runs, finished
    // afterwards with whether all bytes arrived.
    struct ReadRequest
    {
        void* buffer = nullptr;
        uint64_t size = 0;
        uint64_t offset = 0;
        bool pending = false;
        bool succeeded = false;
    };

private:
    struct Slot
    {
        uint8_t* buffer = nullptr;
        int32_t block = -1;
        bool locked = false;
        ReadRequest request;
    };

    void StartBlockRead(Slot& slot, int32_t block);
    void QueueRead(ReadRequest& request);
    void WaitForRead(ReadRequest& request);

    uint64_t m_BlockSize;
    uint64_t m_FileSize = 0;
    char* m_Path = nullptr;
    int m_FileDescriptor = -1;
    Slot m_Slots[2];
    ReadRequest m_DirectRequest;
    uint64_t m_ReadCount = 0;
};

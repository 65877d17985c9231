#pragma once
// A file stream receives the payload of one web archive block by block, reads the directory at its
// start, writes every contained file into a cache folder, keeps a CRC-32 of the file bytes and,
// once the payload is complete, verifies it and finalises the folder. The folder lies in the memory
// file system ("mem:/", the files live as long as the stream) or is a temporary folder of the
// download cache that moves into place when everything went well.
//
// Four concrete streams (CompressedFileStream.h, UncompressedFileStream.h): compressed or stored
// payload, memory or disk-cache target. A WebStream creates one once the archive header is known
// and calls Write, Finish and Abort from its decompression thread (or from the receiving thread for
// a stored archive that arrives whole); the main thread reads GetKind and GetProcessedSize at any
// time. Failures set the error text and leave the stream in place; the owner checks the text after
// each call. At most one extracted file is open at a time; bytes go from the caller's block
// straight into it.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/Core/Files/File.h"
#include "Runtime/Core/Memory/EngineString.h"
#include "Runtime/Core/Memory/STLAllocator.h"
#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Utilities/Hash128.h"

struct ArchiveFileEntry
{
    EngineString name; // normalised, relative to the cache folder
    EngineString path; // empty until the file has been written completely
    uint64_t endOffset = 0;
    uint64_t startOffset = 0; // both counted from the start of the uncompressed payload
};
typedef std::vector<ArchiveFileEntry, stl_allocator<ArchiveFileEntry, kMemFile>> ArchiveFileList;

enum FileStreamKind
{
    kFileStreamCompressedMemory = 0,
    kFileStreamCompressedDiskCache = 1,
    kFileStreamUncompressedMemory = 2,
    kFileStreamUncompressedDiskCache = 3
};

// Holds "__lock" in a folder being written, open and (on disk) under an exclusive advisory lock,
// so that cache clean-up in this or another process leaves the folder alone.
class FolderLockFile
{
public:
    FolderLockFile() = default;
    ~FolderLockFile() { Release(); }
    FolderLockFile(const FolderLockFile&) = delete;
    FolderLockFile& operator=(const FolderLockFile&) = delete;

    bool Acquire(const char* path);
    void Release();

private:
    File m_File;          // memory folders: a memory file open for writing counts as locked
    int m_Descriptor = -1; // disk folders
};

class FileStream
{
public:
    virtual ~FileStream();
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;

    // The next block of payload bytes as received (still compressed for compressed streams).
    virtual void Write(const uint8_t* bytes, size_t count) = 0;
    // Every payload byte has been written: check the directory, the files and the CRC, finalise.
    virtual void Finish() = 0;
    // Stop for good: later Write and Finish calls do nothing.
    virtual void Abort() = 0;
    virtual int GetKind() const = 0;
    // Size of the uncompressed payload, and how much of it has been processed (any thread).
    virtual uint64_t GetTotalSize() const = 0;
    virtual uint64_t GetProcessedSize() const = 0;
    // Appends to the file list; ReadArchiveDirectory calls it with the list lock held.
    virtual void AddFile(const char* name, uint64_t startOffset, uint64_t endOffset);
    // The bound the directory's entries must keep to: the total size where it is known.
    virtual uint64_t GetExpectedPayloadSize() const { return GetTotalSize(); }

    // 0 means no check.
    void SetExpectedCrc(uint32_t crc) { m_ExpectedCrc = crc; }

    bool HasError() const { return !m_Error.empty(); }
    const EngineString& GetError() const { return m_Error; }
    void SetError(const char* message) { m_Error = message; }
    void ClearError() { m_Error.clear(); }

    // The file list and every entry's path are guarded by this lock.
    Mutex& GetFileListMutex() { return m_FilesMutex; }
    void ClearFiles();
    ArchiveFileList GetFiles(); // a copy taken under the lock
    const EngineString& GetCacheFolder() const { return m_CacheFolder; }

protected:
    FileStream();

    // The extraction shared by every stream: n uncompressed payload bytes that start at payload
    // position. The directory phase collects bytes until the directory reads, then the same block
    // goes on into the files.
    void ProcessPayloadBlock(const uint8_t* block, size_t n, uint64_t position);
    // Finish's checks and FinalizeFiles; true when the folder was finalised.
    bool FinishFiles();

    virtual bool CreateCacheFolder() = 0;
    virtual bool FinalizeFiles() { return true; }
    // Stored streams create a memory file at its final size before writing it.
    virtual bool ReserveFile(const char*, uint64_t) { return true; }

    // The folder choices of the two targets, shared by the compressed and stored streams.
    bool CreateMemoryCacheFolder();
    bool CreateDiskCacheFolder(const EngineString& cacheName, const Hash128& hash, uint64_t payloadSize);
    bool FinalizeDiskCacheFiles(const EngineString& cacheName, const Hash128& hash);

    bool m_Aborted = false;

private:
    bool ReadDirectoryFromBlock(const uint8_t* block, size_t n);
    bool StartFilePhase();
    void WriteFiles(const uint8_t* block, size_t n, uint64_t position);
    void CloseOpenFile();

    ArchiveFileList m_Files ZENTU_GUARDED_BY(m_FilesMutex);
    Mutex m_FilesMutex;
    EngineString m_Error;
    uint32_t m_ExpectedCrc = 0;
    uint32_t m_RunningCrc = 0;

    EngineString m_CacheFolder;
    EngineString m_OpenFileName;
    File m_OpenFile;
    FolderLockFile m_LockFile;
    uint32_t m_BytesWritten = 0;
    dynamic_array<uint8_t> m_DirectoryBuffer{kMemFile};
    dynamic_array<size_t> m_WriteOrder{kMemFile}; // file list indices by start offset
    bool m_DirectoryRead = false;
};

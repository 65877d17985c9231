#pragma once
// The engine's sequential file object: owns a FileEntry and a FileAccessor while open, keeps a
// position of its own, can retry opening a file another process is still writing, and logs a failed
// close ("Closing file <path>"). Usually a member of the object that reads or writes; one thread at a
// time. Reads and writes on a closed File return 0 or false.
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Files/FileSystemTypes.h"

class FileEntry;
class FileAccessor;

class File
{
public:
    // Open flags: kRetryOpen tries up to 5 times, 0.2 seconds apart (sleeping the calling thread).
    enum
    {
        kRetryOpen = 2
    };

    File() = default;
    ~File() { Close(); }
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Opens the path as given (not made absolute first); an open file is closed first.
    bool Open(const char* path, FileOpenMode mode, uint32_t flags = 0);
    // False, after logging, when the handler's close failed.
    bool Close();
    bool IsOpen() const { return m_Entry != nullptr && m_Accessor != nullptr; }

    // Bytes read (0 when nothing could be); the position becomes position + that.
    size_t ReadAt(uint64_t position, void* buffer, size_t size);
    size_t Read(void* buffer, size_t size);
    // True when every byte was written; the position advances by what was.
    bool Write(const void* buffer, size_t size);
    bool WriteAt(uint64_t position, const void* buffer, size_t size);

    uint64_t GetPosition() const { return m_Position; }

private:
    void Release();

    FileEntry* m_Entry = nullptr;       // kMemResource
    FileAccessor* m_Accessor = nullptr; // kMemResource
    uint64_t m_Position = 0;
};

#pragma once
// An open file: a copy of the entry it was opened on and whether it was opened. Every read, write
// and seek goes to the entry's accessor handler. The destructor closes what is still open. Belongs
// to one thread at a time; File (File.h) wraps it with a position and retries.
#include <cstdint>

#include "Runtime/Core/Files/FileEntry.h"

class FileAccessor
{
public:
    FileAccessor() = default;
    virtual ~FileAccessor();
    FileAccessor(const FileAccessor&) = delete;
    FileAccessor& operator=(const FileAccessor&) = delete;

    // Opens a copy of the entry, closing what the accessor had open. The accessor counts as opened
    // even when the handler fails, so Close and the destructor still reach the handler.
    bool Open(const FileEntry& entry, FileOpenMode mode);
    // The same, but the path is bound afresh to the handler that serves it now.
    bool OpenPath(const FileEntry& pathEntry, FileOpenMode mode);

    bool ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* outCount);
    bool Read(uint64_t size, void* buffer, uint64_t* outCount);
    bool WriteAt(uint64_t position, uint64_t size, const void* buffer, uint64_t* outCount);
    bool Write(uint64_t size, const void* buffer, uint64_t* outCount);
    bool Seek(int64_t offset, FileOrigin origin);
    uint64_t GetSize();
    // True when never opened; otherwise the handler's close. The accessor stays marked opened.
    bool Close();

    FileEntry& GetEntry() { return m_Entry; }

private:
    FileEntry m_Entry;
    bool m_Opened = false;
};

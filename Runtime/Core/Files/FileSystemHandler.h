#pragma once
// The interface every file-system handler implements. FileAccessorHandler holds the operations on
// open files, FileSystemHandler adds the operations on paths. The registry (FileSystem.h) binds each
// path to the handler that serves it in a FileEntry; callers rarely call a handler directly and go
// through FileEntry, FileAccessor or the functions of FileUtilities.h instead.
//
// Handlers: the local handler (LocalFileSystemHandler.h, every path nobody else claims), the memory
// file system ("mem:/"), the archive redirects ("archive:/") and the platform's asset catalog ("res:").
// Operations report failure with their result and leave a FileSystemError in the entry; a handler
// with shared state locks it itself, so entries bound to one handler may be used on separate threads.
#include <cstdint>

#include "Runtime/Core/Files/FileSystemTypes.h"
#include "Runtime/Core/Memory/EngineString.h"

class FileEntry;

class FileAccessorHandler
{
public:
    virtual ~FileAccessorHandler() = default;

    // Opens the entry's file, stores the handler's open object in the entry's handle and binds the
    // entry to this handler. A mode outside 0..3 fails.
    virtual bool Open(FileEntry& entry, FileOpenMode mode) = 0;
    virtual bool ReadAt(FileEntry& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* outCount) = 0;
    virtual bool Read(FileEntry& entry, uint64_t size, void* buffer, uint64_t* outCount) = 0;
    virtual bool WriteAt(FileEntry& entry, uint64_t position, uint64_t size, const void* buffer,
                         uint64_t* outCount) = 0;
    virtual bool Write(FileEntry& entry, uint64_t size, const void* buffer, uint64_t* outCount) = 0;
    virtual bool Close(FileEntry& entry) = 0;
    virtual bool Seek(FileEntry& entry, int64_t offset, FileOrigin origin) = 0;
    virtual uint64_t GetPosition(FileEntry& entry) = 0;
    virtual bool SetLength(FileEntry& entry, uint64_t length) = 0;
    // The file's length, whether it is open or not.
    virtual uint64_t GetSize(FileEntry& entry) = 0;
};

class FileSystemHandler : public FileAccessorHandler
{
public:
    // Registry lookup: true when this handler serves the path.
    virtual bool CanHandle(const char* path) = 0;
    virtual EngineString ToAbsolutePath(const char* path) = 0;
    virtual bool IsAbsolutePath(const char* path) = 0;
    // Binds an entry: sets its handler and accessor handler.
    virtual void InitEntry(FileEntry& entry) = 0;
    // Called when a bound entry is destroyed.
    virtual void ReleaseEntry(FileEntry&) {}
    virtual const char* GetName() = 0;

    virtual bool GetParentDirectory(const char* path, EngineString& out);
    // A pointer into the path, or null when the handler does not split paths.
    virtual const char* GetFileName(const char* path);
    virtual bool IsDirectory(FileEntry& entry) = 0;
    virtual bool IsSymLink(FileEntry& entry);
    virtual DateTime GetLastModified(FileEntry& entry);
    // True while the file is in use (locked by another process, open for writing in memory).
    virtual bool IsLocked(FileEntry& entry);
    // Bits 0 and 3 of mask and value: excluded from device backups.
    virtual bool SetFlags(FileEntry& entry, uint32_t mask, uint32_t value);
    virtual bool CreateAsFile(FileEntry& entry);
    virtual bool CreateAsDir(FileEntry& entry) = 0;
    virtual bool Delete(FileEntry& entry, bool recursive) = 0;
    // Callers rely on this answering true whatever the deletion did.
    virtual bool DeleteRecursively(FileEntry& entry);
    // Binds out to what a symbolic link points to.
    virtual bool GetTarget(FileEntry& entry, FileEntry& out);
    // Copy and move within this handler; FileEntry::Copy and FileEntry::Move handle the rest.
    virtual bool Copy(FileEntry& from, FileEntry& to);
    virtual bool Move(FileEntry& from, FileEntry& to);
    // Appends the directory's items to list (depth first when recursive), filtered by
    // FileEnumerateFlags.
    virtual bool Enumerate(FileEntry& entry, FileEntryInfoList& list, bool recursive, uint32_t flags) = 0;
    virtual bool Exists(FileEntry& entry) = 0;
};

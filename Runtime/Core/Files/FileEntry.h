#pragma once
// A path bound to the handler that serves it. Every file operation of the engine starts from a
// FileEntry: bind it to a path (the registry picks the handler), then ask it or open a FileAccessor
// on it. The path lives in a fixed buffer, so binding, copying and destroying entries allocate
// nothing; an entry belongs to the thread that made it.
//
// A path longer than kFilePathCapacity - 1 characters keeps its first characters (so GetPath shows
// what was asked for) but the entry is bound to no real handler: every operation on it fails with
// kFileSystemErrorOther, so a cut path never reaches another file.
#include <cstdint>

#include "Runtime/Core/Files/FileSystemTypes.h"

class FileSystemHandler;
class FileAccessorHandler;

class FileEntry
{
public:
    FileEntry() { m_Path[0] = '\0'; }
    explicit FileEntry(const char* path) { Set(path); }
    // Copies the path and the binding; the copy has no open file and no error.
    FileEntry(const FileEntry& other);
    FileEntry& operator=(const FileEntry& other);
    ~FileEntry();

    // Binds the entry afresh: backslashes become "/", the handler comes from the registry.
    void Set(const char* path);
    // Replaces the path and reports whether it fit; a handler that rewrites the path of an entry it
    // binds (an archive redirect) calls it and then binds the entry itself. When the path did not
    // fit the entry is already bound as overlong.
    bool StorePath(const char* path);

    const char* GetPath() const { return m_Path; }
    // The part after the last "/" (or "\"), or the whole path.
    const char* GetName() const { return FindFileNameInPath(m_Path); }

    FileSystemHandler* GetHandler() const { return m_Handler; }
    FileAccessorHandler* GetAccessorHandler() const { return m_AccessorHandler; }
    // Called by handlers from InitEntry and Open.
    void SetHandlers(FileSystemHandler* handler, FileAccessorHandler* accessorHandler)
    {
        m_Handler = handler;
        m_AccessorHandler = accessorHandler;
    }
    // The handler's open object; null while closed.
    void* GetHandle() const { return m_Handle; }
    void SetHandle(void* handle) { m_Handle = handle; }

    uint32_t GetLastError() const { return m_LastError; }
    void SetLastError(uint32_t error) { m_LastError = error; }

    // False (or 0) when the entry has no handler.
    bool Exists();
    bool IsDirectory();
    bool IsDirectoryCreated(); // a directory that exists
    bool IsSymLink();
    bool IsLocked();
    bool CreateAsDir();
    bool SetFlags(uint32_t mask, uint32_t value);
    uint64_t GetSize(); // asks the accessor handler

    // Deletes the file or directory. When that leaves the registry's memory file system empty, the
    // memory file system is unmounted so paths are no longer offered to it.
    bool Delete(bool recursive);

    // Copy flags: kCopyReplaceDestination deletes the destination first. Copies within a handler use
    // the handler's own copy, others stream through a buffer of at most 64 KiB. A directory is
    // copied level by level and never into itself; symbolic links inside it are not followed.
    enum
    {
        kCopyReplaceDestination = 1
    };
    static bool Copy(FileEntry& from, FileEntry& to, uint32_t flags);
    // Move flags: with (flags & 3) == kMoveKeepBackup an existing destination is kept as a backup
    // ("bak" appended) during a cross-handler move and restored when the move fails.
    enum
    {
        kMoveKeepBackup = 2
    };
    static bool Move(FileEntry& from, FileEntry& to, uint32_t flags);
    // The copy-then-delete half of Move.
    static bool MoveByCopy(FileEntry& from, FileEntry& to, uint32_t flags);

private:
    char m_Path[kFilePathCapacity];
    FileSystemHandler* m_Handler = nullptr;
    FileAccessorHandler* m_AccessorHandler = nullptr;
    void* m_Handle = nullptr;
    uint32_t m_LastError = kFileSystemErrorNone;
};

// The handler of entries whose path did not fit: it fails everything with kFileSystemErrorOther.
FileSystemHandler& GetOverlongPathHandler();

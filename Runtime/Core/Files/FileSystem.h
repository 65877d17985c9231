#pragma once
// The process-wide registry of file-system handlers. The local handler serves every path that no
// mounted handler claims; the latest mount wins. The runtime's start-up creates the registry right
// after the memory system and destroys it last; mounting happens at start-up and on whichever thread
// creates the first or deletes the last memory file, so the mount list is guarded by a lock that
// lookups take too (a mount on another thread may grow the list under a reader). It never logs.
#include <cstdint>

#include "Runtime/Core/Files/FileSystemTypes.h"
#include "Runtime/Core/Memory/EngineString.h"
#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/Core/Threads/Mutex.h"

class FileSystemHandler;
class LocalFileSystemHandler;
class MemoryFileSystem;

class FileSystem
{
public:
    FileSystem();
    ~FileSystem(); // destroys the local handler and the memory file system, not the mounted handlers
    FileSystem(const FileSystem&) = delete;
    FileSystem& operator=(const FileSystem&) = delete;

    // The handler that serves a path: the last mounted one whose CanHandle is true, else the local
    // handler. A scan of a list of a few handlers.
    FileSystemHandler* FindHandler(const char* path);

    // Appends a handler (null is ignored, duplicates are not checked); the caller keeps ownership.
    void Mount(FileSystemHandler* handler);
    // Removes every occurrence, keeping the order of the rest.
    void Unmount(FileSystemHandler* handler);
    // Puts the memory file system ("mem:/") in the list unless it is there; returns it.
    MemoryFileSystem* MountMemoryFileSystem();
    MemoryFileSystem* GetMemoryFileSystem() { return m_MemoryFileSystem; }
    LocalFileSystemHandler* GetLocalHandler() { return m_LocalHandler; }

    // A path some mounted handler calls absolute comes back unchanged; others go through the local
    // handler (home directory, current directory).
    EngineString ToAbsolutePath(const char* path);
    bool IsAbsolutePath(const char* path);

    bool Enumerate(const char* path, FileEntryInfoList& list, bool recursive, uint32_t flags);
    // Creates every missing directory along the path. Callers rely on it answering true; whether
    // the directory is there afterwards is a question for IsDirectoryCreated.
    bool CreateDirectoryRecursive(const char* path);

    // The directory relative local paths are resolved against (cut at kFilePathCapacity - 1
    // characters). It outlives the registry: start-up sets it once the data folder is found, and
    // shutdown clears it after the registry is gone. Main thread only. Returns the previous value.
    static EngineString SetCurrentDirectory(const char* path);
    static EngineString GetCurrentDirectory();

    EngineString GetApplicationContentsPath();
    EngineString GetLastErrorString();

private:
    LocalFileSystemHandler* m_LocalHandler;
    MemoryFileSystem* m_MemoryFileSystem;
    dynamic_array<FileSystemHandler*> m_Mounted ZENTU_GUARDED_BY(m_MountLock);
    Mutex m_MountLock;
};

// Creates the registry (local handler, memory file system, nothing mounted) and makes it the
// process-wide instance; DestroyFileSystem undoes that. Both run once, on the main thread.
void CreateFileSystem();
void DestroyFileSystem();
// Null before CreateFileSystem and after DestroyFileSystem; entries bound then have no handler.
FileSystem* GetFileSystem();

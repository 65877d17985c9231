/*
 * Keeps the list of mounted handlers and decides which one serves a path. Lookups go from the
 * latest mount back to the first, and a path that none of them claims falls to the local handler.
 * m_MountLock guards the list, while the current directory is a global buffer outside that lock.
 * CreateFileSystem has to run before entries are bound, since FileEntry::Set finds its handler
 * through the global registry.
 */
#include "Runtime/Core/Files/FileSystem.h"

#include <cstring>

#include "Runtime/Core/Files/FileEntry.h"
#include "Runtime/Core/Files/LocalFileSystemHandler.h"
#include "Runtime/Core/Files/MemoryFileSystem.h"
#include "Runtime/Core/Memory/Memory.h"

namespace
{
// Null before CreateFileSystem and again after DestroyFileSystem; FileEntry::Set and
// FileEntry::Delete check for that.
FileSystem* gFileSystem = nullptr;
// Outlives the registry: shutdown clears it after DestroyFileSystem.
char gCurrentDirectory[kFilePathCapacity];
} // namespace

// The memory file system is created here but not mounted, so lookups pass it by until
// MountMemoryFileSystem is called.
FileSystem::FileSystem()
    : m_LocalHandler(ZentuNew<LocalFileSystemiPhone>(kMemFile)),
      m_MemoryFileSystem(ZentuNew<MemoryFileSystem>(kMemFile, "mem:/")), m_Mounted(kMemFile)
{
}

// Just the two handlers made by the constructor are deleted; others in the list remain the
// responsibility of whoever mounted them.
FileSystem::~FileSystem()
{
    ZentuDelete(m_LocalHandler, kMemFile);
    ZentuDelete(m_MemoryFileSystem, kMemFile);
}

FileSystemHandler* FileSystem::FindHandler(const char* path)
{
    ScopedMutexLock lock(m_MountLock);
    // The test runs before the decrement, so the unsigned index goes from size - 1 down to 0 and
    // an empty list ends at once.
    for (size_t i = m_Mounted.size(); i-- > 0;)
    {
        if (m_Mounted[i]->CanHandle(path))
            return m_Mounted[i];
    }
    return m_LocalHandler;
}

void FileSystem::Mount(FileSystemHandler* handler)
{
    ScopedMutexLock lock(m_MountLock);
    // Duplicates are not filtered: a handler mounted twice is listed twice, and one Unmount
    // removes both.
    if (handler)
        m_Mounted.push_back(handler);
}

void FileSystem::Unmount(FileSystemHandler* handler)
{
    ScopedMutexLock lock(m_MountLock);
    // Closes the gaps in place and keeps the order of the rest, because order decides which
    // handler wins: A, B, A, C without A becomes B, C.
    size_t kept = 0;
    for (size_t i = 0; i < m_Mounted.size(); ++i)
    {
        if (m_Mounted[i] != handler)
            m_Mounted[kept++] = m_Mounted[i];
    }
    // kept never exceeds the old size, so this just shrinks the list and exposes no uninitialised
    // slots.
    m_Mounted.resize_uninitialized(kept);
}

MemoryFileSystem* FileSystem::MountMemoryFileSystem()
{
    ScopedMutexLock lock(m_MountLock);
    for (FileSystemHandler* handler : m_Mounted)
    {
        if (handler == m_MemoryFileSystem)
            return m_MemoryFileSystem;
    }
    // Mount takes the lock again, so the mutex must let its owner do that. Holding it since the
    // search keeps two threads from both adding the handler.
    Mount(m_MemoryFileSystem);
    return m_MemoryFileSystem;
}

bool FileSystem::IsAbsolutePath(const char* path)
{
    ScopedMutexLock lock(m_MountLock);
    for (size_t i = m_Mounted.size(); i-- > 0;)
    {
        if (m_Mounted[i]->IsAbsolutePath(path))
            return true;
    }
    return m_LocalHandler->IsAbsolutePath(path);
}

EngineString FileSystem::ToAbsolutePath(const char* path)
{
    {
        // The lock covers just the search and is released before the local handler does its work.
        ScopedMutexLock lock(m_MountLock);
        for (size_t i = m_Mounted.size(); i-- > 0;)
        {
            if (m_Mounted[i]->IsAbsolutePath(path))
                return EngineString(path);
        }
    }
    return m_LocalHandler->ToAbsolutePath(path);
}

bool FileSystem::Enumerate(const char* path, FileEntryInfoList& list, bool recursive, uint32_t flags)
{
    FileEntry entry(path);
    return entry.GetHandler() && entry.GetHandler()->Enumerate(entry, list, recursive, flags);
}

bool FileSystem::CreateDirectoryRecursive(const char* path)
{
    // Each level is bound on its own; a level past the entry capacity would be refused anyway.
    char partial[kFilePathCapacity + 1];
    size_t length = 0;
    if (IsAbsolutePath(path))
    {
        FileEntry whole(path);
        // When the parent already exists, this one call is enough and the walk below is skipped.
        if (whole.CreateAsDir())
            return true;
        partial[length++] = '/';
        partial[length] = '\0';
        FileEntry root(partial);
        root.CreateAsDir();
    }
    // Every level is tried; one that exists fails to be created, which is fine.
    const char* cursor = path;
    // For /a//b/ the levels tried are /a and /a/b: runs of slashes are skipped, and the trailing
    // one leads to an empty component that ends the loop.
    while (*cursor)
    {
        while (*cursor == '/')
            ++cursor;
        const char* end = cursor;
        while (*end && *end != '/')
            ++end;
        size_t componentLength = size_t(end - cursor);
        if (componentLength == 0)
            break;
        bool addSlash = length != 0 && partial[length - 1] != '/';
        // partial holds one byte more than kFilePathCapacity, so a level that just passes this
        // test still has room for its terminator.
        if (length + (addSlash ? 1 : 0) + componentLength > kFilePathCapacity)
            break;
        if (addSlash)
            partial[length++] = '/';
        std::memcpy(partial + length, cursor, componentLength);
        length += componentLength;
        partial[length] = '\0';
        FileEntry level(partial);
        level.CreateAsDir();
        cursor = end;
    }
    return true;
}

EngineString FileSystem::SetCurrentDirectory(const char* path)
{
    // Copied before the buffer is overwritten, so the caller can put the old directory back later.
    EngineString previous(gCurrentDirectory);
    size_t length = std::strlen(path);
    if (length >= kFilePathCapacity)
        length = kFilePathCapacity - 1;
    std::memcpy(gCurrentDirectory, path, length);
    gCurrentDirectory[length] = '\0';
    return previous;
}

EngineString FileSystem::GetCurrentDirectory()
{
    return EngineString(gCurrentDirectory);
}

EngineString FileSystem::GetApplicationContentsPath()
{
    return m_LocalHandler->GetApplicationContentsPath();
}

EngineString FileSystem::GetLastErrorString()
{
    return m_LocalHandler->GetLastErrorString();
}

void CreateFileSystem()
{
    gFileSystem = ZentuNew<FileSystem>(kMemFile);
}

void DestroyFileSystem()
{
    ZentuDelete(gFileSystem, kMemFile);
    // Cleared so that entries bound afterwards stay without a handler instead of reaching the
    // deleted registry.
    gFileSystem = nullptr;
}

FileSystem* GetFileSystem()
{
    return gFileSystem;
}

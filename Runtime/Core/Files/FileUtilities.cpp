/*
 * Answers a question about a path by binding a FileEntry on the stack, asking it or a FileAccessor
 * opened on it, and closing before the return. The existence checks and directory creation resolve
 * the path through the registry first, while reading, writing and deleting hand it over as given.
 * Nothing is remembered between calls, so two answers about one path can differ when the file
 * system changes in between.
 */
#include "Runtime/Core/Files/FileUtilities.h"

#include "Runtime/Core/Files/FileAccessor.h"
#include "Runtime/Core/Files/FileEntry.h"
#include "Runtime/Core/Files/FileSystem.h"
#include "Runtime/Core/Files/LocalFileSystemHandler.h"
#include "Runtime/Core/Utilities/Logging.h"

EngineString GetAbsolutePath(const char* path)
{
    FileSystem* fileSystem = GetFileSystem();
    // Without a registry the path comes back unchanged.
    return fileSystem ? fileSystem->ToAbsolutePath(path) : EngineString(path);
}

bool IsAbsoluteFilePath(const char* path)
{
    FileSystem* fileSystem = GetFileSystem();
    return fileSystem && fileSystem->IsAbsolutePath(path);
}

bool FileExists(const char* path)
{
    FileEntry entry(GetAbsolutePath(path).c_str());
    // Exists alone is not enough, since the local handler answers true for directories too.
    return !entry.IsDirectory() && entry.Exists();
}

bool IsDirectoryCreated(const char* path)
{
    FileEntry entry(GetAbsolutePath(path).c_str());
    return entry.IsDirectoryCreated();
}

bool CreateDirectory(const char* path)
{
    EngineString absolute = GetAbsolutePath(path);
    FileEntry entry(absolute.c_str());
    // Whatever already holds the name decides: a directory is success, a file is failure without a
    // message.
    if (entry.Exists())
        return entry.IsDirectory();
    if (entry.CreateAsDir())
        return true;
    FileSystem* fileSystem = GetFileSystem();
    EngineString reason = fileSystem ? fileSystem->GetLastErrorString() : EngineString();
    PrintToConsole("CreateDirectory '%s' failed: %s\n", absolute.c_str(), reason.c_str());
    return false;
}

bool DeleteFileOrDirectory(const char* path)
{
    FileEntry entry(path);
    return entry.Delete(true);
}

uint64_t GetFileLength(const char* path)
{
    FileEntry entry(path);
    return entry.GetSize();
}

bool SetFileFlags(const char* path, uint32_t mask, uint32_t value)
{
    FileEntry entry(path);
    return entry.SetFlags(mask, value);
}

bool IsFileLocked(const char* path)
{
    FileEntry entry(path);
    return entry.IsLocked();
}

bool ReadFromFile(const char* path, void* buffer, uint64_t position, uint64_t size)
{
    FileEntry entry(path);
    FileAccessor accessor;
    if (!accessor.Open(entry, kFileRead))
        return false;
    uint64_t count = 0;
    bool read = accessor.ReadAt(position, size, buffer, &count);
    accessor.Close();
    return read;
}

bool ReadStringFromFile(EngineString& out, const char* path)
{
    FileEntry entry(path);
    uint64_t size = entry.GetSize();
    FileAccessor accessor;
    if (!accessor.Open(entry, kFileRead))
        return false;
    out.assign(size_t(size), '\0');
    uint64_t count = 0;
    // An empty file skips the read, because the local handler's Read answers false when it
    // delivers no bytes.
    bool read = size == 0 || accessor.Read(size, out.data(), &count);
    accessor.Close();
    // The size was taken before the file was opened. If it shrank from 100 to 60 bytes since,
    // count is 60 and the partial text is thrown away.
    if (read && count == size)
        return true;
    out.clear();
    return false;
}

bool WriteBytesToFile(const void* data, size_t size, const char* path)
{
    FileEntry entry(path);
    FileAccessor accessor;
    if (!accessor.Open(entry, kFileWrite))
        return false;
    uint64_t count = 0;
    bool written = accessor.Write(size, data, &count) && count == size;
    // Buffered bytes reach the disk only when the file is closed; a full disk fails here.
    bool closed = accessor.Close();
    return written && closed;
}

bool GetFolderContentsAtPath(const char* path, FolderContents& out)
{
    FileEntryInfoList items(kMemDynamicArray);
    FileSystem* fileSystem = GetFileSystem();
    if (fileSystem)
        fileSystem->Enumerate(path, items, false, 0);
    // Items are added to what out already holds; the set sorts them and drops duplicates.
    for (const FileEntryInfo& item : items)
        out.insert(EngineString(item.path));
    return true;
}

void SetCurrentDirectory(const char* path)
{
    FileSystem::SetCurrentDirectory(path);
}

void ResetCurrentDirectory()
{
    FileSystem::SetCurrentDirectory("");
}

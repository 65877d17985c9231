/*
 * Serves "res:" paths from the "res" folder of the application bundle, read-only. Open turns the
 * path into a real file, reads it whole through the local file handler and hangs the buffer on the
 * entry as its handle; reads, seeks and size queries then work on that memory until Close frees
 * it. On an entry that is not open, size and existence are answered from the file on disk. One
 * global handler is created and mounted at start-up, then unmounted and destroyed at shutdown.
 */
#include "Runtime/Platform/AssetCatalogFileSystemHandler.h"

#include <algorithm>
#include <cstring>
#include <sys/stat.h>

#include "Runtime/Core/Files/AppFolders.h"
#include "Runtime/Core/Files/FileAccessor.h"
#include "Runtime/Core/Files/FileEntry.h"
#include "Runtime/Core/Files/FileSystem.h"
#include "Runtime/Core/Files/LocalFileSystemHandler.h"
#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Utilities/PathUtilities.h"

namespace
{
// The open asset: its bytes, read whole at open.
struct AssetCatalogOpenFile
{
    uint8_t* bytes;
    uint64_t length;
    // May lie past length after a ReadAt beyond the end; a following Read then returns true with 0
    // bytes.
    uint64_t position;
};

AssetCatalogOpenFile* OpenFileOf(FileEntry& entry)
{
    return static_cast<AssetCatalogOpenFile*>(entry.GetHandle());
}

AssetCatalogFileSystemHandler* gAssetCatalog = nullptr;
} // namespace

AssetCatalogFileSystemHandler::AssetCatalogFileSystemHandler(const char* root) : m_Root(root) {}

// With the root "res:", "res:/a/b.txt" is cut to "a/b.txt" and becomes <bundle>/res/a/b.txt. A
// path without the root is taken as the asset name itself.
EngineString AssetCatalogFileSystemHandler::AssetFilePath(const char* path) const
{
    const char* name = path;
    if (std::strncmp(name, m_Root.c_str(), m_Root.size()) == 0)
        name += m_Root.size();
    while (*name == '/')
        ++name;
    // Catalog names are flat names on the original platform; on a folder they must not climb out.
    if (name[0] == '\0')
        return EngineString();
    // Checks one path component at a time: "a/../b" is refused, while "a..b" passes because only a
    // component of exactly two dots counts.
    for (const char* part = name; *part;)
    {
        const char* end = std::strchr(part, '/');
        size_t length = end ? size_t(end - part) : std::strlen(part);
        if (length == 2 && part[0] == '.' && part[1] == '.')
            return EngineString();
        part += length;
        while (*part == '/')
            ++part;
    }
    const char* bundle = AppGetBundlePath();
    if (bundle == nullptr)
        return EngineString();
    return JoinPath(JoinPath(bundle, "res").c_str(), name);
}

bool AssetCatalogFileSystemHandler::Open(FileEntry& entry, FileOpenMode mode)
{
    if (mode != kFileRead)
        return false;
    EngineString file = AssetFilePath(entry.GetPath());
    struct stat status;
    // Folders and empty files are refused, so a file that opens has at least one byte, in line
    // with Exists.
    if (file.empty() || ::stat(file.c_str(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size <= 0)
        return false;

    // Read through the local handler, which serves every real file.
    FileEntry source;
    FileSystem* fileSystem = GetFileSystem();
    if (fileSystem == nullptr)
        return false;
    source.StorePath(file.c_str());
    fileSystem->GetLocalHandler()->InitEntry(source);
    FileAccessor reader;
    if (!reader.Open(source, kFileRead))
        return false;
    uint64_t length = reader.GetSize();
    // The size is taken again from the opened file, because it may have changed since the stat.
    if (length == 0)
        return false;
    uint8_t* bytes = static_cast<uint8_t*>(AllocateWithLabel(size_t(length), 16, kMemFile));
    if (bytes == nullptr)
        return false;
    uint64_t count = 0;
    // A short read fails the whole open, so an entry never holds a partly filled buffer.
    if (!reader.ReadAt(0, length, bytes, &count) || count != length)
    {
        FreeWithLabel(bytes, kMemFile);
        return false;
    }
    AssetCatalogOpenFile* open = ZentuNew<AssetCatalogOpenFile>(kMemFile);
    if (open == nullptr)
    {
        FreeWithLabel(bytes, kMemFile);
        return false;
    }
    open->bytes = bytes;
    open->length = length;
    open->position = 0;
    // From here on the entry owns the record and its buffer, and Close must release them.
    entry.SetHandle(open);
    entry.SetHandlers(this, this);
    return true;
}

bool AssetCatalogFileSystemHandler::ReadAt(FileEntry& entry, uint64_t position, uint64_t size, void* buffer,
                                           uint64_t* outCount)
{
    AssetCatalogOpenFile* open = OpenFileOf(entry);
    if (open == nullptr || open->bytes == nullptr)
        return false;
    uint64_t count = 0;
    // This check keeps length - position from wrapping below zero. With length 10, position 8 and
    // size 5, 2 bytes are copied; at position 10 or beyond, none.
    if (position <= open->length)
    {
        count = std::min(size, open->length - position);
        std::memcpy(buffer, open->bytes + position, size_t(count));
    }
    if (outCount)
        *outCount = count;
    // ReadAt moves the shared position too, so a Read after it continues where it ended.
    open->position = position + count;
    return true;
}

bool AssetCatalogFileSystemHandler::Read(FileEntry& entry, uint64_t size, void* buffer, uint64_t* outCount)
{
    AssetCatalogOpenFile* open = OpenFileOf(entry);
    return open && ReadAt(entry, open->position, size, buffer, outCount);
}

bool AssetCatalogFileSystemHandler::WriteAt(FileEntry&, uint64_t, uint64_t, const void*, uint64_t*)
{
    return false;
}

bool AssetCatalogFileSystemHandler::Write(FileEntry&, uint64_t, const void*, uint64_t*)
{
    return false;
}

bool AssetCatalogFileSystemHandler::Close(FileEntry& entry)
{
    AssetCatalogOpenFile* open = OpenFileOf(entry);
    if (open == nullptr)
        return false;
    // The record holds a plain pointer, so the bytes must be freed before the record that leads to
    // them.
    FreeWithLabel(open->bytes, kMemFile);
    ZentuDelete(open, kMemFile);
    // Clearing the handle makes a second Close return false instead of freeing twice.
    entry.SetHandle(nullptr);
    return true;
}

bool AssetCatalogFileSystemHandler::Seek(FileEntry& entry, int64_t offset, FileOrigin origin)
{
    AssetCatalogOpenFile* open = OpenFileOf(entry);
    if (open == nullptr || open->bytes == nullptr)
        return false;
    // Unsigned wrap-around does the work for negative offsets: from position 10, an offset of -4
    // gives 6, while -11 wraps to a huge value that the length check rejects. From the end, length
    // 100 and offset 10 give 90.
    uint64_t target;
    if (origin == kFileOriginBegin)
        target = uint64_t(offset);
    else if (origin == kFileOriginCurrent)
        target = open->position + uint64_t(offset);
    else if (origin == kFileOriginEnd)
        target = open->length - uint64_t(offset);
    else
    {
        open->position = 0;
        return true;
    }
    // Exactly the length is allowed, and a refused seek leaves the position as it was.
    if (target > open->length)
        return false;
    open->position = target;
    return true;
}

uint64_t AssetCatalogFileSystemHandler::GetPosition(FileEntry& entry)
{
    AssetCatalogOpenFile* open = OpenFileOf(entry);
    return open ? open->position : 0;
}

bool AssetCatalogFileSystemHandler::SetLength(FileEntry&, uint64_t)
{
    return false;
}

// A missing file, a folder and an empty file all give 0, so the result alone cannot tell them
// apart.
uint64_t AssetCatalogFileSystemHandler::GetSize(FileEntry& entry)
{
    if (AssetCatalogOpenFile* open = OpenFileOf(entry))
        return open->length;
    EngineString file = AssetFilePath(entry.GetPath());
    struct stat status;
    if (file.empty() || ::stat(file.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return 0;
    return uint64_t(status.st_size);
}

bool AssetCatalogFileSystemHandler::CanHandle(const char* path)
{
    return std::strncmp(path, m_Root.c_str(), m_Root.size()) == 0;
}

// Any slash the join puts after the root does no harm, since AssetFilePath skips leading slashes.
EngineString AssetCatalogFileSystemHandler::ToAbsolutePath(const char* path)
{
    return JoinPath(m_Root.c_str(), path);
}

bool AssetCatalogFileSystemHandler::IsAbsolutePath(const char* path)
{
    return CanHandle(path);
}

void AssetCatalogFileSystemHandler::InitEntry(FileEntry& entry)
{
    entry.SetHandlers(this, this);
}

const char* AssetCatalogFileSystemHandler::GetName()
{
    return "AssetCatalog";
}

// False for any entry, even one that names a real subfolder of "res".
bool AssetCatalogFileSystemHandler::IsDirectory(FileEntry&)
{
    return false;
}

bool AssetCatalogFileSystemHandler::CreateAsDir(FileEntry&)
{
    return false;
}

bool AssetCatalogFileSystemHandler::Delete(FileEntry&, bool)
{
    return false;
}

bool AssetCatalogFileSystemHandler::Enumerate(FileEntry&, FileEntryInfoList&, bool, uint32_t)
{
    return false;
}

bool AssetCatalogFileSystemHandler::Exists(FileEntry& entry)
{
    return GetSize(entry) > 0;
}

void MountAssetCatalogFileSystem()
{
    FileSystem* fileSystem = GetFileSystem();
    // A repeated call does nothing, and without a file system no handler is created, so a later
    // call can still mount it.
    if (gAssetCatalog || fileSystem == nullptr)
        return;
    gAssetCatalog = ZentuNew<AssetCatalogFileSystemHandler>(kMemFile, "res:");
    fileSystem->Mount(gAssetCatalog);
}

void UnmountAssetCatalogFileSystem()
{
    if (gAssetCatalog == nullptr)
        return;
    // The registry must let go of the handler before it is deleted; if the file system is already
    // gone, only the delete remains.
    if (FileSystem* fileSystem = GetFileSystem())
        fileSystem->Unmount(gAssetCatalog);
    ZentuDelete(gAssetCatalog, kMemFile);
    // Allows a later mount to create a new handler.
    gAssetCatalog = nullptr;
}

/*
 * Maps names inside archives to the real paths of their bytes. AddRedirect fills the table and
 * mounts the handler; InitEntry looks up an entry's name, rewrites its path and passes it to the
 * handler responsible for the new path. Both strip names through SkipPrefix, so they agree on the
 * key whichever way the name was spelled. The data operations are stubs that report failure or
 * zero, because a bound entry talks to the other handler.
 */
#include "Runtime/Core/Files/AssetBundleFileSystem.h"

#include <cstring>

#include "Runtime/Core/Files/FileEntry.h"
#include "Runtime/Core/Files/FileSystem.h"
#include "Runtime/Core/Files/LocalFileSystemHandler.h"
#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Utilities/PathUtilities.h"
#include "Runtime/Core/Utilities/StartupCallbacks.h"

namespace
{
AssetBundleFileSystem* gAssetBundleFileSystem = nullptr;

// Shutdown runs the cleanup callbacks before the registry goes, so the instance is not unmounted.
InitCleanupRegistration gAssetBundleFileSystemCleanup(nullptr, [](void*) { DestroyAssetBundleFileSystem(); });

// The table's reserved keys. A name equal to one of them cannot be stored.
const char kEmptyKey[] = "";
const char kDeletedKey[] = "<>";
} // namespace

size_t AssetBundleFileSystem::NameHash::operator()(const char* name) const
{
    // Worked through for "a": 5381 * 33 = 177573, and xor with 97 gives 177604. The cast to signed
    // char fixes the result for bytes above 127, whatever the platform's plain char is.
    uint64_t hash = 5381;
    for (const char* c = name; *c; ++c)
        hash = (hash * 33) ^ uint64_t(int64_t(static_cast<signed char>(*c)));
    return size_t(hash);
}

bool AssetBundleFileSystem::NameEqual::operator()(const char* a, const char* b) const
{
    // The pointer test is a shortcut for identical keys; otherwise the text decides, since lookups
    // come with pointers other than the stored copies.
    return a == b || std::strcmp(a, b) == 0;
}

AssetBundleFileSystem::AssetBundleFileSystem(const char* prefix) : m_Prefix(prefix)
{
    // dense_hash_map needs its empty key set before the first insert, and a deleted key before any
    // erase. Both must differ from every stored name.
    m_Redirects.set_empty_key(kEmptyKey);
    m_Redirects.set_deleted_key(kDeletedKey);
}

AssetBundleFileSystem::~AssetBundleFileSystem()
{
    // The map does not free what its pointer keys refer to, so the copies are released here.
    // Iteration skips empty and deleted buckets, so the two reserved literals never reach the free
    // call.
    for (RedirectMap::iterator it = m_Redirects.begin(); it != m_Redirects.end(); ++it)
        FreeWithLabel(const_cast<char*>(it->first), kMemFile);
}

const char* AssetBundleFileSystem::SkipPrefix(const char* path) const
{
    // The prefix is optional: with "archive:/", the names "archive:/data/a", "/data/a" and
    // "data/a" all give "data/a". The result points into the argument and lives only as long as it
    // does.
    if (std::strncmp(path, m_Prefix.c_str(), m_Prefix.size()) == 0)
        path += m_Prefix.size();
    while (*path == '/')
        ++path;
    return path;
}

void AssetBundleFileSystem::AddRedirect(const char* name, const char* targetPath)
{
    if (!m_Mounted)
    {
        // Without a file system the redirect is still stored, and the next call tries to mount
        // again.
        if (FileSystem* fileSystem = GetFileSystem())
        {
            fileSystem->Mount(this);
            m_Mounted = true;
        }
    }
    const char* key = SkipPrefix(name);
    // The reserved keys would corrupt the table; no archive stores files under such names.
    if (std::strcmp(key, kEmptyKey) == 0 || std::strcmp(key, kDeletedKey) == 0)
        return;
    RedirectMap::iterator it = m_Redirects.find(key);
    if (it != m_Redirects.end())
    {
        // The stored key copy stays in use; only the target changes.
        it->second = targetPath;
        return;
    }
    size_t length = std::strlen(key) + 1;
    // The key points into the caller's string, so the table needs a copy that outlives the call.
    char* copy = static_cast<char*>(AllocateWithLabel(length, 16, kMemFile));
    if (copy == nullptr)
        return;
    std::memcpy(copy, key, length);
    m_Redirects.insert(RedirectMap::value_type(copy, EngineString(targetPath)));
}

void AssetBundleFileSystem::InitEntry(FileEntry& entry)
{
    FileSystem* fileSystem = GetFileSystem();
    RedirectMap::const_iterator it = m_Redirects.find(SkipPrefix(entry.GetPath()));
    FileSystemHandler* handler;
    if (it != m_Redirects.end())
    {
        if (!entry.StorePath(it->second.c_str()))
            return; // bound as overlong
        // The lookup must follow StorePath, because it goes by the rewritten path and not by the
        // archive name.
        handler = fileSystem ? fileSystem->FindHandler(entry.GetPath()) : nullptr;
    }
    else
    {
        handler = fileSystem ? fileSystem->GetLocalHandler() : nullptr;
    }
    if (handler)
        handler->InitEntry(entry);
    else
        entry.SetHandlers(nullptr, nullptr);
}

bool AssetBundleFileSystem::CanHandle(const char* path)
{
    return std::strncmp(path, m_Prefix.c_str(), m_Prefix.size()) == 0;
}

EngineString AssetBundleFileSystem::ToAbsolutePath(const char* path)
{
    // A path that already has the prefix is returned as it is, so converting twice does not add it
    // again.
    return CanHandle(path) ? EngineString(path) : JoinPath(m_Prefix.c_str(), path);
}

bool AssetBundleFileSystem::IsAbsolutePath(const char* path)
{
    return CanHandle(path);
}

const char* AssetBundleFileSystem::GetName()
{
    return "ArchiveRedirect";
}

// Entries bound through this handler belong to the handler of the real file, so nothing below is
// ever reached through an entry.
bool AssetBundleFileSystem::Open(FileEntry&, FileOpenMode)
{
    return false;
}
bool AssetBundleFileSystem::ReadAt(FileEntry&, uint64_t, uint64_t, void*, uint64_t*)
{
    return false;
}
bool AssetBundleFileSystem::Read(FileEntry&, uint64_t, void*, uint64_t*)
{
    return false;
}
bool AssetBundleFileSystem::WriteAt(FileEntry&, uint64_t, uint64_t, const void*, uint64_t*)
{
    return false;
}
bool AssetBundleFileSystem::Write(FileEntry&, uint64_t, const void*, uint64_t*)
{
    return false;
}
bool AssetBundleFileSystem::Close(FileEntry&)
{
    return false;
}
bool AssetBundleFileSystem::Seek(FileEntry&, int64_t, FileOrigin)
{
    return false;
}
uint64_t AssetBundleFileSystem::GetPosition(FileEntry&)
{
    return 0;
}
bool AssetBundleFileSystem::SetLength(FileEntry&, uint64_t)
{
    return false;
}
uint64_t AssetBundleFileSystem::GetSize(FileEntry&)
{
    return 0;
}
bool AssetBundleFileSystem::IsDirectory(FileEntry&)
{
    return false;
}
bool AssetBundleFileSystem::CreateAsDir(FileEntry&)
{
    return false;
}
bool AssetBundleFileSystem::Delete(FileEntry&, bool)
{
    return false;
}
bool AssetBundleFileSystem::Enumerate(FileEntry&, FileEntryInfoList&, bool, uint32_t)
{
    return false;
}
bool AssetBundleFileSystem::Exists(FileEntry&)
{
    return false;
}

AssetBundleFileSystem& GetAssetBundleFileSystem()
{
    // Creation takes no lock, so the first call must not race with another.
    if (gAssetBundleFileSystem == nullptr)
        gAssetBundleFileSystem = ZentuNew<AssetBundleFileSystem>(kMemFile, "archive:/");
    return *gAssetBundleFileSystem;
}

void DestroyAssetBundleFileSystem()
{
    ZentuDelete(gAssetBundleFileSystem, kMemFile);
    // Clearing the pointer lets a later request build a new instance instead of returning the
    // destroyed one.
    gAssetBundleFileSystem = nullptr;
}

#include "Runtime/Core/Files/AssetBundleFileSystem.h"

#include <cstring>

#include "Runtime/Core/Files/FileEntry.h"
#include "Runtime/Core/Files/FileSystem.h"
#include "Runtime/Core/Files/LocalFileSystemHandler.h"
#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Files/FilePathHelpers.h"

namespace
{
AssetBundleFileSystem* gAssetBundleFileSystem = nullptr;
}

size_t AssetBundleFileSystem::NameHash::operator()(const EngineString& name) const
{
    uint64_t hash = 5381;
    for (const char* c = name.c_str(); *c; ++c)
        hash = (hash * 33) ^ uint64_t(int64_t(static_cast<signed char>(*c)));
    return size_t(hash);
}

AssetBundleFileSystem::AssetBundleFileSystem(const char* prefix) : m_Prefix(prefix)
{
    m_Redirects.set_empty_key(EngineString());
    m_Redirects.set_deleted_key(EngineString("<>"));
}

const char* AssetBundleFileSystem::SkipPrefix(const char* path) const
{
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
        if (FileSystem* fileSystem = GetFileSystem())
        {
            fileSystem->Mount(this);
            m_Mounted = true;
        }
    }
    m_Redirects[EngineString(SkipPrefix(name))] = targetPath;
}

void AssetBundleFileSystem::InitEntry(FileEntry& entry)
{
    FileSystem* fileSystem = GetFileSystem();
    RedirectMap::const_iterator it = m_Redirects.find(EngineString(SkipPrefix(entry.GetPath())));
    FileSystemHandler* handler;
    if (it != m_Redirects.end())
    {
        if (!entry.StorePath(it->second.c_str()))
            return; // bound as overlong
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
    return CanHandle(path) ? EngineString(path) : FilePaths::JoinPath(m_Prefix.c_str(), path);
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
    if (gAssetBundleFileSystem == nullptr)
        gAssetBundleFileSystem = ZentuNew<AssetBundleFileSystem>(kMemFile, "archive:/");
    return *gAssetBundleFileSystem;
}

void DestroyAssetBundleFileSystem()
{
    ZentuDelete(gAssetBundleFileSystem, kMemFile);
    gAssetBundleFileSystem = nullptr;
}

#pragma once
// Archive redirects: everything stored inside a loaded web archive is addressed as
// "archive:/<name>" wherever its bytes ended up (memory files, the disk cache). When an entry is
// bound to such a name this handler rewrites the entry's path to the real location and binds it to
// the handler of that location, so it never reads or writes data itself and entries bound through
// it never refer to it afterwards. A name without a redirect reaches the local handler unchanged,
// where opening it fails like any missing file.
//
// Redirects are added by the web-archive code under its own locking and never removed; the table
// takes no lock. The handler mounts itself with the first redirect.
#include <cstddef>
#include <cstdint>

#include <sparsehash/dense_hash_map>

#include "Runtime/Core/Files/FileSystemHandler.h"
#include "Runtime/Core/Memory/EngineString.h"
#include "Runtime/Core/Utilities/DenseHashAllocator.h"

class AssetBundleFileSystem : public FileSystemHandler
{
public:
    explicit AssetBundleFileSystem(const char* prefix);
    ~AssetBundleFileSystem() override;

    // Sets where name (with or without the prefix, leading "/" skipped) really lies; a second call
    // for the same name replaces the target. Names are case-sensitive; an empty name is ignored.
    void AddRedirect(const char* name, const char* targetPath);
    bool IsMounted() const { return m_Mounted; }

    bool Open(FileEntry& entry, FileOpenMode mode) override;
    bool ReadAt(FileEntry& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* outCount) override;
    bool Read(FileEntry& entry, uint64_t size, void* buffer, uint64_t* outCount) override;
    bool WriteAt(FileEntry& entry, uint64_t position, uint64_t size, const void* buffer, uint64_t* outCount) override;
    bool Write(FileEntry& entry, uint64_t size, const void* buffer, uint64_t* outCount) override;
    bool Close(FileEntry& entry) override;
    bool Seek(FileEntry& entry, int64_t offset, FileOrigin origin) override;
    uint64_t GetPosition(FileEntry& entry) override;
    bool SetLength(FileEntry& entry, uint64_t length) override;
    uint64_t GetSize(FileEntry& entry) override;

    bool CanHandle(const char* path) override;
    EngineString ToAbsolutePath(const char* path) override;
    bool IsAbsolutePath(const char* path) override;
    // Rebinds the entry to the redirect target and its handler.
    void InitEntry(FileEntry& entry) override;
    const char* GetName() override;
    bool IsDirectory(FileEntry& entry) override;
    bool CreateAsDir(FileEntry& entry) override;
    bool Delete(FileEntry& entry, bool recursive) override;
    bool Enumerate(FileEntry& entry, FileEntryInfoList& list, bool recursive, uint32_t flags) override;
    bool Exists(FileEntry& entry) override;

private:
    // The engine's string hash: 5381, then for each byte h = h * 33 ^ (signed byte).
    struct NameHash
    {
        size_t operator()(const char* name) const;
    };
    struct NameEqual
    {
        bool operator()(const char* a, const char* b) const;
    };
    // Keys are copies owned by the table (File label), so a lookup with the entry's own path
    // allocates nothing.
    typedef google::dense_hash_map<const char*, EngineString, NameHash, NameEqual,
                                   dense_hash_allocator<std::pair<const char* const, EngineString>, kMemFile>>
        RedirectMap;

    const char* SkipPrefix(const char* path) const;

    RedirectMap m_Redirects;
    EngineString m_Prefix;
    bool m_Mounted = false;
};

// The process's instance, created on first use; a shutdown callback destroys it.
AssetBundleFileSystem& GetAssetBundleFileSystem();
// Destroys the instance (a later GetAssetBundleFileSystem makes a new, unmounted one). It is not
// unmounted: at shutdown the registry goes right after.
void DestroyAssetBundleFileSystem();

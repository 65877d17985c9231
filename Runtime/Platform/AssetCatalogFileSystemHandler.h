#pragma once
// Read-only access to the data assets the application ships in its asset catalog, under the root
// "res:": "res:name" and "res:/name" both name the asset "name". On this platform the catalog is the
// folder "res" of the application bundle (AppGetBundlePath), one file per asset; asset names never
// leave that folder. An asset is read into memory whole when it is opened, and each open entry owns
// its copy, so entries may be read on several threads at once.
//
// The application shell creates the handler at start-up (MountAssetCatalogFileSystem) and removes
// it at shutdown. Every operation that would change the catalog fails.
#include <cstdint>

#include "Runtime/Core/Files/FileSystemHandler.h"
#include "Runtime/Core/Memory/EngineString.h"

class AssetCatalogFileSystemHandler : public FileSystemHandler
{
public:
    explicit AssetCatalogFileSystemHandler(const char* root);

    // Only mode 0 (read) is served.
    bool Open(FileEntry& entry, FileOpenMode mode) override;
    // Past the end: true with nothing read; the position becomes position + count either way.
    bool ReadAt(FileEntry& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* outCount) override;
    bool Read(FileEntry& entry, uint64_t size, void* buffer, uint64_t* outCount) override;
    bool WriteAt(FileEntry& entry, uint64_t position, uint64_t size, const void* buffer, uint64_t* outCount) override;
    bool Write(FileEntry& entry, uint64_t size, const void* buffer, uint64_t* outCount) override;
    bool Close(FileEntry& entry) override;
    // Origin 3 moves back from the end (length - offset); an unknown origin rewinds to 0.
    bool Seek(FileEntry& entry, int64_t offset, FileOrigin origin) override;
    uint64_t GetPosition(FileEntry& entry) override;
    bool SetLength(FileEntry& entry, uint64_t length) override;
    uint64_t GetSize(FileEntry& entry) override;

    bool CanHandle(const char* path) override; // begins with the root, case-sensitive
    EngineString ToAbsolutePath(const char* path) override;
    bool IsAbsolutePath(const char* path) override;
    void InitEntry(FileEntry& entry) override;
    const char* GetName() override;
    bool IsDirectory(FileEntry& entry) override;
    bool CreateAsDir(FileEntry& entry) override;
    bool Delete(FileEntry& entry, bool recursive) override;
    bool Enumerate(FileEntry& entry, FileEntryInfoList& list, bool recursive, uint32_t flags) override;
    // The asset exists and holds data.
    bool Exists(FileEntry& entry) override;

private:
    // The file that holds the asset a path names, or an empty string for a name that is not an
    // asset name (empty, or reaching outside the catalog).
    EngineString AssetFilePath(const char* path) const;

    EngineString m_Root;
};

// Start-up and shutdown of the application shell, on the main thread: creates the "res:" handler
// and mounts it in the registry; unmounts and destroys it.
void MountAssetCatalogFileSystem();
void UnmountAssetCatalogFileSystem();

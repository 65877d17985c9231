#pragma once
// Where an asset bundle's archive came from: a web stream, a folder of the download cache, or an
// archive record that a loader keeps. The bundle owns its source and releases it when it is destroyed
// (the web stream's reference, the cache folder's lock). The source names the archive file from which
// the paths of the bundle's streamed scenes are made.
//
// Main thread.
#include <vector>

#include "Runtime/Core/Memory/EngineString.h"
#include "Runtime/Serialization/FileStream.h"

class WebStream;

class AssetBundleArchiveSource
{
public:
    virtual ~AssetBundleArchiveSource() = default;
    // The archive file name; empty when the source cannot tell (yet).
    virtual EngineString GetArchiveFileName() = 0;
};

// Holds a reference to the stream for as long as the bundle lives.
class WebStreamArchiveSource : public AssetBundleArchiveSource
{
public:
    explicit WebStreamArchiveSource(WebStream& stream);
    ~WebStreamArchiveSource() override;
    // A stream that extracts into memory names its first file; one that extracts into the download
    // cache names its folder.
    EngineString GetArchiveFileName() override;

private:
    WebStream* m_Stream;
};

// Locks the cache folder against eviction for as long as the bundle lives.
class CacheFolderArchiveSource : public AssetBundleArchiveSource
{
public:
    explicit CacheFolderArchiveSource(const char* folderPath);
    EngineString GetArchiveFileName() override { return m_FolderPath; }
    bool IsLocked() const { return m_Locked; }

private:
    EngineString m_FolderPath;
    FolderLockFile m_Lock;
    bool m_Locked;
};

// An archive that a loader tracks itself: its first file names it once it is ready.
class ArchiveRecordSource : public AssetBundleArchiveSource
{
public:
    bool ready = false;
    std::vector<EngineString> files;
    EngineString GetArchiveFileName() override { return ready && !files.empty() ? files.front() : EngineString(); }
};

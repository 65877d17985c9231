/*
 * Ties a bundle to whatever keeps its archive available, a counted stream reference or a folder
 * lock, each taken in the constructor, and works out the archive's name on request.
 */
#include "Runtime/Serialization/AssetBundleArchiveSource.h"

#include "Runtime/Core/Utilities/PathUtilities.h"
#include "Runtime/Serialization/WebStream.h"

WebStreamArchiveSource::WebStreamArchiveSource(WebStream& stream) : m_Stream(&stream)
{
    m_Stream->Retain();
}

WebStreamArchiveSource::~WebStreamArchiveSource()
{
    m_Stream->Release();
}

EngineString WebStreamArchiveSource::GetArchiveFileName()
{
    FileStream* fileStream = m_Stream->GetFileStream();
    if (fileStream == nullptr)
        return EngineString();
    // Only the two in-memory kinds are named by a file, and an empty file list gives an empty
    // name.
    int kind = fileStream->GetKind();
    if (kind == kFileStreamCompressedMemory || kind == kFileStreamUncompressedMemory)
    {
        ArchiveFileList files = fileStream->GetFiles();
        return files.empty() ? EngineString() : files.front().name;
    }
    return fileStream->GetCacheFolder();
}

// A failed lock does not stop construction; IsLocked reports the outcome.
CacheFolderArchiveSource::CacheFolderArchiveSource(const char* folderPath) : m_FolderPath(folderPath)
{
    // The same "__lock" file that a writer holds keeps cache eviction away from the folder.
    m_Locked = m_Lock.Acquire(JoinPath(folderPath, "__lock").c_str());
}

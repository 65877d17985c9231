/*
 * Turns blocks of uncompressed payload into files in a cache folder. ProcessPayloadBlock gathers
 * bytes until the directory can be read, StartFilePhase then makes and locks the folder, and from
 * that same block on WriteFiles copies each block into the files it covers. FinishFiles checks the
 * outcome before it calls FinalizeFiles, and the helpers at the end supply the memory or disk
 * folder and the move into the cache. The file list is shared under m_FilesMutex, but the open
 * file and the running CRC are used without it, so only one thread at a time may drive the
 * writing.
 */
#include "Runtime/Serialization/FileStream.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>

#include "Runtime/Core/Files/AppFolders.h"
#include "Runtime/Core/Files/FileEntry.h"
#include "Runtime/Core/Files/FileSystem.h"
#include "Runtime/Core/Files/FileUtilities.h"
#include "Runtime/Core/Files/LocalFileSystemHandler.h"
#include "Runtime/Core/Utilities/Hashes.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Core/Utilities/PathUtilities.h"
#include "Runtime/Serialization/BundleCacheFiles.h"
#include "Runtime/Serialization/BundleDiskCache.h"
#include "Runtime/Serialization/WebArchive.h"

namespace
{
const char* const kMemoryRoot = "mem:/";

bool IsServedLocally(const char* path)
{
    // Without a file system the answer is false, which sends Acquire to the File route instead of
    // a POSIX descriptor.
    FileSystem* fileSystem = GetFileSystem();
    return fileSystem && fileSystem->FindHandler(path) == fileSystem->GetLocalHandler();
}

bool NothingAt(const char* path)
{
    FileEntry entry(path);
    return !entry.Exists();
}

// The last path component of the first entry names the memory folder when it is a bundle's own
// name, so the asset loader finds the files where the bundle says they are.
bool IsBundleFolderName(const EngineString& component)
{
    return component.find("CAB-") != EngineString::npos || component.find("BuildPlayer-") != EngineString::npos ||
           component.find("CustomAssetBundle-") != EngineString::npos;
}
} // namespace

// ---- Lock file ----

bool FolderLockFile::Acquire(const char* path)
{
    // A second Acquire gives up the earlier file first, so an open descriptor is not overwritten
    // and lost.
    Release();
    if (!IsServedLocally(path))
        return m_File.Open(path, kFileWrite);
    EngineString absolute = GetAbsolutePath(path);
    // O_CLOEXEC matters for the lock: a program started by exec would otherwise inherit the
    // descriptor and keep the lock held after Release closes it here.
    m_Descriptor = ::open(absolute.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (m_Descriptor < 0)
        return false;
    // Nothing else writes our fresh temporary folder; a refused lock only weakens clean-up protection.
    ::flock(m_Descriptor, LOCK_EX | LOCK_NB);
    return true;
}

void FolderLockFile::Release()
{
    m_File.Close();
    if (m_Descriptor >= 0)
    {
        ::close(m_Descriptor);
        // Resetting to -1 lets Release run again, as it does from the destructor, without closing
        // a number that may by then belong to another file.
        m_Descriptor = -1;
    }
}

// ---- File stream ----

FileStream::FileStream() = default;

// Removes what still lies in m_CacheFolder. After a successful disk finalise the folder has moved
// away, so the directory check ends the work and the cached files stay; memory files and the
// remains of a failed download are deleted.
FileStream::~FileStream()
{
    if (m_CacheFolder.empty())
        return;
    FileEntry folder(m_CacheFolder.c_str());
    if (!folder.IsDirectoryCreated())
        return;
    CloseOpenFile();
    m_LockFile.Release();
    DeleteFileOrDirectory(JoinPath(m_CacheFolder, "__lock").c_str());
    {
        ScopedMutexLock lock(m_FilesMutex);
        for (const ArchiveFileEntry& entry : m_Files)
        {
            // A path is set only when its file is complete, so a half-written file is left to the
            // deletion of the folder below.
            if (!entry.path.empty())
                DeleteFileOrDirectory(entry.path.c_str());
        }
    }
    DeleteFileOrDirectory(m_CacheFolder.c_str());
}

void FileStream::AddFile(const char* name, uint64_t startOffset, uint64_t endOffset)
{
    ScopedMutexLock lock(m_FilesMutex);
    ArchiveFileEntry& entry = m_Files.emplace_back();
    entry.name = name;
    entry.startOffset = startOffset;
    entry.endOffset = endOffset;
}

void FileStream::ClearFiles()
{
    ScopedMutexLock lock(m_FilesMutex);
    m_Files.clear();
}

ArchiveFileList FileStream::GetFiles()
{
    ScopedMutexLock lock(m_FilesMutex);
    return m_Files;
}

void FileStream::ProcessPayloadBlock(const uint8_t* block, size_t n, uint64_t position)
{
    if (!m_DirectoryRead)
    {
        if (!ReadDirectoryFromBlock(block, n) || !StartFilePhase())
            return;
    }
    // No file bytes are lost while the directory is collected: the files follow it in the payload,
    // so the earliest of their bytes can only be in the block that completed it.
    WriteFiles(block, n, position);
}

// Parses the whole buffer again from its start after each block. With a directory of 150 bytes and
// blocks of 100, the first call returns false and the second succeeds on 200 bytes.
bool FileStream::ReadDirectoryFromBlock(const uint8_t* block, size_t n)
{
    // A lasting error stops the buffering here. A directory that is merely incomplete has its
    // error cleared below, so the next block gets through.
    if (HasError())
        return false;
    size_t used = m_DirectoryBuffer.size();
    m_DirectoryBuffer.resize_uninitialized(used + n, true);
    std::copy(block, block + n, m_DirectoryBuffer.data() + used);
    ArchiveDirectoryResult result = ReadArchiveDirectory(*this, m_DirectoryBuffer.data(), m_DirectoryBuffer.size());
    // A directory that keeps not completing would keep the whole payload in memory.
    if (result == kArchiveDirectoryIncomplete &&
        m_DirectoryBuffer.size() <= GetWebArchiveLimits().maxMemoryReservation)
        ClearError();
    if (result != kArchiveDirectoryRead)
        return false;
    m_DirectoryRead = true;
    m_DirectoryBuffer.ClearAndDeallocate();

    // Files are written in payload order whatever the directory's order: the files do not overlap,
    // so each one is complete before the next one's bytes arrive and one open file is enough.
    ScopedMutexLock lock(m_FilesMutex);
    m_WriteOrder.resize_uninitialized(m_Files.size());
    for (size_t i = 0; i < m_Files.size(); ++i)
        m_WriteOrder[i] = i;
    // The comparison runs inside this scope's lock, which the analysis cannot see into a lambda.
    std::stable_sort(m_WriteOrder.begin(), m_WriteOrder.end(), [this](size_t a, size_t b) ZENTU_NO_THREAD_SAFETY_ANALYSIS {
        // With equal starts the shorter file comes first. Given 100..100 and 100..250, the empty
        // file must be handled before WriteFiles breaks off inside the longer one, because later
        // blocks would skip it.
        return m_Files[a].startOffset != m_Files[b].startOffset ? m_Files[a].startOffset < m_Files[b].startOffset
                                                                : m_Files[a].endOffset < m_Files[b].endOffset;
    });
    return true;
}

bool FileStream::StartFilePhase()
{
    if (!CreateCacheFolder())
        return false;
    // Mask and value 3: the folder stays out of device backups.
    SetFileFlags(m_CacheFolder.c_str(), 3, 3);
    // The lock file lies in the folder, so the folder has to exist first. The result is ignored:
    // extraction goes on without the lock.
    m_LockFile.Acquire(JoinPath(m_CacheFolder, "__lock").c_str());
    // The expected CRC has to be set before this point, otherwise FinishFiles would compare
    // against a running value that was never started.
    if (m_ExpectedCrc != 0)
        m_RunningCrc = Crc32Begin();
    return true;
}

void FileStream::WriteFiles(const uint8_t* block, size_t n, uint64_t position)
{
    uint64_t blockEnd = position + n;
    for (size_t index : m_WriteOrder)
    {
        // Entries are read and changed under the lock; the file work between happens without it.
        EngineString name;
        uint64_t start, end;
        {
            ScopedMutexLock lock(m_FilesMutex);
            const ArchiveFileEntry& entry = m_Files[index];
            name = entry.name;
            start = entry.startOffset;
            end = entry.endOffset;
        }
        // A file that starts exactly where the block ends is still handled, with a write of zero
        // bytes. That completes an empty file there, which the next block would skip by the test
        // below. Later entries start no earlier, so the loop can stop.
        if (blockEnd < start)
            break;
        if (position >= end)
            continue;
        // An empty name means that no file is open. A file that spans blocks keeps its name here,
        // so the next block continues it instead of opening it again.
        if (m_OpenFileName.empty())
        {
            EngineString path = JoinPath(m_CacheFolder, name);
            CreateDirectoryRecursive(GetParentDirectory(path).c_str());
            if (!ReserveFile(path.c_str(), end - start))
            {
                SetError("Couldn't create cache file in memory!");
                continue;
            }
            if (!m_OpenFile.Open(path.c_str(), kFileWrite))
            {
                SetError("Couldn't open the cache file!");
                continue;
            }
            m_OpenFileName = name;
        }

        // For a file at 100..250, a block of 100 bytes at position 50 gives file offset 0, block
        // offset 50 and 50 bytes to write. The next block, at 150, gives file offset 50, block
        // offset 0 and the remaining 100 bytes, which completes the file.
        uint64_t fileOffset = position > start ? position - start : 0;
        uint64_t blockOffset = start > position ? start - position : 0;
        uint64_t writeCount = std::min<uint64_t>(n - blockOffset, (end - start) - fileOffset);
        if (!m_OpenFile.WriteAt(fileOffset, block + blockOffset, size_t(writeCount)))
        {
            SetError("Couldn't write to the cache file!");
            continue;
        }
        m_BytesWritten += writeCount;
        // A CRC depends on the order of the bytes; m_WriteOrder makes that the payload order,
        // whatever order the directory lists.
        if (m_ExpectedCrc != 0)
            m_RunningCrc = Crc32Update(m_RunningCrc, block + blockOffset, size_t(writeCount));
        if (fileOffset + writeCount < end - start)
            break; // the block ends inside this file
        EngineString path = JoinPath(m_CacheFolder, name);
        CloseOpenFile();
        // The path is published only after the file is closed, so whoever sees it in the list
        // finds a complete file.
        ScopedMutexLock lock(m_FilesMutex);
        m_Files[index].path = path;
    }
}

void FileStream::CloseOpenFile()
{
    m_OpenFile.Close();
    m_OpenFileName.clear();
}

bool FileStream::FinishFiles()
{
    // An earlier error returns without a new message, so its own text stays in place.
    if (m_Aborted || HasError())
        return false;
    // A payload that ended early must not pass for a complete download.
    if (!m_DirectoryRead)
    {
        SetError(kCantReadDirectoryMessage);
        return false;
    }
    {
        ScopedMutexLock lock(m_FilesMutex);
        for (const ArchiveFileEntry& entry : m_Files)
        {
            // This finds a file whose last bytes never came, even when no CRC was given to reveal
            // it.
            if (entry.path.empty())
            {
                SetError("Bad file length.");
                return false;
            }
        }
    }
    if (m_ExpectedCrc != 0)
    {
        uint32_t calculated = Crc32Finish(m_RunningCrc);
        if (calculated != m_ExpectedCrc)
        {
            m_Error = FormatString(
                "CRC Mismatch. Provided %x, calculated %x from downloaded data. Will not load AssetBundle",
                m_ExpectedCrc, calculated);
            return false;
        }
    }
    return FinalizeFiles();
}

bool FileStream::CreateMemoryCacheFolder()
{
    GetFileSystem()->MountMemoryFileSystem();
    // From here on an empty m_CacheFolder means that no folder has been found yet; the numbered
    // search below relies on it.
    m_CacheFolder.clear();
    EngineString firstName;
    {
        ScopedMutexLock lock(m_FilesMutex);
        if (!m_Files.empty())
            firstName = m_Files.front().name;
    }
    EngineString component = GetFileNamePart(firstName);
    if (!component.empty() && IsBundleFolderName(component))
    {
        EngineString candidate = EngineString(kMemoryRoot) + component;
        if (NothingAt(candidate.c_str()) && GetFileSystem()->CreateDirectoryRecursive(candidate.c_str()))
            m_CacheFolder = candidate;
    }
    // Takes the first free number from 1 to 9999, so with -1 taken the folder ends in -2. The loop
    // does not run when the bundle's own name was free.
    for (int number = 1; m_CacheFolder.empty() && number < 10000; ++number)
    {
        EngineString candidate = JoinPath(kMemoryRoot, FormatString("ZentuWebStream-%d", number));
        if (NothingAt(candidate.c_str()) && GetFileSystem()->CreateDirectoryRecursive(candidate.c_str()))
            m_CacheFolder = candidate;
    }
    if (m_CacheFolder.empty())
    {
        SetError("Couldn't create cache directory!");
        return false;
    }
    return true;
}

bool FileStream::CreateDiskCacheFolder(const EngineString& cacheName, const Hash128& hash, uint64_t payloadSize)
{
    BundleCache& cache = *GetBundleDiskCache().GetCurrentCache();
    EngineString finalFolder = cache.GetCachePath(GetCacheFolderName(cacheName.c_str(), hash).c_str(), false);
    if (IsDirectoryCreated(finalFolder.c_str()) && !DeleteFileOrDirectory(finalFolder.c_str()))
    {
        SetError("Couldn't remove existing cached file.");
        return false;
    }
    // This is only a name until CreateDirectory below. If the space check fails, the destructor
    // finds no directory and has nothing to remove.
    m_CacheFolder = NewTempCacheFolder();
    uint64_t used = cache.GetUsedBytes();
    uint64_t maximum = cache.GetMaximumBytes();
    // Testing used >= maximum first keeps the unsigned subtraction from wrapping. With 900 of 1000
    // bytes used, a payload of 200 exceeds the 100 left and MakeRoom is asked for 200.
    if ((used >= maximum || payloadSize > maximum - used) && !cache.MakeRoom(payloadSize))
    {
        SetError("Not enough space in cache to write file.");
        return false;
    }
    if (m_CacheFolder.empty() || !CreateDirectory(m_CacheFolder.c_str()))
    {
        SetError("Couldn't create cache directory!");
        return false;
    }
    return true;
}

bool FileStream::FinalizeDiskCacheFiles(const EngineString& cacheName, const Hash128& hash)
{
    // The names are copied so that the file work below runs without holding the list lock.
    EngineStringList names;
    {
        ScopedMutexLock lock(m_FilesMutex);
        for (const ArchiveFileEntry& entry : m_Files)
            names.push_back(entry.name);
    }
    size_t infoSize = WriteEntryInfoNow(m_CacheFolder.c_str(), names);
    if (infoSize == 0)
    {
        SetError("Couldn't write cache header file.");
        return false;
    }
    m_BytesWritten += infoSize;
    // The lock file is closed and deleted before the move so that it does not travel into the
    // cache with the bundle's files.
    m_LockFile.Release();
    DeleteFileOrDirectory(JoinPath(m_CacheFolder, "__lock").c_str());

    BundleCache& cache = *GetBundleDiskCache().GetCurrentCache();
    EngineString folderName = GetCacheFolderName(cacheName.c_str(), hash);
    EngineString destination = cache.GetCachePath(folderName.c_str(), false);
    // The first download into a fresh cache makes the cache folder itself.
    CreateDirectoryRecursive(GetParentDirectory(destination).c_str());
    if (!MoveIntoCache(m_CacheFolder.c_str(), destination.c_str()))
    {
        SetError("Couldn't move cache data into place.");
        return false;
    }
    for (const EngineString& name : names)
        SetExcludedFromBackup(JoinPath(destination, name).c_str(), true);
    PrintToConsole("%s cached to %s\n", cacheName.c_str(), destination.c_str());
    // The entry is added only after the move, so a failed move leaves no entry for a folder that
    // is not there.
    cache.AddEntry(destination.c_str(), int64_t(m_BytesWritten));
    return true;
}

/*
 * Keeps an index of download folders ordered by last use and deletes folders that have expired or
 * whose space is needed. The first GetBundleDiskCache call opens the cache, and ReadCacheIndex
 * starts a thread that hands the folders on disk to AddEntry. MakeRoom evicts from the old end of
 * the index, while TouchEntry re-sorts a folder under its new time. One mutex per cache guards its
 * entries and used bytes; a separate global mutex guards creating and destroying the process-wide
 * cache.
 */
#include "Runtime/Serialization/BundleDiskCache.h"

#include <ctime>

#include "Runtime/Core/Files/File.h"
#include "Runtime/Core/Files/FileUtilities.h"
#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Utilities/PathUtilities.h"
#include "Runtime/Core/Utilities/StartupCallbacks.h"
#include "Runtime/Core/Utilities/StringUtilities.h"
#include "Runtime/Serialization/BundleCacheFiles.h"

namespace
{
int64_t Now()
{
    return int64_t(std::time(nullptr));
}

Mutex g_DiskCacheMutex;
BundleDiskCache* g_DiskCache = nullptr;
} // namespace

BundleCache::~BundleCache()
{
    // The scan loop polls this flag, so setting it ends the scan early. The thread works on this
    // object and must be gone before the members are destroyed.
    m_IndexComplete = true;
    m_IndexThread.WaitForExit(true);
}

EngineString BundleCache::GetCachePath(const char* name, bool create) const
{
    EngineString path = JoinPath(m_Path, name);
    return GetCacheRootSubpath(path.c_str(), create);
}

void BundleCache::ReadCacheIndex(const char* name, bool startThread)
{
    m_Path = name;
    // Set first as the default: ReadCacheIndexInfo replaces it only when the information file has
    // a first line.
    m_ExpiryTime = Now() + m_ExpirationDelay;
    ReadCacheIndexInfo(GetCachePath("", false).c_str(), m_ExpiryTime);
    if (!startThread)
    {
        m_IndexComplete = true;
        return;
    }
    m_IndexComplete = false;
    {
        ScopedMutexLock lock(m_Mutex);
        m_UsedBytes = 0;
        m_Entries.clear();
    }
    m_IndexThread.SetName("ReadCacheIndex");
    if (!m_IndexThread.Run(ScanCacheIndex, this))
        m_IndexComplete = true;
}

void* BundleCache::ScanCacheIndex(void* argument)
{
    BundleCache& cache = *static_cast<BundleCache*>(argument);
    FolderContents children;
    GetFolderContentsAtPath(cache.GetCachePath("", false).c_str(), children);
    for (const EngineString& child : children)
    {
        if (cache.m_IndexComplete)
            break;
        // Only folders are downloads; a plain file such as the cache's own "__info" must not
        // become an entry.
        if (IsDirectoryCreated(child.c_str()))
            cache.AddEntry(child.c_str(), int64_t(GetFolderSize(child.c_str())));
        if (cache.m_IndexThread.IsQuitSignaled())
            break;
    }
    // WriteCacheIndexInfo locks this mutex again, so it has to be recursive.
    ScopedMutexLock lock(cache.m_Mutex);
    cache.WriteCacheIndexInfo(false);
    cache.m_IndexComplete = true;
    return nullptr;
}

void BundleCache::AddEntry(const char* folder, int64_t size)
{
    // Read before taking the lock: the file read may be slow and the index is shared.
    int64_t time = 0;
    if (!ReadCacheInfoFile(folder, &time, nullptr))
        time = 0;
    // Time 0 stands for unreadable information: the folder is kept but sorts among the oldest, so
    // it is evicted early. With the delay of 12960000 and a present time of 1700000000, folders
    // last used before 1687040000 are deleted.
    if (time >= 1 && time < Now() - m_ExpirationDelay)
    {
        DeleteFileOrDirectory(folder);
        return;
    }
    ScopedMutexLock lock(m_Mutex);
    m_UsedBytes += uint64_t(size);
    m_Entries.insert(BundleCacheEntry{EngineString(folder), size, time});
}

bool BundleCache::MakeRoom(uint64_t bytes)
{
    ScopedMutexLock lock(m_Mutex);
    // Folders added past the maximum must not make the free space wrap around to plenty.
    auto freeBytes = [this] { return m_UsedBytes >= m_MaximumBytes ? 0 : m_MaximumBytes - m_UsedBytes; };
    // Starts at the oldest entry. With a maximum of 100, 90 used and 30 wanted, evicting entries
    // of 15 and 10 leaves 35 free and ends the walk.
    for (auto it = m_Entries.begin(); it != m_Entries.end() && freeBytes() < bytes;)
    {
        const char* folder = it->folder.c_str();
        if (!IsDirectoryCreated(folder) || IsFileLocked(folder) || !DeleteFileOrDirectory(folder))
        {
            // A locked or undeletable folder keeps its entry and its counted size; the next newer
            // one is tried.
            ++it;
            continue;
        }
        m_UsedBytes -= uint64_t(it->size);
        it = m_Entries.erase(it);
    }
    return freeBytes() >= bytes;
}

void BundleCache::TouchEntry(const char* folder, int64_t time)
{
    ScopedMutexLock lock(m_Mutex);
    for (auto it = m_Entries.begin(); it != m_Entries.end(); ++it)
    {
        if (it->folder == folder)
        {
            // The sort key of a set element cannot change in place, so the entry is copied, erased
            // and inserted again. Erasing invalidates the iterator, hence the return.
            BundleCacheEntry entry = *it;
            m_Entries.erase(it);
            entry.lastUsed = time;
            m_Entries.insert(entry);
            return;
        }
    }
}

void BundleCache::WriteCacheIndexInfo(bool resetExpiry)
{
    EngineString folder = GetCachePath("", false);
    if (!IsDirectoryCreated(folder.c_str()))
        return;
    ScopedMutexLock lock(m_Mutex);
    if (resetExpiry)
        m_ExpiryTime = Now() + m_ExpirationDelay;
    // The set is sorted by last use, so its first entry is the oldest.
    int64_t oldest = m_Entries.empty() ? 0 : m_Entries.begin()->lastUsed;
    EngineString text = FormatString("%llu\n%d\n%llu\n", (unsigned long long)m_ExpiryTime, 1,
                                     (unsigned long long)oldest);
    EngineString path = JoinPath(folder, "__info");
    File file;
    if (!file.Open(path.c_str(), kFileWrite, File::kRetryOpen))
        return;
    SetFileFlags(path.c_str(), 10, 10);
    file.Write(text.data(), text.size());
    file.Close();
}

uint64_t BundleCache::GetUsedBytes()
{
    ScopedMutexLock lock(m_Mutex);
    return m_UsedBytes;
}

void BundleCache::WaitForIndex()
{
    m_IndexThread.WaitForExit(false);
}

std::vector<BundleCacheEntry> BundleCache::GetEntries()
{
    ScopedMutexLock lock(m_Mutex);
    return std::vector<BundleCacheEntry>(m_Entries.begin(), m_Entries.end());
}

BundleDiskCache::~BundleDiskCache()
{
    ZentuDelete(m_Current, kMemFile);
}

void BundleDiskCache::SetCurrentCache(const char* name, uint64_t maximumBytes)
{
    // Deleting the old cache waits for its index thread; pointers from GetCurrentCache die with
    // it.
    ZentuDelete(m_Current, kMemFile);
    m_Current = ZentuNew<BundleCache>(kMemFile);
    m_Current->SetMaximumBytes(maximumBytes);
    m_Current->ReadCacheIndex(name, true);
}

BundleDiskCache& GetBundleDiskCache()
{
    // Held through the whole set-up, so a racing thread waits and gets the finished cache.
    ScopedMutexLock lock(g_DiskCacheMutex);
    if (g_DiskCache == nullptr)
    {
        g_DiskCache = ZentuNew<BundleDiskCache>(kMemFile);
        g_DiskCache->SetCurrentCache("Shared", 9223372036854775807ull);
        CleanTempCacheFolders();
    }
    return *g_DiskCache;
}

void DestroyBundleDiskCache()
{
    ScopedMutexLock lock(g_DiskCacheMutex);
    ZentuDelete(g_DiskCache, kMemFile);
    // Null lets a later GetBundleDiskCache create the cache afresh.
    g_DiskCache = nullptr;
}

namespace
{
void DestroyBundleDiskCacheCallback(void*)
{
    DestroyBundleDiskCache();
}
InitCleanupRegistration g_BundleDiskCacheCleanup(nullptr, DestroyBundleDiskCacheCallback);
} // namespace

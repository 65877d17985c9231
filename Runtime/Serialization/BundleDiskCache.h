#pragma once
// The download cache on disk: web archives unpacked into one folder per download (layout in
// BundleCacheFiles.h), an index of those folders ordered by last use, eviction of the least recently
// used folders when space is needed, and removal of folders past their expiry when the index is
// built.
//
// The process has one BundleDiskCache with one current cache folder, "Shared", of unlimited size.
// Opening a cache folder starts a thread ("ReadCacheIndex") that builds its index from the disk;
// until it finishes, MakeRoom sees only the folders found so far. The index thread, decompression
// threads finishing downloads and the main thread use a cache at the same time: the used bytes and
// the index are guarded by the cache's mutex, and every operation below may be called from any
// thread. Each operation costs file-system calls; none is for a per-frame path.
#include <atomic>
#include <cstdint>
#include <set>
#include <vector>

#include "Runtime/Core/Memory/EngineString.h"
#include "Runtime/Core/Memory/STLAllocator.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/Thread.h"

struct BundleCacheEntry
{
    EngineString folder; // full path
    int64_t size = 0;
    int64_t lastUsed = 0;
};

class BundleCache
{
public:
    BundleCache() = default;
    ~BundleCache(); // stops the index thread and waits for it
    BundleCache(const BundleCache&) = delete;
    BundleCache& operator=(const BundleCache&) = delete;

    // Opens the cache folder of that name below the root: expiry from its information file, then
    // the index, built by the index thread with startThread, else left as it is.
    void ReadCacheIndex(const char* name, bool startThread);
    // The cache folder's path joined with name (see GetCacheRootSubpath).
    EngineString GetCachePath(const char* name, bool create) const;

    // Indexes a download folder with its size, or deletes it when its entry information says it
    // expired.
    void AddEntry(const char* folder, int64_t size);
    // Evicts the least recently used folders that are not locked until bytes are free; whether
    // they are.
    bool MakeRoom(uint64_t bytes);
    // Gives an indexed folder a new last-use time.
    void TouchEntry(const char* folder, int64_t time);
    // Writes the cache information file when the cache folder exists, with a new expiry when asked.
    void WriteCacheIndexInfo(bool resetExpiry);

    uint64_t GetUsedBytes();
    uint64_t GetMaximumBytes() const { return m_MaximumBytes; }
    void SetMaximumBytes(uint64_t bytes) { m_MaximumBytes = bytes; }
    int64_t GetExpiryTime() const { return m_ExpiryTime; }
    int32_t GetExpirationDelay() const { return m_ExpirationDelay; }
    bool IsIndexComplete() const { return m_IndexComplete.load(); }
    // Blocks until the index thread has finished its scan.
    void WaitForIndex();
    // The index in last-use order, oldest first (a copy).
    std::vector<BundleCacheEntry> GetEntries();

private:
    struct OlderFirst
    {
        bool operator()(const BundleCacheEntry& a, const BundleCacheEntry& b) const { return a.lastUsed < b.lastUsed; }
    };
    // Equal times keep their insertion order: a new entry goes behind its equals.
    typedef std::multiset<BundleCacheEntry, OlderFirst, stl_allocator<BundleCacheEntry, kMemFile>> EntrySet;

    static void* ScanCacheIndex(void* cache);

    EngineString m_Path;
    int64_t m_ExpiryTime = 2147483647;
    uint64_t m_UsedBytes = 0;
    uint64_t m_MaximumBytes = 9223372036854775807ull;
    int32_t m_ExpirationDelay = 12960000; // 150 days
    Thread m_IndexThread;
    Mutex m_Mutex;
    std::atomic<bool> m_IndexComplete{true};
    EntrySet m_Entries ZENTU_GUARDED_BY(m_Mutex);
};

class BundleDiskCache
{
public:
    BundleDiskCache() = default;
    ~BundleDiskCache();
    BundleCache* GetCurrentCache() { return m_Current; }
    // Replaces the current cache by the folder of that name with a size limit.
    void SetCurrentCache(const char* name, uint64_t maximumBytes);

private:
    BundleCache* m_Current = nullptr;
};

// The process-wide cache, created on first use (one creation even when threads race): opens
// "Shared" and deletes interrupted downloads.
BundleDiskCache& GetBundleDiskCache();
// Shutdown (and tests that move the Library folder): stops the index thread and forgets the cache.
void DestroyBundleDiskCache();

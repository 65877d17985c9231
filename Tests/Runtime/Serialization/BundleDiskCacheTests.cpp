/*
 * Tests the bundle cache on disk: folder names, the information files, the scan that builds the
 * index, eviction and the clearing of the temporary area. MakeEntry lays out entry folders of a
 * chosen size and age, and OpenShared then opens the cache and waits for its scan, so a test
 * prepares the disk first and opens afterwards. HeldLock plays another process that is using a
 * file. The remaining tests call the free functions for moving and creating folders directly.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <ctime>

#include "Runtime/Core/Files/FileEntry.h"
#include "Runtime/Core/Files/FileSystem.h"
#include "Runtime/Serialization/BundleCacheFiles.h"
#include "Runtime/Serialization/BundleDiskCache.h"
#include "Tests/Runtime/Serialization/WebArchiveTestSupport.h"

namespace
{
// The value low fills the first eight bytes in memory and high the last eight, which decides the
// order of the digits in the folder name key.
Hash128 MakeHash(uint64_t low, uint64_t high)
{
    Hash128 hash;
    hash.u64[0] = low;
    hash.u64[1] = high;
    return hash;
}

// Holds an exclusive advisory lock on a file for as long as it lives, as a writer in another
// process would.
class HeldLock
{
public:
    explicit HeldLock(const std::string& path)
    {
        // An flock lock belongs to this one opening of the file, so an attempt through another
        // opening conflicts with it even within the same process.
        m_Descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT, 0644);
        EXPECT_EQ(::flock(m_Descriptor, LOCK_EX), 0);
    }
    // Closing the only descriptor also gives up the lock.
    ~HeldLock() { ::close(m_Descriptor); }

private:
    int m_Descriptor;
};
} // namespace

class BundleDiskCacheTest : public WebArchiveTest
{
protected:
    std::string Shared() const { return CacheRoot() + "/Shared"; }

    // An entry folder with one file of size bytes and, unless ageDays is negative, an entry
    // information file written ageDays ago.
    std::string MakeEntry(const std::string& name, size_t size, int ageDays)
    {
        std::string folder = Shared() + "/" + name;
        MakeDirs(folder);
        WriteFile(folder + "/data.bin", std::string(size, 'd'));
        if (ageDays >= 0)
        {
            EngineStringList names;
            names.push_back("data.bin");
            // The age is widened to 64 bits before it is multiplied by the 86400 seconds of a day,
            // and the result is taken from the current time.
            EXPECT_GT(WriteEntryInfo(folder.c_str(), names, int64_t(std::time(nullptr)) - int64_t(ageDays) * 86400), 0u);
        }
        return folder;
    }

    // Opens the cache and waits until the scan is done. Without the wait, a test could look at
    // entries and folders before the index exists.
    BundleCache& OpenShared()
    {
        BundleCache& cache = *GetBundleDiskCache().GetCurrentCache();
        cache.WaitForIndex();
        return cache;
    }
};

TEST_F(BundleDiskCacheTest, Sha1HexMatchesTheStandardDigest)
{
    EXPECT_EQ(Sha1Hex("abc", 3), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(Sha1Hex("", 0), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

TEST_F(BundleDiskCacheTest, FolderNameDependsOnFileNameAndHashOnly)
{
    Hash128 zero;
    Hash128 one = MakeHash(0x0123456789abcdefull, 0x1ull);
    // The folders and the query are cut away, and the digest covers only the nine characters of
    // "level.bin".
    EXPECT_EQ(GetCacheFolderName("http://a/b/level.bin?x=1&y=2", zero), Sha1Hex("level.bin", 9));
    EXPECT_EQ(GetCacheFolderName("http://other/level.bin", zero), GetCacheFolderName("level.bin", zero));
    // Hash bytes in memory order, each byte high nibble first.
    std::string key = "level.binefcdab89674523010100000000000000";
    EXPECT_EQ(GetCacheFolderName("http://a/level.bin", one), Sha1Hex(key.data(), key.size()));
    // The same file name with another hash has to land in another folder, so versions of a bundle
    // can lie side by side.
    EXPECT_NE(GetCacheFolderName("http://a/level.bin", one), GetCacheFolderName("http://a/level.bin", MakeHash(2, 0)));
    // A SHA-1 digest has 20 bytes, written as two hex digits each.
    EXPECT_EQ(GetCacheFolderName("http://a/level.bin", one).size(), 40u);
}

TEST_F(BundleDiskCacheTest, EntryInformationFileRoundTripsAndRejectsShortFiles)
{
    std::string folder = Path("entry");
    MakeDirs(folder);
    EngineStringList names;
    names.push_back("a/b.txt");
    names.push_back("c");
    size_t size = WriteEntryInfo(folder.c_str(), names, 1234567);
    // The lines are the marker -1, the time of last use, the number of names, and then one name
    // per line.
    EXPECT_EQ(ReadFile(folder + "/__info"), "-1\n1234567\n2\na/b.txt\nc\n");
    EXPECT_EQ(size, ReadFile(folder + "/__info").size());
    int64_t time = 0;
    EngineStringList read;
    EXPECT_TRUE(ReadCacheInfoFile(folder.c_str(), &time, &read));
    EXPECT_EQ(time, 1234567);
    EXPECT_EQ(read, names);

    // Each text is read twice, once asking for the names and once with null in their place. The
    // two differ for a count of 2 with only one name: this fails only when the names are wanted. A
    // line beyond the counted names does no harm.
    struct Case
    {
        const char* text;
        bool withNames;
        bool withoutNames;
    } cases[] = {
        {"", false, false},
        {"5\n1\n0\n", false, false},          // a cache information file, not an entry's
        {"-1\n", false, false},
        {"-1\n77\n", false, false},
        {"-1\n77\n0\n", false, true},         // count 0 still needs a fourth line
        {"-1\n77\n2\nonly\n", false, true},
        {"-1\n77\n1\none\nextra\n", true, true},
        {"-1\n\n77\n\n1\none\n", true, true}, // empty lines are dropped
    };
    for (const Case& c : cases)
    {
        WriteFile(folder + "/__info", c.text);
        EXPECT_EQ(ReadCacheInfoFile(folder.c_str(), &time, &read), c.withNames) << c.text;
        EXPECT_EQ(ReadCacheInfoFile(folder.c_str(), &time, nullptr), c.withoutNames) << c.text;
    }
    EXPECT_FALSE(ReadCacheInfoFile(Path("missing").c_str(), &time, nullptr));
}

TEST_F(BundleDiskCacheTest, CacheInformationFileSetsTheExpiry)
{
    MakeDirs(Shared());
    WriteFile(Shared() + "/__info", "1900000000\n");
    int64_t expiry = 0;
    // The file has only its first line, so the read reports failure, but the expiry it found is
    // handed out all the same and the cache takes it over.
    EXPECT_FALSE(ReadCacheIndexInfo(Shared().c_str(), expiry));
    EXPECT_EQ(expiry, 1900000000);
    BundleCache& cache = OpenShared();
    EXPECT_EQ(cache.GetExpiryTime(), 1900000000);
    // The scan rewrote the file in full.
    EXPECT_EQ(ReadFile(Shared() + "/__info"), "1900000000\n1\n0\n");
    // The same read succeeds now that the scan has written the missing lines.
    EXPECT_TRUE(ReadCacheIndexInfo(Shared().c_str(), expiry));
}

TEST_F(BundleDiskCacheTest, ScanIndexesFoldersDropsExpiredOnesAndOrdersByLastUse)
{
    // The ages 151 and 149 lie on either side of the expiry limit: the first folder is deleted by
    // the scan, the second stays.
    std::string old = MakeEntry("old", 100, 151);
    std::string recent = MakeEntry("recent", 200, 149);
    // Without an information file the time of last use counts as 0. Such a folder is sorted first
    // as the oldest, but it is not dropped as expired.
    std::string unknown = MakeEntry("unknown", 300, -1);
    std::string today = MakeEntry("today", 400, 0);
    BundleCache& cache = OpenShared();
    EXPECT_FALSE(PathExists(old));
    std::vector<BundleCacheEntry> entries = cache.GetEntries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].folder.c_str(), unknown);
    EXPECT_EQ(entries[0].lastUsed, 0);
    EXPECT_EQ(entries[1].folder.c_str(), recent);
    EXPECT_EQ(entries[2].folder.c_str(), today);
    // What the folder holds beyond its 200 data bytes is the information file. The one of "today"
    // is equally long, as it has the same file name and a time with as many digits; "unknown" has
    // none and counts 300 alone.
    uint64_t infoBytes = GetFolderSize(recent.c_str()) - 200;
    EXPECT_EQ(cache.GetUsedBytes(), 300 + (200 + infoBytes) + (400 + infoBytes));
    // The oldest entry's time closes the cache information file.
    std::string info = ReadFile(Shared() + "/__info");
    // The first line holds the expiry and is skipped. The closing 0 is the time of "unknown", the
    // oldest entry.
    EXPECT_EQ(info.substr(info.find('\n')), "\n1\n0\n");

    // Ten seconds ahead of now puts this entry behind "today", which was stamped moments ago.
    cache.TouchEntry(unknown.c_str(), int64_t(std::time(nullptr)) + 10);
    entries = cache.GetEntries();
    EXPECT_EQ(entries.back().folder.c_str(), unknown);
}

TEST_F(BundleDiskCacheTest, MakeRoomEvictsTheOldestUnlockedFolders)
{
    std::string oldest = MakeEntry("oldest", 1000, 30);
    std::string locked = MakeEntry("locked", 1000, 20);
    std::string newer = MakeEntry("newer", 1000, 10);
    std::string newest = MakeEntry("newest", 1000, 1);
    BundleCache& cache = OpenShared();
    EXPECT_TRUE(cache.MakeRoom(1u << 30)) << "an unlimited cache evicts nothing";
    EXPECT_TRUE(PathExists(oldest));

    uint64_t used = cache.GetUsedBytes();
    // The four folders hold equally large files, so a quarter of the total is the size of one.
    uint64_t entrySize = used / 4;
    // With the limit at exactly the used size, a request for even one byte has to evict something.
    cache.SetMaximumBytes(used);
    // The lock is on the data file, and that is enough to protect the whole folder.
    HeldLock lock(locked + "/data.bin");
    // One byte more than an entry: removing "oldest" falls just short, so a second folder must go.
    // "locked" is next by age but is passed over, and "newer" goes instead.
    EXPECT_TRUE(cache.MakeRoom(entrySize + 1));
    EXPECT_FALSE(PathExists(oldest));
    EXPECT_TRUE(PathExists(locked));
    EXPECT_FALSE(PathExists(newer));
    EXPECT_TRUE(PathExists(newest));
    EXPECT_EQ(cache.GetUsedBytes(), used - 2 * entrySize);
    // Only the locked folder and the newest are left; more than both cannot be freed.
    EXPECT_FALSE(cache.MakeRoom(used));
    EXPECT_FALSE(PathExists(newest));
    EXPECT_TRUE(PathExists(locked));
}

TEST_F(BundleDiskCacheTest, OpeningTheCacheCleansInterruptedDownloads)
{
    // Three leftovers: a folder without a lock file, one whose lock file nobody holds, and one
    // whose lock is held. Only the last counts as a download in progress.
    std::string temp = CacheRoot() + "/Temp";
    MakeDirs(temp + "/nolock");
    WriteFile(temp + "/nolock/file", "x");
    MakeDirs(temp + "/stale");
    WriteFile(temp + "/stale/__lock", "");
    MakeDirs(temp + "/active");
    WriteFile(temp + "/active/__lock", "");
    // The lock has to be taken before the cache is opened, because the cleaning happens during the
    // opening.
    HeldLock writer(temp + "/active/__lock");
    OpenShared();
    EXPECT_FALSE(PathExists(temp + "/nolock"));
    EXPECT_FALSE(PathExists(temp + "/stale"));
    EXPECT_TRUE(PathExists(temp + "/active"));
}

TEST_F(BundleDiskCacheTest, MoveIntoCacheNeedsTheParentAndAFreeDestination)
{
    std::string from = Path("download");
    MakeDirs(from);
    WriteFile(from + "/f", "x");
    // A missing parent is not created on the way; the move just fails.
    EXPECT_FALSE(MoveIntoCache(from.c_str(), Path("missing/parent/dest").c_str()));
    MakeDirs(Path("taken"));
    // An existing destination is refused even when it is empty. The successful move below also
    // shows that the two refusals left the source in place.
    EXPECT_FALSE(MoveIntoCache(from.c_str(), Path("taken").c_str()));
    EXPECT_TRUE(MoveIntoCache(from.c_str(), Path("dest").c_str()));
    EXPECT_EQ(ReadFile(Path("dest/f")), "x");
    EXPECT_FALSE(PathExists(from));
}

TEST_F(BundleDiskCacheTest, CreateDirectoryRecursiveOnDiskAndInMemory)
{
    // An empty path has nothing to create and counts as success, as does a folder that already
    // exists, further down.
    EXPECT_TRUE(CreateDirectoryRecursive(""));
    EXPECT_TRUE(CreateDirectoryRecursive(Path("a/b/c").c_str()));
    EXPECT_TRUE(PathExists(Path("a/b/c")));
    EXPECT_TRUE(CreateDirectoryRecursive(Path("a/b").c_str()));
    WriteFile(Path("a/file"), "x");
    // A file stands where a folder is needed, so the path cannot be completed.
    EXPECT_FALSE(CreateDirectoryRecursive(Path("a/file/d").c_str()));

    // The mount has to come before the first path that starts with "mem:/".
    GetFileSystem()->MountMemoryFileSystem();
    EXPECT_TRUE(CreateDirectoryRecursive("mem:/x/y/z"));
    FileEntry entry("mem:/x/y/z");
    EXPECT_TRUE(entry.IsDirectoryCreated());
}

TEST_F(BundleDiskCacheTest, TemporaryFoldersAreFreshAndBelowTemp)
{
    EngineString first = NewTempCacheFolder();
    EngineString second = NewTempCacheFolder();
    EXPECT_NE(first, second);
    std::string prefix = CacheRoot() + "/Temp/";
    // A reverse search limited to position 0 can only match at the start, so this checks that the
    // path begins with the prefix.
    ASSERT_EQ(std::string(first.c_str()).rfind(prefix, 0), 0u);
    EXPECT_EQ(first.size(), prefix.size() + 32);
    // The folder has already been made, not merely named, when the call returns.
    EXPECT_TRUE(PathExists(first.c_str()));
}

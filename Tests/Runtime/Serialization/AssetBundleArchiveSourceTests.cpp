/*
 * Checks how the different archive sources name the archive a bundle came from, and how long they
 * hold on to what backs it. Download builds a small archive in memory and feeds it to a web stream
 * in one piece, so the stream is finished before a source is made from it. The other sources are
 * tested on a real cache folder and on a hand-filled record.
 */
#include <gtest/gtest.h>

#include "Runtime/Core/Utilities/Hashes.h"
#include "Runtime/Serialization/AssetBundleArchiveSource.h"
#include "Runtime/Serialization/FileStream.h"
#include "Runtime/Serialization/WebStream.h"
#include "Tests/Runtime/Serialization/WebArchiveTestSupport.h"

class AssetBundleArchiveSourceTest : public WebArchiveTest
{
protected:
    // A stored archive delivered in one call, which finishes it on return.
    static WebStream& Download(const char* cacheName, const std::vector<ArchiveFile>& files)
    {
        WebStream* stream = StartDecompressionThread(cacheName, 0, 0, 0);
        // This reference passes to the caller, who drops it with Release once a source holds the
        // stream.
        stream->Retain();
        BuiltArchive archive = BuildArchive(files, ArchiveLayout());
        stream->ReceiveData(archive.bytes.data(), archive.bytes.size(), true);
        stream->StopAndFinish();
        return *stream;
    }
};

TEST_F(AssetBundleArchiveSourceTest, WebStreamNamesItsFirstFileOrItsCacheFolder)
{
    const std::vector<ArchiveFile> files = {{"CAB-12ab", "table"}, {"CAB-12ab.resS", "bytes"}};
    struct Case
    {
        // Null means a download without caching; the other case goes through the cache.
        const char* cacheName;
    } cases[] = {{nullptr}, {"http://host/bundles/characters.zentu3d"}};
    for (const Case& c : cases)
    {
        WebStream& stream = Download(c.cacheName, files);
        ASSERT_FALSE(stream.HasFailed()) << stream.GetError();
        {
            WebStreamArchiveSource source(stream);
            // The web request lets go first; the bundle's reference keeps the stream and its files.
            stream.Release();
            // Without a cache name the first file's name identifies the archive, not that of
            // "CAB-12ab.resS" after it.
            EngineString expected = c.cacheName ? stream.GetFileStream()->GetCacheFolder() : EngineString("CAB-12ab");
            EXPECT_EQ(source.GetArchiveFileName(), expected);
            EXPECT_TRUE(stream.IsDone());
        }
    }
}

TEST_F(AssetBundleArchiveSourceTest, CacheFolderIsLockedWhileTheBundleLives)
{
    std::string folder = CacheRoot() + "/Shared/0123";
    MakeDirs(folder);
    {
        // The inner scope ends the source's life. The lock file has to be there while the source
        // exists.
        CacheFolderArchiveSource source(folder.c_str());
        EXPECT_TRUE(source.IsLocked());
        EXPECT_EQ(source.GetArchiveFileName(), EngineString(folder.c_str()));
        EXPECT_TRUE(PathExists(folder + "/__lock"));
    }
    ArchiveRecordSource record;
    record.files = {"CAB-1"};
    // The file list is already filled here, but it is not used for the name until ready is set.
    EXPECT_EQ(record.GetArchiveFileName(), "") << "not ready";
    record.ready = true;
    EXPECT_EQ(record.GetArchiveFileName(), "CAB-1");
}

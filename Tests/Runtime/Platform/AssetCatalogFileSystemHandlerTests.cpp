/*
 * Checks the read-only file system that serves names starting with "res:" from the res folder of
 * the app bundle. The fixture writes real files under a temporary root, points the bundle path at
 * it and then mounts the catalog, so each test works on known bytes. Tests go through FileEntry,
 * File and FileAccessor, and ask the handler for its position where the accessor gives none. The
 * mount and the bundle path are global state, so TearDown undoes both before the base fixture's
 * own teardown.
 */
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Core/Files/AppFolders.h"
#include "Runtime/Core/Files/File.h"
#include "Runtime/Core/Files/FileAccessor.h"
#include "Runtime/Core/Files/FileEntry.h"
#include "Runtime/Core/Files/FileSystem.h"
#include "Runtime/Core/Files/LocalFileSystemHandler.h"
#include "Runtime/Platform/AssetCatalogFileSystemHandler.h"
#include "Tests/Runtime/Core/Files/FileTestSupport.h"

namespace
{
class AssetCatalog : public FileSystemTest
{
protected:
    void SetUp() override
    {
        FileSystemTest::SetUp();
        AppSetBundlePath(m_Root.c_str());
        MakeDir(Path("res"));
        // The asset is 120 bytes: 100 times 'a', then 20 times 'z', so a read near the end shows
        // by its content that it started at the right offset.
        WriteText(Path("res/asset"), std::string(120, 'a').replace(100, 20, std::string(20, 'z')));
        WriteText(Path("res/empty"), "");
        WriteText(Path("secret"), "outside the catalog");
        MountAssetCatalogFileSystem();
    }
    void TearDown() override
    {
        UnmountAssetCatalogFileSystem();
        AppSetBundlePath(nullptr);
        FileSystemTest::TearDown();
    }
};
} // namespace

TEST_F(AssetCatalog, AssetsAreNamedWithOrWithoutASlashAfterTheRoot)
{
    for (const char* path : {"res:asset", "res:/asset", "res://asset"})
    {
        FileEntry entry(path);
        EXPECT_STREQ(entry.GetHandler()->GetName(), "AssetCatalog") << path;
        EXPECT_TRUE(entry.Exists()) << path;
        EXPECT_EQ(entry.GetSize(), 120u) << path;
        File file;
        ASSERT_TRUE(file.Open(path, kFileRead)) << path;
        char buffer[200];
        EXPECT_EQ(file.Read(buffer, sizeof(buffer)), 120u) << path;
        EXPECT_TRUE(file.Close());
    }
    EXPECT_FALSE(FileEntry("res:missing").Exists());
    // The file is there on disk but has no bytes, and the catalog reports such an asset as not
    // existing.
    EXPECT_FALSE(FileEntry("res:empty").Exists());
    EXPECT_FALSE(FileEntry("Res:asset").Exists()); // another root: the local handler
}

TEST_F(AssetCatalog, TheCatalogIsReadOnlyAndClosed)
{
    FileEntry entry("res:asset");
    FileAccessor writer;
    EXPECT_FALSE(writer.Open(entry, kFileWrite));
    EXPECT_FALSE(writer.Open(entry, kFileReadWrite));
    EXPECT_FALSE(entry.CreateAsDir());
    EXPECT_FALSE(entry.Delete(true));
    EXPECT_FALSE(entry.IsDirectory());
    // Read back through the ordinary path, so a refused write or delete that still touched the
    // file would show here.
    EXPECT_EQ(ReadText(Path("res/asset")).size(), 120u);

    // Names never reach outside the catalog folder.
    for (const char* path : {"res:../secret", "res:/x/../../secret", "res:", "res:/"})
    {
        // In "res:/x/../../secret" the first ".." only cancels x; the second one leaves res, where
        // the file secret really lies.
        FileEntry outside(path);
        FileAccessor reader;
        EXPECT_FALSE(reader.Open(outside, kFileRead)) << path;
        EXPECT_FALSE(outside.Exists()) << path;
    }
}

TEST_F(AssetCatalog, ReadsAndSeeksStayWithinTheAsset)
{
    FileEntry entry("res:asset");
    FileAccessor reader;
    ASSERT_TRUE(reader.Open(entry, kFileRead));
    FileSystemHandler& catalog = *entry.GetHandler();
    FileEntry& open = reader.GetEntry();
    char buffer[100];
    uint64_t count = 0;
    // Asking for 100 bytes at 90 yields 120 - 90 = 30: ten 'a' and then the 20 'z'.
    EXPECT_TRUE(reader.ReadAt(90, 100, buffer, &count));
    EXPECT_EQ(count, 30u);
    EXPECT_EQ(std::string(buffer + 10, 20), std::string(20, 'z'));
    EXPECT_EQ(catalog.GetPosition(open), 120u);
    // A read starting past the end succeeds with no bytes, and the position stays at the requested
    // 130.
    EXPECT_TRUE(reader.ReadAt(130, 100, buffer, &count));
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(catalog.GetPosition(open), 130u);

    // An offset from the end counts backwards: 120 - 20 = 100.
    EXPECT_TRUE(reader.Seek(20, kFileOriginEnd));
    EXPECT_EQ(catalog.GetPosition(open), 100u);
    EXPECT_TRUE(reader.Read(100, buffer, &count));
    EXPECT_EQ(count, 20u);
    EXPECT_FALSE(reader.Seek(121, kFileOriginBegin));
    EXPECT_EQ(catalog.GetPosition(open), 120u);
    EXPECT_TRUE(reader.Seek(-20, kFileOriginCurrent));
    EXPECT_EQ(catalog.GetPosition(open), 100u);
    // An origin outside the known ones still succeeds and puts the position at 0, ignoring the 55.
    EXPECT_TRUE(reader.Seek(55, FileOrigin(9)));
    EXPECT_EQ(catalog.GetPosition(open), 0u);

    EXPECT_TRUE(reader.Close());
    EXPECT_FALSE(reader.Read(1, buffer, &count));
    EXPECT_FALSE(reader.Seek(0, kFileOriginBegin));
    EXPECT_FALSE(reader.Close());
}

TEST_F(AssetCatalog, PathQueriesAndUnmounting)
{
    {
        FileEntry entry("res:asset");
        FileSystemHandler& catalog = *entry.GetHandler();
        EXPECT_TRUE(catalog.CanHandle("res:x"));
        EXPECT_FALSE(catalog.CanHandle("/res:x"));
        EXPECT_TRUE(catalog.IsAbsolutePath("res:x"));
        EXPECT_EQ(catalog.ToAbsolutePath("x"), "res:/x");
        EXPECT_TRUE(GetFileSystem()->IsAbsolutePath("res:x"));
        EXPECT_TRUE(catalog.DeleteRecursively(entry));
    }

    // TearDown unmounts again, so a second unmount has to be harmless.
    UnmountAssetCatalogFileSystem();
    EXPECT_EQ(FileEntry("res:asset").GetHandler(), static_cast<FileSystemHandler*>(GetFileSystem()->GetLocalHandler()));
}

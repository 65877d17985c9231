/*
 * Checks the table that redirects archive names to real files. AddRedirect stores a name and its
 * target; a FileEntry constructed with that name takes over the target's path and handler, so
 * later operations go straight to the file system that holds the data. The redirect handler is
 * mounted by the first redirect and serves no files itself. Names without a redirect keep their
 * path.
 */
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Core/Files/AssetBundleFileSystem.h"
#include "Runtime/Core/Files/File.h"
#include "Runtime/Core/Files/FileEntry.h"
#include "Runtime/Core/Files/FileSystem.h"
#include "Runtime/Core/Files/LocalFileSystemHandler.h"
#include "Runtime/Core/Files/MemoryFileSystem.h"
#include "Runtime/Core/Memory/Memory.h"
#include "Tests/Runtime/Core/Files/FileTestSupport.h"

using ArchiveRedirects = FileSystemTest;

TEST_F(ArchiveRedirects, NamesAreRewrittenToTheirTargetAndBoundToItsHandler)
{
    FileSystem& fileSystem = *GetFileSystem();
    MemoryFileSystem* memory = fileSystem.MountMemoryFileSystem();
    AssetBundleFileSystem& archives = GetAssetBundleFileSystem();
    EXPECT_FALSE(archives.IsMounted());
    // Before any redirect exists, an archive name falls through to the local handler like a plain
    // path.
    EXPECT_EQ(FileEntry("archive:/CAB-1/data.resS").GetHandler(),
              static_cast<FileSystemHandler*>(fileSystem.GetLocalHandler()));

    archives.AddRedirect("archive:/CAB-1/data.resS", "mem:/cab-1/data.resS");
    EXPECT_TRUE(archives.IsMounted());
    // One or two slashes after the prefix must lead to the same redirect.
    for (const char* name : {"archive:/CAB-1/data.resS", "archive://CAB-1/data.resS"})
    {
        FileEntry entry(name);
        EXPECT_STREQ(entry.GetPath(), "mem:/cab-1/data.resS") << name;
        EXPECT_EQ(entry.GetHandler(), static_cast<FileSystemHandler*>(memory)) << name;
        EXPECT_EQ(entry.GetAccessorHandler(), static_cast<FileAccessorHandler*>(memory)) << name;
        // A copied entry must keep the binding, although its path no longer carries the archive
        // name.
        FileEntry copy(entry);
        EXPECT_EQ(copy.GetHandler(), static_cast<FileSystemHandler*>(memory)) << name;
    }

    // Names are case-sensitive, and "archive:" alone is not the prefix.
    FileEntry otherCase("archive:/cab-1/data.resS");
    EXPECT_STREQ(otherCase.GetPath(), "archive:/cab-1/data.resS");
    EXPECT_EQ(otherCase.GetHandler(), static_cast<FileSystemHandler*>(fileSystem.GetLocalHandler()));
    EXPECT_FALSE(archives.CanHandle("archive:CAB-1/data.resS"));
    EXPECT_EQ(fileSystem.FindHandler("archive:CAB-1/data.resS"),
              static_cast<FileSystemHandler*>(fileSystem.GetLocalHandler()));
}

TEST_F(ArchiveRedirects, ReadingThroughARedirectReachesTheRealFile)
{
    GetFileSystem()->MountMemoryFileSystem();
    WriteText(Path("cached.bin"), "stored on disk");
    AssetBundleFileSystem& archives = GetAssetBundleFileSystem();
    archives.AddRedirect("CAB-2/a", "mem:/first");
    // Names may omit the prefix and may start with a slash, so this is the same name as the line
    // before, and the later target wins.
    archives.AddRedirect("/CAB-2/a", Path("cached.bin").c_str());

    File file;
    ASSERT_TRUE(file.Open("archive:/CAB-2/a", kFileRead));
    char buffer[32];
    // The buffer is not terminated; count tells how much of it is valid.
    size_t count = file.Read(buffer, sizeof(buffer));
    EXPECT_EQ(std::string(buffer, count), "stored on disk");
    EXPECT_TRUE(file.Close());
}

TEST_F(ArchiveRedirects, ATargetTooLongForAnEntryFailsInsteadOfBeingCut)
{
    // The file name alone fills the capacity, so with the root in front the target cannot fit.
    std::string target = Path(std::string(kFilePathCapacity, 't'));
    GetAssetBundleFileSystem().AddRedirect("long", target.c_str());
    FileEntry entry("archive:/long");
    // The entry holds the first kFilePathCapacity - 1 characters, leaving room for the terminator.
    // It must report an error instead of looking that path up, since a cut path could name a
    // different file.
    EXPECT_EQ(std::string(entry.GetPath()), target.substr(0, kFilePathCapacity - 1));
    EXPECT_FALSE(entry.Exists());
    EXPECT_EQ(entry.GetLastError(), kFileSystemErrorOther);
}

TEST_F(ArchiveRedirects, TheHandlerItselfServesNothing)
{
    AssetBundleFileSystem& archives = GetAssetBundleFileSystem();
    FileEntry entry("archive:/x");
    EXPECT_FALSE(archives.Open(entry, kFileRead));
    EXPECT_FALSE(archives.Exists(entry));
    EXPECT_FALSE(archives.IsDirectory(entry));
    EXPECT_FALSE(archives.CreateAsDir(entry));
    EXPECT_EQ(archives.GetSize(entry), 0u);
    EXPECT_STREQ(archives.GetName(), "ArchiveRedirect");
    // The prefix is added just where it is absent, so converting an absolute path again changes
    // nothing.
    EXPECT_EQ(archives.ToAbsolutePath("x"), "archive:/x");
    EXPECT_EQ(archives.ToAbsolutePath("archive:/x"), "archive:/x");
    EXPECT_TRUE(archives.IsAbsolutePath("archive:/x"));
}

TEST_F(ArchiveRedirects, BindingAllocatesNothingAndReservedNamesAreIgnored)
{
    AssetBundleFileSystem& archives = GetAssetBundleFileSystem();
    archives.AddRedirect("CAB-0123456789abcdef0123456789abcdef/sharedassets0.assets.resS", Path("target").c_str());
    // Nothing follows the prefix here, and "<>" is reserved; neither may enter the table.
    archives.AddRedirect("archive:/", "/nowhere");
    archives.AddRedirect("<>", "/nowhere");
    // Counted after the redirects are stored, since storing them may allocate. The four entries
    // cover a hit, a miss, a reserved name and an empty one, and the strings built for the
    // comparisons come after the second count.
    uint64_t before = GetTotalAllocationCount();
    FileEntry entry("archive:/CAB-0123456789abcdef0123456789abcdef/sharedassets0.assets.resS");
    FileEntry missing("archive:/CAB-0123456789abcdef0123456789abcdef/other.resS");
    FileEntry reserved("archive:/<>");
    FileEntry empty("archive:/");
    EXPECT_EQ(GetTotalAllocationCount(), before);
    EXPECT_EQ(std::string(entry.GetPath()), Path("target"));
    EXPECT_STREQ(reserved.GetPath(), "archive:/<>");
    EXPECT_STREQ(empty.GetPath(), "archive:/");
}

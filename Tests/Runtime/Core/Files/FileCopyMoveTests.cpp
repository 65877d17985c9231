/*
 * Checks FileEntry::Move and FileEntry::Copy between the local disk and a memory file system
 * mounted at mem:/. A move on one device is a rename; between handlers it becomes a copy followed
 * by deleting the source. With kMoveKeepBackup, that second route holds the old destination under
 * a .bak name until the outcome is known. The tests therefore check the content, what is left of
 * the source, stray .bak or .tmp names and, for backups, that the console stays silent.
 */
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "Runtime/Core/Files/FileAccessor.h"
#include "Runtime/Core/Files/FileEntry.h"
#include "Runtime/Core/Files/FileSystem.h"
#include "Runtime/Core/Files/FileUtilities.h"
#include "Runtime/Core/Files/MemoryFileSystem.h"
#include "Tests/Runtime/Core/Files/FileTestSupport.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
class CopyAndMove : public FileSystemTest
{
protected:
    void SetUp() override
    {
        FileSystemTest::SetUp();
        GetFileSystem()->MountMemoryFileSystem();
    }

    // The ASSERT macros return from this helper alone, so the calling test carries on after a
    // failed write.
    static void WriteMemory(const char* path, const std::string& text)
    {
        FileEntry entry(path);
        FileAccessor writer;
        ASSERT_TRUE(writer.Open(entry, kFileWrite));
        uint64_t count = 0;
        ASSERT_TRUE(writer.Write(text.size(), text.data(), &count));
        ASSERT_TRUE(writer.Close());
    }

    static std::string ReadMemory(const char* path)
    {
        EngineString text;
        // The marker keeps an unreadable file distinct from an empty one.
        return ReadStringFromFile(text, path) ? std::string(text.c_str(), text.size()) : "<missing>";
    }
};

// Gives 0 when the path cannot be examined.
ino_t InodeOf(const std::string& path)
{
    struct stat status;
    return ::stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

// A memory file system that reports more bytes than its files hold, like a source that shrinks
// while it is being copied.
class ShrinkingFileSystem : public MemoryFileSystem
{
public:
    // Its own prefix lets it be mounted beside the ordinary memory file system.
    ShrinkingFileSystem() : MemoryFileSystem("shrink:/") {}
    // A five-byte file claims 1005 bytes, while reads still end after five.
    uint64_t GetSize(FileEntry& entry) override { return MemoryFileSystem::GetSize(entry) + 1000; }
};
} // namespace

TEST_F(CopyAndMove, MovingWithinTheDeviceRenames)
{
    WriteText(Path("a"), "content");
    // An unchanged inode number proves the file was renamed; a copy would have been given a new
    // one.
    ino_t inode = InodeOf(Path("a"));
    FileEntry from(Path("a").c_str());
    FileEntry to(Path("b").c_str());
    EXPECT_TRUE(FileEntry::Move(from, to, FileEntry::kMoveKeepBackup));
    EXPECT_EQ(InodeOf(Path("b")), inode);
    EXPECT_FALSE(PathExists(Path("a")));

    // The rename replaces an existing destination directly; no backup is made.
    WriteText(Path("c"), "newer");
    FileEntry c(Path("c").c_str());
    EXPECT_TRUE(FileEntry::Move(c, to, FileEntry::kMoveKeepBackup));
    EXPECT_EQ(ReadText(Path("b")), "newer");
    EXPECT_FALSE(PathExists(Path("b.bak")));
}

TEST_F(CopyAndMove, MovingAMemoryFileToTheDeviceCopiesInChunksAndDeletesTheSource)
{
    std::string big;
    // The pattern repeats every 23 bytes, which divides no power of two, so a lost, repeated or
    // swapped block of such a size would break the comparison.
    for (int i = 0; i < 150000; ++i)
        big += char('a' + i % 23);
    WriteMemory("mem:/big", big);
    FileEntry from("mem:/big");
    FileEntry to(Path("big").c_str());
    EXPECT_TRUE(FileEntry::Move(from, to, 0));
    // The move succeeds, yet the source entry still carries the error from the rename that could
    // not cross handlers.
    EXPECT_EQ(from.GetLastError(), kFileSystemErrorOtherDevice);
    EXPECT_EQ(ReadText(Path("big")), big);
    EXPECT_FALSE(FileEntry("mem:/big").Exists());
}

TEST_F(CopyAndMove, ABackupOfTheDestinationIsKeptDuringTheMoveAndRemovedAfter)
{
    WriteText(Path("target"), "old");
    WriteMemory("mem:/fresh", "new");
    // Source and destination have different handlers, so the rename route is closed and the backup
    // comes into play.
    FileEntry from("mem:/fresh");
    FileEntry to(Path("target").c_str());
    ConsoleCapture console;
    EXPECT_TRUE(FileEntry::Move(from, to, FileEntry::kMoveKeepBackup));
    EXPECT_EQ(ReadText(Path("target")), "new");
    EXPECT_FALSE(PathExists(Path("target.bak")));
    EXPECT_EQ(console.Text(), "");
}

TEST_F(CopyAndMove, AFailedMoveRestoresTheBackupQuietly)
{
    WriteText(Path("target"), "old");
    WriteMemory("mem:/busy", "new");
    FileEntry busy("mem:/busy");
    FileAccessor writer;
    ASSERT_TRUE(writer.Open(busy, kFileAppend)); // a file being written cannot be read
    FileEntry to(Path("target").c_str());
    ConsoleCapture console;
    EXPECT_FALSE(FileEntry::Move(busy, to, FileEntry::kMoveKeepBackup));
    EXPECT_EQ(ReadText(Path("target")), "old");
    EXPECT_FALSE(PathExists(Path("target.bak")));
    EXPECT_EQ(console.Text(), "");
    // The writer must be closed before the source is read back, for the same reason the move
    // failed.
    EXPECT_TRUE(writer.Close());
    EXPECT_EQ(ReadMemory("mem:/busy"), "new");
}

TEST_F(CopyAndMove, CopyingAcrossHandlers)
{
    WriteText(Path("empty"), "");
    FileEntry empty(Path("empty").c_str());
    FileEntry memoryEmpty("mem:/empty");
    // With no bytes to transfer, the copy must still create the destination.
    EXPECT_TRUE(FileEntry::Copy(empty, memoryEmpty, 0));
    EXPECT_TRUE(memoryEmpty.Exists());
    EXPECT_EQ(memoryEmpty.GetSize(), 0u);

    WriteText(Path("full"), "bytes");
    FileEntry full(Path("full").c_str());
    FileEntry memoryFull("mem:/full");
    EXPECT_TRUE(FileEntry::Copy(full, memoryFull, 0));
    EXPECT_EQ(ReadMemory("mem:/full"), "bytes");
    EXPECT_EQ(ReadText(Path("full")), "bytes");

    FileEntry missing(Path("missing").c_str());
    EXPECT_FALSE(FileEntry::Copy(missing, memoryFull, 0));
    // A default-constructed entry has no path or handler, and the copy must refuse it.
    FileEntry unbound;
    EXPECT_FALSE(FileEntry::Copy(unbound, memoryFull, 0));
}

TEST_F(CopyAndMove, DirectoriesAreCopiedLevelByLevel)
{
    MakeDir(Path("tree"));
    MakeDir(Path("tree/sub"));
    WriteText(Path("tree/a"), "a");
    WriteText(Path("tree/sub/b"), "b");
    FileEntry tree(Path("tree").c_str());
    FileEntry inMemory("mem:/tree");
    EXPECT_TRUE(FileEntry::Copy(tree, inMemory, 0));
    EXPECT_EQ(ReadMemory("mem:/tree/a"), "a");
    EXPECT_EQ(ReadMemory("mem:/tree/sub/b"), "b");
    EXPECT_TRUE(FileEntry("mem:/tree/sub").IsDirectory());

    // Copies the tree back to disk, so that reading a directory is tested on both handlers.
    FileEntry copy(Path("copy").c_str());
    EXPECT_TRUE(FileEntry::Copy(inMemory, copy, 0));
    EXPECT_EQ(ReadText(Path("copy/sub/b")), "b");

    // The first child that cannot be copied stops the copy.
    FileEntry child("mem:/tree/a");
    FileAccessor writer;
    // The open writer makes tree/a unreadable, as in the failed move above.
    ASSERT_TRUE(writer.Open(child, kFileAppend));
    FileEntry again(Path("again").c_str());
    EXPECT_FALSE(FileEntry::Copy(inMemory, again, 0));
}

TEST_F(CopyAndMove, MovingADirectoryAcrossHandlers)
{
    MakeDir(Path("dir"));
    WriteText(Path("dir/x"), "x");
    FileEntry local(Path("dir").c_str());
    FileEntry memory("mem:/dir");
    EXPECT_TRUE(FileEntry::Move(local, memory, 0));
    EXPECT_EQ(ReadMemory("mem:/dir/x"), "x");
    // Nothing of the source may remain, under its own name or under dir.tmp.
    EXPECT_FALSE(PathExists(Path("dir")));
    EXPECT_FALSE(PathExists(Path("dir.tmp")));

    // The memory file system cannot rename a directory out of the way, so the move back fails and
    // takes the copy away again, leaving the source as it was.
    FileEntry back(Path("back").c_str());
    EXPECT_FALSE(FileEntry::Move(memory, back, 0));
    EXPECT_FALSE(PathExists(Path("back")));
    EXPECT_EQ(ReadMemory("mem:/dir/x"), "x");
}

TEST_F(CopyAndMove, AFolderIsNeverCopiedIntoItselfNorAFileOntoItself)
{
    MakeDir(Path("folder"));
    WriteText(Path("folder/f"), "keep");
    FileEntry folder(Path("folder").c_str());
    // Copying here would put the output inside the tree being read, and the copy would meet its
    // own result on the way down.
    FileEntry inside(Path("folder/copy").c_str());
    EXPECT_FALSE(FileEntry::Copy(folder, inside, 0));
    EXPECT_FALSE(PathExists(Path("folder/copy")));
    // The trailing slash changes the text but not the folder. The replace flag raises the stakes:
    // clearing the destination first would destroy the source.
    FileEntry same(Path("folder/").c_str());
    EXPECT_FALSE(FileEntry::Copy(folder, same, FileEntry::kCopyReplaceDestination));
    EXPECT_EQ(ReadText(Path("folder/f")), "keep");

    // Reached through a link, the destination is still inside.
    ASSERT_EQ(::symlink(Path("folder").c_str(), Path("alias").c_str()), 0);
    // The text shares no folder name with the source, so comparing the paths as written would miss
    // that alias/copy is really folder/copy.
    FileEntry throughLink(Path("alias/copy").c_str());
    EXPECT_FALSE(FileEntry::Copy(folder, throughLink, 0));

    FileEntry file(Path("folder/f").c_str());
    // The same file spelled differently; "keep" must survive the attempt to replace it.
    FileEntry sameFile(Path("folder/./f").c_str());
    EXPECT_FALSE(FileEntry::Copy(file, sameFile, FileEntry::kCopyReplaceDestination));
    EXPECT_EQ(ReadText(Path("folder/f")), "keep");

    // A sibling whose name only starts the same is fine.
    FileEntry sibling(Path("folder2").c_str());
    EXPECT_TRUE(FileEntry::Copy(folder, sibling, 0));
    EXPECT_EQ(ReadText(Path("folder2/f")), "keep");
}

TEST_F(CopyAndMove, LinksToDirectoriesInsideACopiedTreeAreCopiedAsLinks)
{
    MakeDir(Path("tree"));
    WriteText(Path("tree/f"), "f");
    // The link points to the root, which contains both the tree and its copy. Following it would
    // make the copy descend into itself without end.
    ASSERT_EQ(::symlink(m_Root.c_str(), Path("tree/up").c_str()), 0);
    FileEntry tree(Path("tree").c_str());
    FileEntry copy(Path("copy").c_str());
    EXPECT_TRUE(FileEntry::Copy(tree, copy, 0));
    EXPECT_EQ(ReadText(Path("copy/f")), "f");
    char target[1024];
    // The returned length marks the end of the target, as readlink writes no terminator.
    ssize_t length = ::readlink(Path("copy/up").c_str(), target, sizeof(target));
    ASSERT_GT(length, 0);
    EXPECT_EQ(std::string(target, size_t(length)), m_Root);
}

TEST_F(CopyAndMove, ASourceThatEndsEarlyFailsTheCopyInsteadOfLoopingForever)
{
    // Lives on this test's stack, so it has to be unmounted before the test returns. The copy is
    // checked with EXPECT, not ASSERT, so that a failure still reaches the Unmount call.
    ShrinkingFileSystem shrinking;
    GetFileSystem()->Mount(&shrinking);
    WriteMemory("shrink:/f", "short");
    FileEntry from("shrink:/f");
    FileEntry to(Path("out").c_str());
    // Five of the claimed 1005 bytes arrive, then reads yield nothing. The copy has to treat that
    // as failure, since waiting for the remaining 1000 would never end.
    EXPECT_FALSE(FileEntry::Copy(from, to, 0));
    GetFileSystem()->Unmount(&shrinking);
}

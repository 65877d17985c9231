/*
 * Covers the File object and the free functions that work on a path: opening with retries,
 * positions, whole-file reads and writes, directory queries, listings, moves and deletes. Tests
 * mostly prepare the disk with the fixture's direct helpers, call the function, and then look at
 * the disk again the same way. Where a message, or its absence, is part of the expected behaviour,
 * a ConsoleCapture is alive during the calls. Both suite names stand for the same fixture, so the
 * tests share one setup.
 */
#include <sys/stat.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "Runtime/Core/Files/AppFolders.h"
#include "Runtime/Core/Files/File.h"
#include "Runtime/Core/Files/FileEntry.h"
#include "Runtime/Core/Files/FileSystem.h"
#include "Runtime/Core/Files/FileUtilities.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Tests/Runtime/Core/Files/FileTestSupport.h"
#include "Tests/Support/ConsoleCapture.h"

using FileObject = FileSystemTest;
using FileUtilities = FileSystemTest;

TEST_F(FileObject, RetriesWaitForAFileThatAppearsLater)
{
    std::string path = Path("late");
    File once;
    EXPECT_FALSE(once.Open(path.c_str(), kFileRead));
    EXPECT_FALSE(once.IsOpen());

    std::thread writer(
        [&]
        {
            // The delay makes it likely that the main thread's open finds nothing at first and
            // really has to retry.
            Thread::Sleep(0.3);
            // Renamed into place so the file never appears half written.
            WriteText(path + ".part", "arrived");
            std::rename((path + ".part").c_str(), path.c_str());
        });
    File retrying;
    bool opened = retrying.Open(path.c_str(), kFileRead, File::kRetryOpen);
    // Joined before the assertion: a failed ASSERT returns from the test, and destroying a thread
    // that is still joinable ends the process.
    writer.join();
    ASSERT_TRUE(opened);
    char buffer[16];
    // The buffer is not terminated, so the count that Read returns, 7 here, has to bound the
    // string.
    EXPECT_EQ(std::string(buffer, retrying.Read(buffer, sizeof(buffer))), "arrived");
}

TEST_F(FileObject, AFailedOpenLogsOnlyWhenTheHandlerCannotClose)
{
    GetFileSystem()->MountMemoryFileSystem();
    ConsoleCapture console;
    File file;
    EXPECT_FALSE(file.Open(Path("missing").c_str(), kFileRead));
    EXPECT_EQ(console.Text(), "");

    // A failed open is followed by a close. The local handler accepts a close without a stream, so
    // nothing was logged above; the memory handler does not, and that produces this line.
    EXPECT_FALSE(file.Open("mem:/missing", kFileRead));
    EXPECT_NE(console.Text().find("Closing file mem:/missing"), std::string::npos) << console.Text();
}

TEST_F(FileObject, PositionsFollowWhatWasReadAndWritten)
{
    std::string path = Path("data");
    File file;
    ASSERT_TRUE(file.Open(path.c_str(), kFileReadWrite));
    // Writing nothing counts as success and leaves the position at 0, as the 105 below confirms.
    EXPECT_TRUE(file.Write("", 0));
    std::string text(105, 'r');
    EXPECT_TRUE(file.Write(text.data(), text.size()));
    EXPECT_EQ(file.GetPosition(), 105u);

    char buffer[10];
    // Only bytes 100 to 104 exist, so 5 of the 10 requested come back, and the position ends at
    // 105, just behind them.
    EXPECT_EQ(file.ReadAt(100, buffer, 10), 5u);
    EXPECT_EQ(file.GetPosition(), 105u);
    // WriteAt moves the position too: it fills bytes 2 and 3 and stops at 4. Reading from 0 then
    // gives two r from the first write, followed by ab.
    EXPECT_TRUE(file.WriteAt(2, "ab", 2));
    EXPECT_EQ(file.GetPosition(), 4u);
    EXPECT_EQ(file.ReadAt(0, buffer, 4), 4u);
    EXPECT_EQ(std::string(buffer, 4), "rrab");

    // Opening again closes the first file.
    ASSERT_TRUE(file.Open(path.c_str(), kFileRead));
    EXPECT_EQ(file.GetPosition(), 0u);
    EXPECT_FALSE(file.Write("x", 1));
    EXPECT_TRUE(file.Close());
    // After Close a read yields 0 bytes and a write fails, so neither can reach the file that was
    // open before.
    EXPECT_EQ(file.Read(buffer, 1), 0u);
    EXPECT_FALSE(file.WriteAt(0, "x", 1));
    EXPECT_EQ(ReadText(path).substr(0, 4), "rrab");
}

TEST_F(FileUtilities, ExistenceAndDirectoryQueries)
{
    WriteText(Path("file"), "12345");
    MakeDir(Path("dir"));
    EXPECT_TRUE(FileExists(Path("file").c_str()));
    EXPECT_FALSE(FileExists(Path("dir").c_str()));
    EXPECT_FALSE(FileExists(Path("missing").c_str()));
    EXPECT_TRUE(IsDirectoryCreated(Path("dir").c_str()));
    EXPECT_FALSE(IsDirectoryCreated(Path("file").c_str()));
    EXPECT_EQ(GetFileLength(Path("file").c_str()), 5u);
    // A missing file has length 0 like an empty one; the length alone cannot tell them apart.
    EXPECT_EQ(GetFileLength(Path("missing").c_str()), 0u);

    FileSystem::SetCurrentDirectory(m_Root.c_str());
    // The bare name is resolved against the current directory set just above.
    EXPECT_TRUE(FileExists("file"));
    EXPECT_TRUE(IsAbsoluteFilePath("/x"));
    EXPECT_FALSE(IsAbsoluteFilePath("x"));
}

TEST_F(FileUtilities, CreateDirectoryAcceptsExistingDirectoriesAndReportsFailures)
{
    WriteText(Path("file"), "");
    MakeDir(Path("dir"));
    ConsoleCapture console;
    EXPECT_TRUE(CreateDirectory(Path("dir").c_str()));
    EXPECT_TRUE(CreateDirectory(Path("new").c_str()));
    EXPECT_TRUE(IsDirectoryCreated(Path("new").c_str()));
    EXPECT_FALSE(CreateDirectory(Path("file").c_str()));
    // A directory that already exists is a success, and a name taken by a file fails without a
    // message.
    EXPECT_EQ(console.Text(), "");

    std::string unreachable = Path("missing/child");
    EXPECT_FALSE(CreateDirectory(unreachable.c_str()));
    // Only one level is created, so a missing parent is a failure, and this one is logged. The
    // reason after the colon is empty, which leaves a space before the newline.
    EXPECT_EQ(console.Text(), "CreateDirectory '" + unreachable + "' failed: \n");
}

TEST_F(FileUtilities, ReadingWholeFilesAndRanges)
{
    WriteText(Path("empty"), "");
    WriteText(Path("text"), "hello world");
    // The old text shows when the output is replaced: an empty file clears it and succeeds, a
    // missing file leaves it alone and fails.
    EngineString text("old");
    EXPECT_TRUE(ReadStringFromFile(text, Path("empty").c_str()));
    EXPECT_EQ(text, "");
    text = "old";
    EXPECT_FALSE(ReadStringFromFile(text, Path("missing").c_str()));
    EXPECT_EQ(text, "old");
    EXPECT_TRUE(ReadStringFromFile(text, Path("text").c_str()));
    EXPECT_EQ(text, "hello world");

    char range[5];
    // Offset 6 is the w, and the five bytes from there reach exactly to the end of the file.
    EXPECT_TRUE(ReadFromFile(Path("text").c_str(), range, 6, 5));
    EXPECT_EQ(std::string(range, 5), "world");
    EXPECT_FALSE(ReadFromFile(Path("missing").c_str(), range, 0, 5));
}

TEST_F(FileUtilities, OnlyRegularFilesOpenAndAFifoIsNeverWaitedOn)
{
    // Without a writer, opening a FIFO for reading would block for good.
    ASSERT_EQ(0, mkfifo(Path("fifo").c_str(), 0600));
    MakeDir(Path("folder"));
    for (const char* name : {"fifo", "folder"})
    {
        EngineString text;
        char range[4];
        EXPECT_FALSE(ReadStringFromFile(text, Path(name).c_str())) << name;
        EXPECT_FALSE(ReadFromFile(Path(name).c_str(), range, 0, 4)) << name;
        // Opening a FIFO for writing can also block, as long as nobody reads from it, so writing
        // needs the same refusal.
        EXPECT_FALSE(WriteBytesToFile("abc", 3, Path(name).c_str())) << name;
    }
}

TEST_F(FileUtilities, WritingReportsAFullDiskThatOnlyShowsAtClose)
{
    EXPECT_TRUE(WriteBytesToFile("abc", 3, Path("out").c_str()));
    EXPECT_EQ(ReadText(Path("out")), "abc");
    // Writing zero bytes still empties the file, so abc from the previous write is gone.
    EXPECT_TRUE(WriteBytesToFile("", 0, Path("out").c_str()));
    EXPECT_EQ(ReadText(Path("out")), "");
    // /dev/full accepts buffered writes and fails when they are flushed.
    if (PathExists("/dev/full"))
    {
        // Three bytes fit into the stream's buffer, so the write itself looks fine; the result has
        // to take the close into account.
        EXPECT_FALSE(WriteBytesToFile("abc", 3, "/dev/full"));
    }
    EXPECT_FALSE(WriteBytesToFile("abc", 3, Path("missing/out").c_str()));
}

TEST_F(FileUtilities, FolderContentsDeletionAndLocks)
{
    MakeDir(Path("folder"));
    WriteText(Path("folder/b"), "");
    WriteText(Path("folder/a"), "");
    FolderContents contents;
    EXPECT_TRUE(GetFolderContentsAtPath(Path("folder").c_str(), contents));
    // The files were created as b, then a, so the listing must come out in name order and not in
    // creation order.
    EXPECT_EQ(contents,
              (FolderContents{EngineString(Path("folder/a").c_str()), EngineString(Path("folder/b").c_str())}));

    FolderContents none;
    // A missing folder counts as an empty one, so the result does not tell whether it exists.
    EXPECT_TRUE(GetFolderContentsAtPath(Path("missing").c_str(), none));
    EXPECT_TRUE(none.empty());

    // The folder goes together with the files in it. The second delete finds nothing and fails.
    EXPECT_TRUE(DeleteFileOrDirectory(Path("folder").c_str()));
    EXPECT_FALSE(PathExists(Path("folder")));
    EXPECT_FALSE(DeleteFileOrDirectory(Path("folder").c_str()));

    SetCurrentDirectory("/somewhere");
    EXPECT_EQ(FileSystem::GetCurrentDirectory(), "/somewhere");
    ResetCurrentDirectory();
    EXPECT_EQ(FileSystem::GetCurrentDirectory(), "");
}

TEST_F(FileUtilities, MovingIntoPlaceChecksTheDestinationFolder)
{
    WriteText(Path("download"), "new");
    MakeDir(Path("dir"));
    EXPECT_FALSE(MoveFileOrDirectory(Path("download").c_str(), Path("dir").c_str()));
    EXPECT_FALSE(MoveFileOrDirectory(Path("download").c_str(), Path("missing/file").c_str()));
    // Neither refusal, for a directory in the way or for a missing parent folder, may cost the
    // caller the source file.
    EXPECT_TRUE(PathExists(Path("download")));

    WriteText(Path("file"), "old");
    // An existing file at the destination is replaced, unlike an existing directory.
    EXPECT_TRUE(MoveFileOrDirectory(Path("download").c_str(), Path("file").c_str()));
    EXPECT_EQ(ReadText(Path("file")), "new");
    // A change of letter case only is a rename even where the destination exists as a directory.
    EXPECT_TRUE(MoveFileOrDirectory(Path("dir").c_str(), Path("DIR").c_str()));
    EXPECT_TRUE(IsDirectoryCreated(Path("DIR").c_str()));

    AppSetBundlePath(m_Root.c_str());
    EXPECT_EQ(GetDataFolderPath(), (m_Root + "/Data").c_str());
    AppSetBundlePath(nullptr);
}

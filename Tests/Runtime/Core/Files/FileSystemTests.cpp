/*
 * Exercises the registry that decides which handler serves a path, and the entries and accessors
 * bound to that choice. Registry tests mount and unmount handlers and then ask FindHandler, where
 * the local handler answers for a path that no mounted prefix claims. Entry and accessor tests
 * bind a path first and then open, write, copy or delete through it, using real files in the
 * fixture's temporary folder or the memory file system. Handlers are compared by address, so a
 * lookup must return the very object that was mounted.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Files/FileAccessor.h"
#include "Runtime/Core/Files/FileEntry.h"
#include "Runtime/Core/Files/FileSystem.h"
#include "Runtime/Core/Files/FileUtilities.h"
#include "Runtime/Core/Files/LocalFileSystemHandler.h"
#include "Runtime/Core/Files/MemoryFileSystem.h"
#include "Runtime/Core/Memory/Memory.h"
#include "Tests/Runtime/Core/Files/FileTestSupport.h"

using FileSystemRegistry = FileSystemTest;

TEST_F(FileSystemRegistry, MemoryPathsReachTheMemoryFileSystemOnlyWhileItIsMounted)
{
    FileSystem& fileSystem = *GetFileSystem();
    // Before the mount, mem:/ is not a known prefix: the path reads as a relative local name,
    // which is why it is not absolute either.
    EXPECT_EQ(fileSystem.FindHandler("mem:/a.bin"), static_cast<FileSystemHandler*>(fileSystem.GetLocalHandler()));
    EXPECT_FALSE(fileSystem.IsAbsolutePath("mem:/a.bin"));

    fileSystem.MountMemoryFileSystem();
    EXPECT_EQ(fileSystem.FindHandler("mem:/a.bin"), static_cast<FileSystemHandler*>(fileSystem.GetMemoryFileSystem()));
    EXPECT_TRUE(fileSystem.IsAbsolutePath("mem:/a.bin"));
    // A mounted memory path is already in its final form, so it comes back unchanged instead of
    // being joined to a current directory.
    EXPECT_EQ(fileSystem.ToAbsolutePath("mem:/a.bin"), "mem:/a.bin");
    EXPECT_EQ(fileSystem.FindHandler("/tmp/a.bin"), static_cast<FileSystemHandler*>(fileSystem.GetLocalHandler()));
}

TEST_F(FileSystemRegistry, LatestMountWinsAndUnmountRemovesEveryOccurrence)
{
    FileSystem& fileSystem = *GetFileSystem();
    // Both handlers claim the same prefix, so only the order of mounting can decide between them.
    MemoryFileSystem first("x:/");
    MemoryFileSystem second("x:/");
    fileSystem.Mount(&first);
    fileSystem.Mount(&second);
    // This puts first on both sides of second. Unmounting first must remove both places: if the
    // older one stayed, first would answer again once second is gone, and the last check would not
    // find the local handler.
    fileSystem.Mount(&first);
    // A null mount must leave the list as it is; the lookup below still finds first.
    fileSystem.Mount(nullptr);
    EXPECT_EQ(fileSystem.FindHandler("x:/f"), &first);

    fileSystem.Unmount(&first);
    EXPECT_EQ(fileSystem.FindHandler("x:/f"), &second);
    fileSystem.Unmount(&second);
    EXPECT_EQ(fileSystem.FindHandler("x:/f"), static_cast<FileSystemHandler*>(fileSystem.GetLocalHandler()));
}

TEST_F(FileSystemRegistry, DeletingTheLastMemoryFileUnmountsTheMemoryFileSystem)
{
    FileSystem& fileSystem = *GetFileSystem();
    fileSystem.MountMemoryFileSystem();
    FileEntry file("mem:/only.bin");
    FileAccessor writer;
    // Opening for writing creates the file, and closing it without a write keeps it, so the memory
    // file system holds exactly one file when the delete comes.
    ASSERT_TRUE(writer.Open(file, kFileWrite));
    ASSERT_TRUE(writer.Close());

    FileEntry doomed("mem:/only.bin");
    EXPECT_TRUE(doomed.Delete(false));
    EXPECT_EQ(fileSystem.FindHandler("mem:/only.bin"), static_cast<FileSystemHandler*>(fileSystem.GetLocalHandler()));

    // Mounting again is allowed, and only once.
    fileSystem.MountMemoryFileSystem();
    fileSystem.MountMemoryFileSystem();
    fileSystem.Unmount(fileSystem.GetMemoryFileSystem());
    EXPECT_EQ(fileSystem.FindHandler("mem:/only.bin"), static_cast<FileSystemHandler*>(fileSystem.GetLocalHandler()));
}

// A download thread mounts the memory file system and a deleted last memory file unmounts it while
// other threads bind entries; without the registry's lock a mount can grow the list under a reader.
using FileSystemThreads = FileSystemTest;
TEST_F(FileSystemThreads, LookupsWhileAnotherThreadMountsAndUnmounts)
{
    FileSystem& fileSystem = *GetFileSystem();
    // The registry hands back the same pointers it was given, so the handlers are owned here,
    // outside the thread, and live until the last lookup is done.
    std::vector<std::unique_ptr<MemoryFileSystem>> extra;
    // Eight prefixes, x0:/ to x7:/, plus the memory file system make the list grow and shrink by
    // nine handlers in each round.
    for (int i = 0; i < 8; ++i)
        extra.push_back(std::make_unique<MemoryFileSystem>(("x" + std::to_string(i) + ":/").c_str()));
    std::atomic<bool> done{false};
    std::thread mounter([&] {
        for (int round = 0; round < 2000; ++round)
        {
            for (auto& handler : extra)
                fileSystem.Mount(handler.get());
            fileSystem.MountMemoryFileSystem();
            for (auto& handler : extra)
                fileSystem.Unmount(handler.get());
            fileSystem.Unmount(fileSystem.GetMemoryFileSystem());
        }
        // Set only after the last round has unmounted its handlers, so the reading loop overlaps
        // with the mounting from start to end.
        done = true;
    });
    FileSystemHandler* local = fileSystem.GetLocalHandler();
    while (!done)
    {
        FileEntry entry("/tmp/zentu-lookup.bin");
        // None of the mounted prefixes claims a /tmp path, so this binding has one right answer at
        // every moment of the race.
        EXPECT_EQ(entry.GetHandler(), local);
        FileSystemHandler* handler = fileSystem.FindHandler("x3:/a");
        // x3:/ is mounted for only part of a round, so both answers are right. Another pointer
        // would mean the lookup saw the list in the middle of a change.
        EXPECT_TRUE(handler == local || handler == extra[3].get());
    }
    mounter.join();
    // After the join nothing else touches the list, so the answer is fixed again.
    EXPECT_EQ(fileSystem.FindHandler("x3:/a"), local);
}

TEST_F(FileSystemRegistry, EntriesNormaliseSeparatorsAndNameTheirLastComponent)
{
    struct Case
    {
        const char* path;
        const char* stored;
        const char* name;
    };
    // Backslashes are stored as slashes, so the name of the first path is cut after the last
    // converted separator. A path without a separator is its own name, and a trailing slash leaves
    // an empty one.
    const Case cases[] = {
        {"C:\\dir\\file", "C:/dir/file", "file"},
        {"/a/b/c.txt", "/a/b/c.txt", "c.txt"},
        {"plain", "plain", "plain"},
        {"/dir/", "/dir/", ""},
    };
    for (const Case& c : cases)
    {
        FileEntry entry(c.path);
        EXPECT_STREQ(entry.GetPath(), c.stored) << c.path;
        EXPECT_STREQ(entry.GetName(), c.name) << c.path;
        EXPECT_EQ(entry.GetHandler(), static_cast<FileSystemHandler*>(GetFileSystem()->GetLocalHandler())) << c.path;
    }
    // GetName looks at the stored path; a backslash survives only where the handler never saw one.
    EXPECT_STREQ(FindFileNameInPath("a/b\\c"), "b\\c");
    // With no slash in the path the backslash does separate, and the name is b. In the call above
    // the slash took precedence.
    EXPECT_STREQ(FindFileNameInPath("a\\b"), "b");
}

TEST_F(FileSystemRegistry, BindingAndCopyingEntriesAllocateNothing)
{
    std::string path = Path("some/file.bin");
    // The path string and a first binding come before the counter is read, so anything they
    // allocate once is not charged to the loop.
    FileEntry warm(path.c_str());
    uint64_t before = GetTotalAllocationCount();
    // Binding, copy construction, assignment and rebinding each run 100 times; one allocation in
    // any of them would raise the count.
    for (int i = 0; i < 100; ++i)
    {
        FileEntry entry(path.c_str());
        FileEntry copy(entry);
        copy = entry;
        entry.Set("/another/path");
    }
    EXPECT_EQ(GetTotalAllocationCount(), before);
}

// A path is cut to what fits, but acting on the cut path could reach another file: here the cut
// path names an existing file that must survive every operation.
TEST_F(FileSystemRegistry, OverlongPathsKeepTheirPrefixButFailEveryOperation)
{
    std::string prefix = m_Root;
    // Each step adds a slash and a folder name of 200 characters, 201 in all, because a single
    // name has its own, much smaller limit. The loop stops while at least one character is still
    // free below kFilePathCapacity - 1.
    while (prefix.size() + 201 < kFilePathCapacity - 1)
    {
        prefix += "/" + std::string(200, 'd');
        MakeDir(prefix);
    }
    // One free character goes to the slash and the rest to the file name, which makes the path
    // exactly as long as an entry can store.
    prefix += "/" + std::string(kFilePathCapacity - 1 - prefix.size() - 1, 'f');
    ASSERT_EQ(prefix.size(), kFilePathCapacity - 1);
    WriteText(prefix, "precious");

    std::string overlong = prefix + std::string(500, 'x');
    FileEntry entry(overlong.c_str());
    EXPECT_EQ(std::string(entry.GetPath()), prefix);

    EXPECT_FALSE(entry.Exists());
    EXPECT_EQ(entry.GetLastError(), kFileSystemErrorOther);
    EXPECT_FALSE(entry.Delete(true));
    EXPECT_EQ(entry.GetLastError(), kFileSystemErrorOther);
    EXPECT_FALSE(entry.IsDirectory());
    EXPECT_EQ(entry.GetSize(), 0u);

    // The knowledge that the path was cut has to travel with a copy, or deleting through the copy
    // would remove the existing file.
    FileEntry copy(entry);
    EXPECT_FALSE(copy.Delete(false));
    EXPECT_EQ(copy.GetLastError(), kFileSystemErrorOther);

    FileAccessor writer;
    EXPECT_FALSE(writer.Open(entry, kFileWrite));
    EXPECT_EQ(writer.GetEntry().GetLastError(), kFileSystemErrorOther);
    // The helpers that take a plain path must refuse as well: on the cut path the first would
    // delete the file and the second would replace its text.
    EXPECT_FALSE(DeleteFileOrDirectory(overlong.c_str()));
    EXPECT_FALSE(WriteBytesToFile("x", 1, overlong.c_str()));

    FileEntry target(Path("copy").c_str());
    EXPECT_FALSE(FileEntry::Copy(entry, target, 0));
    EXPECT_FALSE(FileEntry::Move(entry, target, 0));
    EXPECT_FALSE(PathExists(Path("copy")));

    EXPECT_EQ(ReadText(prefix), "precious");
}

TEST_F(FileSystemRegistry, CreateDirectoryRecursiveCreatesEveryLevelAndAlwaysAnswersTrue)
{
    FileSystem& fileSystem = *GetFileSystem();
    // The doubled slash and the trailing one add no levels of their own; a, b and c are what has
    // to exist afterwards.
    EXPECT_TRUE(fileSystem.CreateDirectoryRecursive(Path("a/b//c/").c_str()));
    EXPECT_TRUE(IsDirectoryCreated(Path("a/b/c").c_str()));

    // Under a file nothing can be created; callers still get true.
    WriteText(Path("file"), "");
    EXPECT_TRUE(fileSystem.CreateDirectoryRecursive(Path("file/sub").c_str()));
    EXPECT_FALSE(PathExists(Path("file/sub")));
}

TEST_F(FileSystemRegistry, CurrentDirectoryResolvesRelativeLocalPaths)
{
    // The call returns the directory it replaces, empty at first, so a caller can put it back
    // later.
    EXPECT_EQ(FileSystem::SetCurrentDirectory("/data"), "");
    EXPECT_EQ(GetAbsolutePath("a/b"), "/data/a/b");
    EXPECT_EQ(GetAbsolutePath("/abs"), "/abs");
    EXPECT_EQ(FileSystem::SetCurrentDirectory(""), "/data");
    // Without a current directory there is nothing to join a relative path to, so it stays
    // relative.
    EXPECT_EQ(GetAbsolutePath("a/b"), "a/b");
}

TEST_F(FileSystemRegistry, AccessorsThatWereNeverOpenedCloseAndUnboundOnesFail)
{
    FileAccessor never;
    EXPECT_TRUE(never.Close());

    FileEntry unbound;
    FileAccessor accessor;
    EXPECT_FALSE(accessor.Open(unbound, kFileRead));
    uint64_t count = 0;
    char byte;
    EXPECT_FALSE(accessor.Read(1, &byte, &count));
    // The failed Open is remembered: the same Close that succeeds on an accessor that was never
    // opened fails here.
    EXPECT_FALSE(accessor.Close());
    EXPECT_FALSE(unbound.Exists());
    EXPECT_FALSE(unbound.Delete(true));
}

TEST_F(FileSystemRegistry, ReopeningAnAccessorClosesTheFileItHadOpen)
{
    FileEntry first(Path("first").c_str());
    FileEntry second(Path("second").c_str());
    FileAccessor accessor;
    ASSERT_TRUE(accessor.Open(first, kFileWrite));
    uint64_t count = 0;
    ASSERT_TRUE(accessor.Write(3, "abc", &count));
    // The bytes sit in the stream's buffer until the first file is closed.
    ASSERT_TRUE(accessor.OpenPath(second, kFileWrite));
    EXPECT_EQ(ReadText(Path("first")), "abc");
    ASSERT_TRUE(accessor.Write(3, "def", &count));
    // Open has to close the earlier file just as OpenPath does, or def would still be missing from
    // the disk.
    ASSERT_TRUE(accessor.Open(first, kFileAppend));
    EXPECT_EQ(ReadText(Path("second")), "def");
}

/*
 * Exercises the in-memory file system behind the "mem:" prefix, partly through FileEntry and
 * FileAccessor and partly through the handler itself. The fixture mounts the handler during
 * set-up, and its helpers write, read and list files by path so that tests can compare plain
 * strings. A path first becomes an entry, an accessor then opens that entry, and closing the
 * accessor releases the lock that later opens and moves depend on. The cases cover key naming,
 * locking, directories, deletion, listing order, moves, preset data and use from several threads.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Files/FileAccessor.h"
#include "Runtime/Core/Files/FileEntry.h"
#include "Runtime/Core/Files/FileSystem.h"
#include "Runtime/Core/Files/MemoryFileSystem.h"
#include "Runtime/Core/Memory/Memory.h"
#include "Tests/Runtime/Core/Files/FileTestSupport.h"

namespace
{
class MemoryFiles : public FileSystemTest
{
protected:
    // The base fixture is set up first because the mount goes through GetFileSystem().
    void SetUp() override
    {
        FileSystemTest::SetUp();
        m_Memory = GetFileSystem()->MountMemoryFileSystem();
    }

    // ASSERT_TRUE returns from the function it stands in, so a failure here ends this helper but
    // not the calling test. The close matters, because an open writer would lock out the next
    // opener.
    void Write(const char* path, const std::string& text)
    {
        FileEntry entry(path);
        FileAccessor writer;
        ASSERT_TRUE(writer.Open(entry, kFileWrite)) << path;
        uint64_t count = 0;
        ASSERT_TRUE(writer.Write(text.size(), text.data(), &count));
        ASSERT_TRUE(writer.Close());
    }

    // A failed open returns a marker text, so a test can tell an unreadable path from an empty
    // file, which gives "".
    std::string Read(const char* path)
    {
        FileEntry entry(path);
        FileAccessor reader;
        if (!reader.Open(entry, kFileRead))
            return "<unreadable>";
        std::string text(size_t(reader.GetSize()), '\0');
        uint64_t count = 0;
        reader.ReadAt(0, text.size(), text.data(), &count);
        // Cutting the text to the reported count makes a short read show up as a shorter string
        // instead of trailing zero bytes.
        text.resize(size_t(count));
        return text;
    }

    // Directories get a trailing slash, so one string comparison checks path, kind and order
    // together. The listing is expected to succeed, so a path that should fail has to call
    // Enumerate directly.
    std::vector<std::string> List(const char* path, bool recursive, uint32_t flags = 0)
    {
        FileEntryInfoList list(kMemDynamicArray);
        EXPECT_TRUE(GetFileSystem()->Enumerate(path, list, recursive, flags));
        std::vector<std::string> names;
        for (const FileEntryInfo& info : list)
            names.push_back(std::string(info.path) + (info.isDirectory ? "/" : ""));
        return names;
    }

    MemoryFileSystem* m_Memory = nullptr;
};
} // namespace

TEST_F(MemoryFiles, NamesIgnoreLetterCaseAndTheirSlashes)
{
    Write("mem:/Data/Level1.bin", "level");
    // The three reads vary letter case, leave out the slash after the prefix, add one at the end
    // and double it. All must reach the key made by the write above.
    EXPECT_EQ(Read("mem:/data/level1.bin"), "level");
    EXPECT_EQ(Read("mem:data/LEVEL1.BIN/"), "level");
    EXPECT_EQ(Read("mem://DATA/level1.bin"), "level");
    FileEntry entry("mem:/A/B.txt");
    EXPECT_FALSE(entry.Exists());
    // The handler is found from the path alone, even though nothing exists under that name.
    EXPECT_EQ(entry.GetHandler(), static_cast<FileSystemHandler*>(m_Memory));
}

TEST_F(MemoryFiles, OpeningForReadingNeedsTheFileWhileWritingCreatesIt)
{
    FileEntry missing("mem:/missing");
    FileAccessor reader;
    EXPECT_FALSE(reader.Open(missing, kFileRead));
    // A missing file is a plain false result and leaves no error on the accessor's entry.
    EXPECT_EQ(reader.GetEntry().GetLastError(), kFileSystemErrorNone);
    EXPECT_FALSE(missing.Exists());

    FileAccessor writer;
    // The same entry object sees the new file at once, so existence is looked up on demand and not
    // fixed when the entry is built.
    EXPECT_TRUE(writer.Open(missing, kFileWrite));
    EXPECT_TRUE(missing.Exists());
    EXPECT_FALSE(missing.IsDirectory());
    EXPECT_FALSE(writer.Open(missing, FileOpenMode(4)));
}

TEST_F(MemoryFiles, AWriterLocksOutNewOpenersUntilItCloses)
{
    Write("mem:/f", "old");
    FileEntry entry("mem:/f");
    FileAccessor reader;
    ASSERT_TRUE(reader.Open(entry, kFileRead));

    // A file being read may still be opened for writing.
    FileAccessor writer;
    ASSERT_TRUE(writer.Open(entry, kFileReadWrite));
    EXPECT_TRUE(entry.IsLocked());
    FileAccessor second;
    EXPECT_FALSE(second.Open(entry, kFileRead));
    FileAccessor third;
    EXPECT_FALSE(third.Open(entry, kFileWrite));

    // The entry stays busy until the last file open on its data has closed.
    EXPECT_TRUE(writer.Close());
    EXPECT_TRUE(entry.IsLocked());
    EXPECT_TRUE(reader.Close());
    EXPECT_FALSE(entry.IsLocked());
    FileAccessor fourth;
    EXPECT_TRUE(fourth.Open(entry, kFileRead));
    EXPECT_TRUE(fourth.Close());
    FileAccessor fifth;
    // Append keeps the existing bytes and writes after them: "old" plus "new" gives "oldnew".
    EXPECT_TRUE(fifth.Open(entry, kFileAppend));
    uint64_t count = 0;
    EXPECT_TRUE(fifth.Write(3, "new", &count));
    EXPECT_TRUE(fifth.Close());
    EXPECT_EQ(Read("mem:/f"), "oldnew");
}

TEST_F(MemoryFiles, DirectoriesReadAsEmptyFilesAndCannotBeWritten)
{
    FileEntry directory("mem:/dir");
    EXPECT_TRUE(directory.CreateAsDir());
    // Creating a directory that already exists reports false, and CreateAsFile below treats an
    // existing file the same way.
    EXPECT_FALSE(directory.CreateAsDir());
    EXPECT_TRUE(directory.IsDirectory());
    // An empty string and not the "<unreadable>" marker means that opening the directory for
    // reading succeeded.
    EXPECT_EQ(Read("mem:/dir"), "");
    FileAccessor writer;
    EXPECT_FALSE(writer.Open(directory, kFileWrite));
    EXPECT_EQ(directory.GetSize(), 0u);

    FileEntry file("mem:/file");
    EXPECT_TRUE(m_Memory->CreateAsFile(file));
    EXPECT_FALSE(m_Memory->CreateAsFile(file));
    EXPECT_FALSE(file.IsDirectory());
}

TEST_F(MemoryFiles, DeletingADirectoryNeedsRecursionForChildrenAndSparesSiblings)
{
    FileEntry("mem:/a").CreateAsDir();
    Write("mem:/a/x", "x");
    // These siblings share the leading "a" without being children. In byte order '-' and '.' come
    // before '/', so "a-b" and "a.c/y" sort between "a" and "a/x". Deletion must therefore match
    // on "a/", and cannot assume that the children directly follow their directory.
    Write("mem:/a-b", "sibling");
    Write("mem:/ab", "sibling");
    Write("mem:/a.c/y", "y");

    FileEntry a("mem:/a");
    // The refused delete must leave the children in place. Once "a/x" is gone, the same
    // non-recursive call succeeds.
    EXPECT_FALSE(a.Delete(false));
    EXPECT_TRUE(FileEntry("mem:/a/x").Exists());

    EXPECT_EQ(List("mem:/a", false), (std::vector<std::string>{"mem:/a/x"}));

    EXPECT_TRUE(FileEntry("mem:/a/x").Delete(false));
    EXPECT_TRUE(a.Delete(false));
    EXPECT_FALSE(a.Exists());

    FileEntry("mem:/a").CreateAsDir();
    Write("mem:/a/x", "x");
    FileEntry("mem:/a/sub").CreateAsDir();
    Write("mem:/a/sub/z", "z");
    // The recursive delete reaches nested levels, here "a/sub/z", and not just direct children.
    EXPECT_TRUE(a.Delete(true));
    EXPECT_FALSE(FileEntry("mem:/a/sub/z").Exists());
    EXPECT_EQ(Read("mem:/a-b"), "sibling");
    EXPECT_EQ(Read("mem:/ab"), "sibling");
    EXPECT_EQ(Read("mem:/a.c/y"), "y");

    // The root cannot be deleted, even with recursion.
    EXPECT_FALSE(FileEntry("mem:/").Delete(true));
    EXPECT_FALSE(FileEntry("mem:/missing").Delete(true));
}

TEST_F(MemoryFiles, ListingComesInKeyOrderWithParentsFirst)
{
    FileEntry("mem:/a").CreateAsDir();
    Write("mem:/a/x", "");
    Write("mem:/B", "");
    // The non-recursive listing leaves out "a/x", and "B" comes back in lower case because the
    // listing shows the stored key.
    EXPECT_EQ(List("mem:/", false), (std::vector<std::string>{"mem:/a/", "mem:/b"}));
    EXPECT_EQ(List("mem:/", true), (std::vector<std::string>{"mem:/a/", "mem:/a/x", "mem:/b"}));
    EXPECT_EQ(List("mem:/", true, kEnumerateSkipFiles), (std::vector<std::string>{"mem:/a/"}));
    // Skipping directories drops them from the result but does not stop the descent, so "a/x" is
    // still listed.
    EXPECT_EQ(List("mem:/", true, kEnumerateSkipDirectories), (std::vector<std::string>{"mem:/a/x", "mem:/b"}));

    // A path without the prefix lists keys.
    FileEntryInfoList list(kMemDynamicArray);
    FileEntry relative("a");
    EXPECT_TRUE(m_Memory->Enumerate(relative, list, false, 0));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_STREQ(list[0].path, "a/x");

    FileEntryInfoList none(kMemDynamicArray);
    EXPECT_FALSE(GetFileSystem()->Enumerate("mem:/nothing", none, false, 0));
}

TEST_F(MemoryFiles, MoveHandsTheDataOverAndRefusesDirectoriesAndBusyFiles)
{
    Write("mem:/src", "payload");
    Write("mem:/busy", "busy");
    FileEntry("mem:/dir").CreateAsDir();
    FileEntry source("mem:/src");

    FileEntry directory("mem:/dir");
    EXPECT_FALSE(m_Memory->Move(source, directory));
    FileEntry busy("mem:/busy");
    FileAccessor writer;
    // The target stays open for writing during the next two moves, which makes it busy. Closing it
    // afterwards lets the test confirm that the refused moves left the source untouched.
    ASSERT_TRUE(writer.Open(busy, kFileWrite));
    EXPECT_FALSE(m_Memory->Move(source, busy));
    EXPECT_FALSE(m_Memory->Move(source, source));
    EXPECT_TRUE(writer.Close());
    EXPECT_EQ(Read("mem:/src"), "payload");
    EXPECT_TRUE(FileEntry("mem:/dir").IsDirectory());

    // An open reader keeps the old contents after the entry moves on.
    FileAccessor reader;
    ASSERT_TRUE(reader.Open(source, kFileRead));
    // No "mem:/new" directory is created beforehand, so a move does not need the target's parent
    // to exist.
    FileEntry target("mem:/new/place");
    EXPECT_TRUE(FileEntry::Move(source, target, 0));
    EXPECT_FALSE(source.Exists());
    EXPECT_EQ(Read("mem:/new/place"), "payload");
    char buffer[16];
    uint64_t count = 0;
    EXPECT_TRUE(reader.ReadAt(0, sizeof(buffer), buffer, &count));
    EXPECT_EQ(std::string(buffer, count), "payload");
    EXPECT_TRUE(reader.Close());

    // Copying within the memory file system is not supported.
    FileEntry copy("mem:/copy");
    EXPECT_FALSE(FileEntry::Copy(target, copy, 0));
}

TEST_F(MemoryFiles, SetFileDataWrapsOrReservesBytes)
{
    static const char kText[] = "wrapped bytes";
    // The text has static storage and is passed with false, so the file system must not free it.
    // The size leaves out the terminating zero, giving 13 bytes.
    EXPECT_TRUE(m_Memory->SetFileData("mem:/wrapped", const_cast<char*>(kText), sizeof(kText) - 1, false));
    EXPECT_EQ(Read("mem:/wrapped"), "wrapped bytes");

    // Passing true hands this allocation over, so the test does not free it. It is allocated under
    // kMemFile, the label used for file memory here.
    void* owned = AllocateWithLabel(4, 16, kMemFile);
    std::memcpy(owned, "mine", 4);
    EXPECT_TRUE(m_Memory->SetFileData("mem:/owned", owned, 4, true));
    EXPECT_EQ(Read("mem:/owned"), "mine");

    // A null buffer with a size reserves room for 1048576 bytes, but the file length stays 0 until
    // something is written.
    EXPECT_TRUE(m_Memory->SetFileData("mem:/reserved", nullptr, 1 << 20, false));
    EXPECT_EQ(FileEntry("mem:/reserved").GetSize(), 0u);
    Write("mem:/reserved", "filled");
    EXPECT_EQ(Read("mem:/reserved"), "filled");
}

TEST_F(MemoryFiles, PathQueries)
{
    Write("mem:/a/b", "x");
    // The file above was written before its directory existed. GetParentDirectory needs the parent
    // to be present, so "mem:/a/b" works after this line while "mem:/x/y" fails.
    FileEntry("mem:/a").CreateAsDir();
    EngineString parent;
    EXPECT_TRUE(m_Memory->GetParentDirectory("mem:/a/b", parent));
    EXPECT_EQ(parent, "mem:/a");
    EXPECT_FALSE(m_Memory->GetParentDirectory("mem:/x/y", parent));
    EXPECT_STREQ(m_Memory->GetFileName("mem:/a/b"), "b");
    EXPECT_EQ(m_Memory->ToAbsolutePath("a/b"), "mem:/a/b");
    EXPECT_TRUE(m_Memory->IsAbsolutePath("mem:/a"));
    EXPECT_FALSE(m_Memory->IsAbsolutePath("a"));
    // The prefix is recognised inside a longer path too, not just at its start.
    EXPECT_TRUE(m_Memory->CanHandle("/cache/mem:/a"));
    EXPECT_STREQ(m_Memory->GetName(), "Memory");
    FileEntry b("mem:/a/b");
    EXPECT_FALSE(b.SetFlags(9, 9));
    EXPECT_FALSE(m_Memory->GetLastModified(b).IsKnown());
}

// The web-stream threads write memory files while the loading thread reads others.
TEST_F(MemoryFiles, ThreadsCreateWriteReadAndDeleteFilesSideBySide)
{
    // This entry is not deleted by any thread, so the file system does not become empty while the
    // others come and go.
    Write("mem:/keeps-it-mounted", "");
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back(
            [t, &failures]
            {
                for (int i = 0; i < 200; ++i)
                {
                    // Each thread keeps to its own directory, so it can check contents exactly,
                    // while all of them change the shared set of entries. Seven names are reused:
                    // file0 is created and deleted at i = 0, created again at i = 7 and found
                    // existing at i = 14.
                    std::string path = "mem:/t" + std::to_string(t) + "/file" + std::to_string(i % 7);
                    std::string text = path + "#" + std::to_string(i);
                    FileEntry entry(path.c_str());
                    {
                        FileAccessor writer;
                        uint64_t count = 0;
                        if (!writer.Open(entry, kFileWrite) || !writer.Write(text.size(), text.data(), &count) ||
                            !writer.Close())
                            failures.fetch_add(1);
                    }
                    {
                        // The reader's scope ends before the delete below, which is expected to
                        // succeed.
                        FileAccessor reader;
                        std::string back(text.size(), '\0');
                        uint64_t count = 0;
                        if (!reader.Open(entry, kFileRead) || !reader.Read(back.size(), back.data(), &count) ||
                            back != text)
                            failures.fetch_add(1);
                    }
                    if (i % 3 == 0 && !entry.Delete(false))
                        failures.fetch_add(1);
                }
            });
    }
    // The listing runs while entries appear and vanish, so its contents are not compared. It is
    // there to overlap with the threads' changes.
    for (int i = 0; i < 100; ++i)
    {
        FileEntryInfoList list(kMemDynamicArray);
        GetFileSystem()->Enumerate("mem:/", list, true, 0);
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
}

/*
 * Pins down how the local handler turns entries into operations on real files, called directly or
 * through the registry, FileEntry and FileAccessor. Tests build files, folders, links and locks
 * with plain POSIX calls, then check the returned value and, for many failures, the error left on
 * the entry. Enumeration is checked by flags, by order and by how links are reported. Two tests
 * change HOME, from which the handler derives folders, and restore or unset it at the end, because
 * the environment belongs to the whole process. The test that renames between volumes skips itself
 * where there is only one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "Runtime/Core/Files/FileAccessor.h"
#include "Runtime/Core/Files/FileEntry.h"
#include "Runtime/Core/Files/FileSystem.h"
#include "Runtime/Core/Files/FileUtilities.h"
#include "Runtime/Core/Files/LocalFileSystemHandler.h"
#include "Tests/Runtime/Core/Files/FileTestSupport.h"
#include "Tests/Support/ConsoleCapture.h"

using LocalFileSystem = FileSystemTest;

TEST_F(LocalFileSystem, OpenModesCreateTruncateAppendOrRefuse)
{
    LocalFileSystemHandler& local = *GetFileSystem()->GetLocalHandler();
    uint64_t count = 0;

    FileEntry missing(Path("missing").c_str());
    EXPECT_FALSE(local.Open(missing, kFileRead));
    // The call only says that it failed; the reason is stored on the entry that was passed in.
    EXPECT_EQ(missing.GetLastError(), kFileSystemErrorNotFound);

    FileEntry created(Path("created").c_str());
    ASSERT_TRUE(local.Open(created, kFileReadWrite));
    EXPECT_TRUE(local.Close(created));
    // The fixture gives a marker text for a missing file, so an empty string here means that
    // opening for read and write created one.
    EXPECT_EQ(ReadText(Path("created")), "");

    WriteText(Path("log"), "abc");
    FileEntry log(Path("log").c_str());
    ASSERT_TRUE(local.Open(log, kFileAppend));
    EXPECT_TRUE(local.Write(log, 3, "def", &count));
    EXPECT_TRUE(local.Close(log));
    EXPECT_EQ(ReadText(Path("log")), "abcdef");

    // Write mode empties the file on opening, even when nothing is written before the close.
    ASSERT_TRUE(local.Open(log, kFileWrite));
    EXPECT_TRUE(local.Close(log));
    EXPECT_EQ(ReadText(Path("log")), "");

    // Values on either side of the known modes are refused instead of being treated as one of
    // them.
    EXPECT_FALSE(local.Open(log, FileOpenMode(7)));
    EXPECT_EQ(log.GetLastError(), kFileSystemErrorOther);
    EXPECT_FALSE(local.Open(log, FileOpenMode(-1)));

    // An entry that holds no stream: nothing to read, closing succeeds at once.
    char buffer[4];
    EXPECT_FALSE(local.Read(log, 4, buffer, &count));
    EXPECT_TRUE(local.Close(log));
}

TEST_F(LocalFileSystem, ReadAtTheEndFailsWhileReadAtSucceedsEmpty)
{
    WriteText(Path("five"), "12345");
    FileEntry entry(Path("five").c_str());
    FileAccessor file;
    ASSERT_TRUE(file.Open(entry, kFileRead));
    char buffer[8];
    // Starts at a value that no read here can give, so a count left unset would show.
    uint64_t count = 99;
    EXPECT_TRUE(file.Read(8, buffer, &count));
    EXPECT_EQ(count, 5u);
    // The short read before this one succeeded with 5 of 8 bytes. A read that gets nothing returns
    // false with a count of 0, and the entry's error stays at none, which tells the end of the
    // file from a real failure.
    EXPECT_FALSE(file.Read(8, buffer, &count));
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(file.GetEntry().GetLastError(), kFileSystemErrorNone);

    // Offset 5 is the end of the file. ReadAt still succeeds there, so its callers must look at
    // the count and not at the result; from offset 3 the two remaining bytes, 45, come back.
    EXPECT_TRUE(file.ReadAt(5, 8, buffer, &count));
    EXPECT_EQ(count, 0u);
    EXPECT_TRUE(file.ReadAt(3, 8, buffer, &count));
    EXPECT_EQ(std::string(buffer, count), "45");
}

TEST_F(LocalFileSystem, SeekOriginsFollowTheCLibrary)
{
    WriteText(Path("ten"), "0123456789");
    LocalFileSystemHandler& local = *GetFileSystem()->GetLocalHandler();
    FileEntry entry(Path("ten").c_str());
    ASSERT_TRUE(local.Open(entry, kFileRead));
    struct Case
    {
        int64_t offset;
        int origin;
        uint64_t position;
    };
    // The rows depend on their order, since each starts where the one before stopped: the third
    // goes to 3, so moving 2 on from the current position gives 5.
    const Case cases[] = {
        {0, kFileOriginEnd, 10},
        {-2, kFileOriginEnd, 8},
        {3, kFileOriginBegin, 3},
        {2, kFileOriginCurrent, 5},
        {4, 7, 4}, // an unknown origin counts from the start
    };
    for (const Case& c : cases)
    {
        EXPECT_TRUE(local.Seek(entry, c.offset, FileOrigin(c.origin))) << c.offset << " " << c.origin;
        EXPECT_EQ(local.GetPosition(entry), c.position) << c.offset << " " << c.origin;
    }
    // A target before the start of the file is refused.
    EXPECT_FALSE(local.Seek(entry, -1, kFileOriginBegin));
    EXPECT_TRUE(local.Close(entry));
}

TEST_F(LocalFileSystem, AbsolutePathsUseHomeAndCurrentDirectory)
{
    const char* savedHome = std::getenv("HOME");
    // Copied at once, because setenv may invalidate the text that getenv returned. The pointer
    // itself is used later only to tell whether HOME was set at all.
    std::string home = savedHome ? savedHome : "";
    ::setenv("HOME", "/home/u", 1);
    // The handler reads the home directory once, so use a fresh registry.
    DestroyFileSystem();
    CreateFileSystem();
    LocalFileSystemHandler& local = *GetFileSystem()->GetLocalHandler();
    EXPECT_EQ(local.ToAbsolutePath("~/x"), "/home/u/x");
    // Only the tilde is replaced and no slash is added, so this does not name the home of a user
    // called x.
    EXPECT_EQ(local.ToAbsolutePath("~x"), "/home/ux");
    FileSystem::SetCurrentDirectory("/data");
    EXPECT_EQ(local.ToAbsolutePath("a/b"), "/data/a/b");
    EXPECT_EQ(local.ToAbsolutePath("/a/b"), "/a/b");
    if (savedHome)
        ::setenv("HOME", home.c_str(), 1);
    else
        ::unsetenv("HOME");
}

TEST_F(LocalFileSystem, ParentDirectoryOfPaths)
{
    LocalFileSystemHandler& local = *GetFileSystem()->GetLocalHandler();
    struct Case
    {
        const char* path;
        bool found;
        const char* parent;
    };
    // One trailing slash is ignored before the last component is cut, so /a/b/ gives /a. The
    // parent of /a is found but empty, while the root and a bare name have none. Of a doubled
    // slash only one goes, so a//b gives a/.
    const Case cases[] = {
        {"/", false, ""}, {"/a/b/", true, "/a"},    {"name", false, ""},
        {"/a", true, ""}, {"a\\b\\c", true, "a/b"}, {"a//b", true, "a/"},
    };
    for (const Case& c : cases)
    {
        // The preset text shows that the output is left alone when there is no parent.
        EngineString out("unchanged");
        EXPECT_EQ(local.GetParentDirectory(c.path, out), c.found) << c.path;
        EXPECT_EQ(out, c.found ? c.parent : "unchanged") << c.path;
    }
}

TEST_F(LocalFileSystem, DeleteRemovesTreesOnlyWhenRecursiveAndNeverFollowsLinks)
{
    MakeDir(Path("tree"));
    MakeDir(Path("tree/sub"));
    WriteText(Path("tree/a"), "a");
    WriteText(Path("tree/sub/b"), "b");
    MakeDir(Path("outside"));
    WriteText(Path("outside/keep"), "keep");
    // The link leads out of the tree, so a recursive delete that followed it would take
    // outside/keep as well.
    ASSERT_EQ(::symlink(Path("outside").c_str(), Path("tree/link").c_str()), 0);

    FileEntry tree(Path("tree").c_str());
    // Without the recursive flag, a folder that still has contents is refused and its files stay.
    EXPECT_FALSE(tree.Delete(false));
    EXPECT_TRUE(PathExists(Path("tree/a")));

    EXPECT_TRUE(tree.Delete(true));
    EXPECT_FALSE(PathExists(Path("tree")));
    EXPECT_EQ(ReadText(Path("outside/keep")), "keep");

    // A link to a directory is unlinked; its target stays.
    ASSERT_EQ(::symlink(Path("outside").c_str(), Path("alias").c_str()), 0);
    FileEntry alias(Path("alias").c_str());
    EXPECT_TRUE(alias.IsSymLink());
    EXPECT_TRUE(alias.Delete(true));
    EXPECT_FALSE(PathExists(Path("alias")));
    EXPECT_EQ(ReadText(Path("outside/keep")), "keep");

    FileEntry missing(Path("missing").c_str());
    EXPECT_FALSE(missing.Delete(false));
    EXPECT_EQ(missing.GetLastError(), kFileSystemErrorNotFound);
    // Callers of the recursive form rely on it answering true whatever happened.
    EXPECT_TRUE(GetFileSystem()->GetLocalHandler()->DeleteRecursively(missing));
}

namespace
{
// Returns the names in the order Enumerate delivered them, relative to root. The cut removes the
// root and one slash, so root must be passed without a trailing slash; with a root of /tmp/r, the
// path /tmp/r/d/e becomes d/e.
std::vector<std::string> ListNames(const std::string& root, bool recursive, uint32_t flags)
{
    FileEntryInfoList list(kMemDynamicArray);
    EXPECT_TRUE(GetFileSystem()->Enumerate(root.c_str(), list, recursive, flags));
    std::vector<std::string> names;
    for (const FileEntryInfo& info : list)
        names.push_back(std::string(info.path).substr(root.size() + 1));
    return names;
}

// Takes a copy, so the caller's list keeps the order of enumeration, which the depth-first test
// still examines after sorting.
std::vector<std::string> Sorted(std::vector<std::string> names)
{
    std::sort(names.begin(), names.end());
    return names;
}
} // namespace

TEST_F(LocalFileSystem, EnumerateFiltersByKindAndHiddenNames)
{
    WriteText(Path("file"), "");
    WriteText(Path(".hidden"), "");
    MakeDir(Path("dir"));
    MakeDir(Path(".hdir"));
    struct Case
    {
        uint32_t flags;
        std::vector<std::string> names;
    };
    // The plain flags cover visible names only: skipping files still lists .hidden, and skipping
    // directories still lists .hdir. The hidden flags drop the dot names of their own kind, and
    // kEnumerateSkipDotNames drops both kinds. Leaving out files altogether therefore takes two
    // flags, as in the last row, where .hdir and dir remain.
    const Case cases[] = {
        {0, {".hdir", ".hidden", "dir", "file"}},
        {kEnumerateSkipFiles, {".hdir", ".hidden", "dir"}},
        {kEnumerateSkipHiddenFiles, {".hdir", "dir", "file"}},
        {kEnumerateSkipDirectories, {".hdir", ".hidden", "file"}},
        {kEnumerateSkipHiddenDirectories, {".hidden", "dir", "file"}},
        {kEnumerateSkipDotNames, {"dir", "file"}},
        {kEnumerateSkipFiles | kEnumerateSkipHiddenFiles, {".hdir", "dir"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Sorted(ListNames(m_Root, false, c.flags)), c.names) << c.flags;

    FileEntryInfoList list(kMemDynamicArray);
    ASSERT_TRUE(GetFileSystem()->Enumerate(m_Root.c_str(), list, false, 0));
    for (const FileEntryInfo& info : list)
    {
        std::string name = std::string(info.path).substr(m_Root.size() + 1);
        EXPECT_EQ(info.isDirectory != 0, name == "dir" || name == ".hdir") << name;
        EXPECT_EQ(info.isHidden != 0, name[0] == '.') << name;
        EXPECT_TRUE(info.lastModified.IsKnown()) << name;
    }
    FileEntryInfoList none(kMemDynamicArray);
    // Enumerate reports a missing folder as a failure, whereas GetFolderContentsAtPath answers
    // true with an empty list.
    EXPECT_FALSE(GetFileSystem()->Enumerate(Path("missing").c_str(), none, false, 0));
}

TEST_F(LocalFileSystem, RecursiveEnumerationIsDepthFirstAndListsLinksWithoutEnteringThem)
{
    MakeDir(Path("d"));
    MakeDir(Path("d/e"));
    WriteText(Path("d/e/f"), "");
    // The link points back to the folder being walked, so entering it would list the same tree
    // again inside itself.
    ASSERT_EQ(::symlink(m_Root.c_str(), Path("d/loop").c_str()), 0);

    std::vector<std::string> names = ListNames(m_Root, true, 0);
    // Asserted and not merely expected, because the position of a name means nothing below unless
    // the name is in the list.
    ASSERT_EQ(Sorted(names), (std::vector<std::string>{"d", "d/e", "d/e/f", "d/loop"}));
    auto at = [&](const char* name) { return std::find(names.begin(), names.end(), name) - names.begin(); };
    EXPECT_LT(at("d"), at("d/e"));
    // The file has to follow its folder directly. A walk that finished each level first could put
    // d/loop between them.
    EXPECT_EQ(at("d/e") + 1, at("d/e/f"));

    FileEntryInfoList list(kMemDynamicArray);
    GetFileSystem()->Enumerate(Path("d").c_str(), list, false, 0);
    for (const FileEntryInfo& info : list)
    {
        bool isLink = std::string(info.path) == Path("d/loop");
        EXPECT_EQ(info.isSymLink != 0, isLink);
        // The link leads to a directory but is reported only as a link, so code that descends into
        // directories does not enter it.
        EXPECT_EQ(info.isDirectory != 0, !isLink);
    }
}

TEST_F(LocalFileSystem, LockedFilesAreSeenThroughAdvisoryLocks)
{
    WriteText(Path("busy"), "x");
    MakeDir(Path("folder"));
    WriteText(Path("folder/inner"), "x");
    EXPECT_FALSE(IsFileLocked(Path("busy").c_str()));
    EXPECT_FALSE(IsFileLocked(Path("missing").c_str()));
    // A folder is judged by the files inside it, and inner is not locked yet.
    EXPECT_FALSE(IsFileLocked(Path("folder").c_str()));

    // A lock on another open file description conflicts like one held by another process.
    int holder = ::open(Path("folder/inner").c_str(), O_RDONLY);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    EXPECT_TRUE(IsFileLocked(Path("folder/inner").c_str()));
    // One locked file inside is enough for the whole folder to count as locked.
    EXPECT_TRUE(IsFileLocked(Path("folder").c_str()));
    ::close(holder);
    // The lock went away with the only descriptor of its open file description.
    EXPECT_FALSE(IsFileLocked(Path("folder/inner").c_str()));

    // A link back up the tree is not walked.
    ASSERT_EQ(::symlink(m_Root.c_str(), Path("folder/up").c_str()), 0);
    EXPECT_FALSE(IsFileLocked(Path("folder").c_str()));
}

TEST_F(LocalFileSystem, SymbolicLinkTargetsAndStatusQueries)
{
    WriteText(Path("real"), "data");
    ASSERT_EQ(::symlink(Path("real").c_str(), Path("link").c_str()), 0);
    LocalFileSystemHandler& local = *GetFileSystem()->GetLocalHandler();

    FileEntry link(Path("link").c_str());
    FileEntry target;
    EXPECT_TRUE(local.GetTarget(link, target));
    EXPECT_EQ(std::string(target.GetPath()), Path("real"));
    FileEntry real(Path("real").c_str());
    // An entry that is no link is its own target, and asking for it still succeeds.
    EXPECT_TRUE(local.GetTarget(real, target));
    EXPECT_EQ(std::string(target.GetPath()), Path("real"));

    EXPECT_TRUE(link.IsSymLink());
    EXPECT_FALSE(real.IsSymLink());
    // The size is that of the file behind the link, the 4 bytes of data, although IsSymLink looks
    // at the link itself.
    EXPECT_EQ(link.GetSize(), 4u);
    EXPECT_TRUE(local.GetLastModified(real).IsKnown());
    FileEntry missing(Path("missing").c_str());
    // For a missing file the time is unknown and the size is 0.
    EXPECT_FALSE(local.GetLastModified(missing).IsKnown());
    EXPECT_EQ(missing.GetSize(), 0u);

    EXPECT_TRUE(local.CreateAsFile(missing));
    EXPECT_TRUE(missing.Exists());
    // Setting a length beyond the end makes the file grow, here to 100 bytes without writing any.
    EXPECT_TRUE(local.SetLength(missing, 100));
    EXPECT_EQ(missing.GetSize(), 100u);
}

TEST_F(LocalFileSystem, RenameAcrossVolumesReportsOtherDevice)
{
    struct stat tmpStatus;
    struct stat shmStatus;
    // A rename works only within one volume, and differing device numbers tell two volumes apart.
    // If either folder cannot be queried, or both lie on the same device, the failure cannot be
    // provoked.
    if (::stat(m_Root.c_str(), &tmpStatus) != 0 || ::stat("/dev/shm", &shmStatus) != 0 ||
        tmpStatus.st_dev == shmStatus.st_dev)
        GTEST_SKIP() << "no second volume to move to";
    WriteText(Path("moving"), "m");
    // The process id keeps test runs that overlap from using the same name in this shared folder.
    std::string elsewhere = "/dev/shm/zentu-files-move-" + std::to_string(::getpid());
    FileEntry from(Path("moving").c_str());
    FileEntry to(elsewhere.c_str());
    EXPECT_FALSE(GetFileSystem()->GetLocalHandler()->Move(from, to));
    // The error lands on the source entry and has its own value, so a caller can tell this case,
    // where copying still works, from other failures.
    EXPECT_EQ(from.GetLastError(), kFileSystemErrorOtherDevice);

    // FileEntry::Move copies instead.
    EXPECT_TRUE(FileEntry::Move(from, to, 0));
    EXPECT_EQ(ReadText(elsewhere), "m");
    EXPECT_FALSE(PathExists(Path("moving")));
    ::unlink(elsewhere.c_str());
}

TEST_F(LocalFileSystem, UserConfigFolderIsCreatedWithAConsoleLine)
{
    const char* savedHome = std::getenv("HOME");
    std::string home = savedHome ? savedHome : "";
    ::setenv("HOME", m_Root.c_str(), 1);
    LocalFileSystemHandler& local = *GetFileSystem()->GetLocalHandler();
    std::string expected = m_Root + "/.config/zentu3d";
    {
        ConsoleCapture console;
        EXPECT_EQ(local.GetUserConfigPath(), expected.c_str());
        EXPECT_EQ(console.Text(), "Creating user config folder: " + expected + "\n");
        console.Clear();
        // Both calls give the same folder. It exists by now, so nothing is printed the second
        // time.
        EXPECT_EQ(local.GetUserAppDataPath(), expected.c_str());
        EXPECT_EQ(console.Text(), "");
    }
    struct stat status;
    ASSERT_EQ(::stat(expected.c_str(), &status), 0);
    // Only the owner may enter the folder; the mask removes the file type bits from the mode
    // before the comparison.
    EXPECT_EQ(status.st_mode & 0777, 0700u);

    LocalFileSystemPosix posix;
    // The caches folder lies inside the config folder and is created by asking for its path.
    EXPECT_EQ(posix.GetCachesPath(), (expected + "/Caches").c_str());
    EXPECT_TRUE(IsDirectoryCreated((expected + "/Caches").c_str()));
    EXPECT_EQ(posix.GetApplicationPath(), "");
    EXPECT_EQ(posix.GetDataPath(), "Data");
    EXPECT_EQ(posix.GetManagedPath(), "Data/Managed");
    FileEntry anything(Path("x").c_str());
    // The file x was not created in this test, and the call is accepted all the same.
    EXPECT_TRUE(posix.SetFlags(anything, 9, 9));

    ::setenv("HOME", "", 1);
    // The same handler gave a real folder before, so HOME is read again for this path, unlike the
    // home directory that replaces a tilde.
    EXPECT_EQ(local.GetUserConfigPath(), "");
    if (savedHome)
        ::setenv("HOME", home.c_str(), 1);
    else
        ::unsetenv("HOME");
}

/*
 * Checks the path helpers, which work on the text alone and need no file system. Most tests run a
 * table of inputs with their expected results and print the input when a case fails. The cases
 * concentrate on the edges: empty strings, doubled and trailing slashes, roots, and dots outside
 * the last component.
 */
#include <gtest/gtest.h>

#include "Runtime/Core/Utilities/PathUtilities.h"

namespace
{
struct PathCase
{
    const char* input;
    const char* expected;
};
} // namespace

TEST(PathUtilities, JoinPathPutsExactlyOneSlashBetween)
{
    // An empty side returns the other with no slash added. At the joint only one slash is dropped,
    // so "a//" and "/b" keep the double slash that "a//" brought along.
    struct
    {
        const char* a;
        const char* b;
        const char* expected;
    } cases[] = {
        {"a/", "/b", "a/b"}, {"a", "b", "a/b"},  {"", "b", "b"},    {"a", "", "a"},
        {"a/", "b", "a/b"},  {"a", "/b", "a/b"}, {"/", "/b", "/b"}, {"a//", "/b", "a//b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(JoinPath(c.a, c.b), c.expected) << c.a << " + " << c.b;
}

TEST(PathUtilities, ExtensionsBelongToTheLastComponentOnly)
{
    EXPECT_EQ(StripPathExtension("dir.old/file"), "dir.old/file");
    // Only the last extension goes, and a dot in a directory name does not count.
    EXPECT_EQ(StripPathExtension("dir/file.tar.gz"), "dir/file.tar");
    EXPECT_EQ(GetPathExtension("a/.hidden"), "hidden");
    EXPECT_EQ(GetPathExtension("dir.old/file"), "");
    EXPECT_EQ(GetPathExtension("file."), "");
    EXPECT_EQ(AddPathExtension("level1", "assets"), "level1.assets");
    EXPECT_EQ(AddPathExtension("level1", ""), "level1");
}

TEST(PathUtilities, ParentDirectory)
{
    // Trailing slashes are ignored, then the last component and the slashes before it are removed:
    // "/a/b//" gives "/a". The root remains as the parent of "/a" but has no parent itself.
    PathCase cases[] = {
        {"a/b/c", "a/b"}, {"a/b/c/", "a/b"}, {"a//b", "a"}, {"/a", "/"}, {"//a", "/"},
        {"a", ""},        {"/", ""},         {"", ""},      {"///", ""}, {"/a/b//", "/a"},
    };
    for (const PathCase& c : cases)
        EXPECT_EQ(GetParentDirectory(c.input), c.expected) << c.input;
}

TEST(PathUtilities, FileNamePartAndLeadingSlash)
{
    EXPECT_EQ(GetFileNamePart("a/b/name.txt"), "name.txt");
    EXPECT_EQ(GetFileNamePart("name"), "name");
    EXPECT_EQ(GetFileNamePart("a/"), "");
    EXPECT_EQ(StripLeadingSlash("/a/b"), "a/b");
    // A double slash at the start is kept, since it introduces a host name rather than a root.
    EXPECT_EQ(StripLeadingSlash("//host/share"), "//host/share");
    EXPECT_EQ(StripLeadingSlash("a/b"), "a/b");
}

TEST(PathUtilities, SplitPathComponentsSkipsEmptyRuns)
{
    // sizeof counts the terminating zero, so one is subtracted to get the length of the text.
    const char text[] = "//a/bc///d/";
    EngineStringList parts = SplitPathComponents(text, sizeof(text) - 1, '/');
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[0], "a");
    EXPECT_EQ(parts[1], "bc");
    EXPECT_EQ(parts[2], "d");
    // The length bounds the scan: text past it is not read.
    EXPECT_EQ(SplitPathComponents("a/b/c", 3, '/').size(), 2u);
}

TEST(PathUtilities, ConvertSeparatorsToSlashesInPlace)
{
    // An array rather than a pointer to a literal, because the text is changed in place.
    char text[] = "C:\\dir\\file";
    ConvertSeparatorsToSlashes(text);
    EXPECT_STREQ(text, "C:/dir/file");
}

TEST(PathUtilities, SkipPathPrefix)
{
    const char* path = "archive://CAB-1/file";
    // The number is the prefix length, and the flag demands a match at the very start. Slashes
    // after the match are skipped too, and without a match the path comes back unchanged.
    EXPECT_STREQ(SkipPathPrefix(path, "archive:", 8, true), "CAB-1/file");
    EXPECT_STREQ(SkipPathPrefix(path, "CAB-1", 5, true), path);
    EXPECT_STREQ(SkipPathPrefix(path, "CAB-1", 5, false), "file");
    EXPECT_STREQ(SkipPathPrefix(path, "missing", 7, false), path);
}

TEST(PathUtilities, NormalizeArchivePath)
{
    // The result is relative to the archive: drive, host and share, and device prefixes are
    // removed, and a ".." with nothing left to cancel is dropped, so "a/../../b" gives "b". A
    // trailing slash survives.
    PathCase cases[] = {
        {"./a/../b//c/", "b/c/"},
        {"../x", "x"},
        {"/abs/name", "abs/name"},
        {"a/../../b", "b"},
        {"a\\b\\..\\c", "a/c"},
        {"C:\\data\\file", "data/file"},
        {"//?/UNC/server/share/dir/file", "dir/file"},
        {"//?/C:/dir/file", "dir/file"},
        {"//?/one/two/rest", "rest"},
        {"//./device/rest/", "rest/"},
        {"//host/share/a/b", "a/b"},
        {"//host", ""},
        {"", ""},
        {"./", ""},
        {"a/./b", "a/b"},
    };
    for (const PathCase& c : cases)
        EXPECT_EQ(NormalizeArchivePath(c.input), c.expected) << c.input;
}

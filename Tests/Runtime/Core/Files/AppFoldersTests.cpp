/*
 * Checks where the bundle, library and caches folders are found, and how exclusion from backup is
 * stored as an extended attribute on a file. The folder paths are kept between calls. Setting one
 * to nullptr drops it, so that the next getter works it out again from the running executable or
 * the environment. A test must therefore change the environment first, clear the path next and
 * read it last.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <sys/xattr.h>
#include <unistd.h>

#include "Runtime/Core/Files/AppFolders.h"
#include "Runtime/Core/Files/FileEntry.h"
#include "Runtime/Core/Files/FileSystem.h"
#include "Runtime/Core/Files/FileUtilities.h"
#include "Runtime/Core/Files/LocalFileSystemHandler.h"
#include "Tests/Runtime/Core/Files/FileTestSupport.h"

namespace
{
const char kAttribute[] = "user.com.apple.MobileBackup";

// -1 when the path has no backup attribute, else its one-byte value.
int BackupAttribute(const std::string& path)
{
    unsigned char value = 0;
    // The one-byte buffer makes getxattr fail on a longer value, and an empty value gives size 0,
    // so both also come back as -1.
    ssize_t size = ::getxattr(path.c_str(), kAttribute, &value, 1);
    return size == 1 ? value : -1;
}

class AppFolders : public FileSystemTest
{
protected:
    // Paths set or found by a test would otherwise carry over into the next one, still pointing
    // below this test's root.
    void TearDown() override
    {
        AppSetBundlePath(nullptr);
        AppSetLibraryPath(nullptr);
        AppSetCachesPath(nullptr);
        FileSystemTest::TearDown();
    }

    // Restores an environment variable at the end of the scope.
    struct ScopedVariable
    {
        ScopedVariable(const char* name, const std::string& value) : name(name)
        {
            // The value is copied into previous before setenv runs, because setenv may invalidate
            // the pointer getenv returned.
            const char* old = std::getenv(name);
            hadValue = old != nullptr;
            if (old)
                previous = old;
            ::setenv(name, value.c_str(), 1);
        }
        // A variable that did not exist is removed, not set to empty. Nested guards for one name
        // unwind in reverse order, so the outermost restores the original value.
        ~ScopedVariable()
        {
            if (hadValue)
                ::setenv(name, previous.c_str(), 1);
            else
                ::unsetenv(name);
        }
        // Holds just the pointer, so the name must outlive the guard; string literals do.
        const char* name;
        std::string previous;
        bool hadValue;
    };

    // False when this folder keeps no user attributes (the test is then skipped).
    bool AttributesSupported(const std::string& path)
    {
        // Tries a throwaway attribute on the folder itself, since support depends on the file
        // system mounted there.
        unsigned char one = 1;
        if (::setxattr(path.c_str(), "user.zentu.probe", &one, 1, 0) != 0)
            return false;
        ::removexattr(path.c_str(), "user.zentu.probe");
        return true;
    }
};
} // namespace

TEST_F(AppFolders, TheBundleIsTheProgramsFolderUnlessSet)
{
    char executable[PATH_MAX];
    // readlink adds no terminator, so the string is built from the returned length.
    ssize_t length = ::readlink("/proc/self/exe", executable, sizeof(executable) - 1);
    ASSERT_GT(length, 0);
    std::string folder(executable, size_t(length));
    // Cuts from the last slash: /a/b/tests becomes /a/b.
    folder.erase(folder.rfind('/'));
    ASSERT_NE(AppGetBundlePath(), nullptr);
    EXPECT_EQ(std::string(AppGetBundlePath()), folder);

    AppSetBundlePath(m_Root.c_str());
    EXPECT_EQ(std::string(AppGetBundlePath()), m_Root);
    // The local handler derives its folders from the bundle path, so they must follow the new
    // value at once.
    LocalFileSystemHandler& local = *GetFileSystem()->GetLocalHandler();
    EXPECT_EQ(local.GetApplicationPath(), m_Root.c_str());
    EXPECT_EQ(local.GetApplicationContentsPath(), m_Root.c_str());
    EXPECT_EQ(local.GetDataPath(), (m_Root + "/Data").c_str());
    EXPECT_EQ(local.GetManagedPath(), (m_Root + "/Data/Managed").c_str());
    EXPECT_EQ(GetFileSystem()->GetApplicationContentsPath(), m_Root.c_str());
    EXPECT_EQ(GetFileSystem()->GetLastErrorString(), "");

    AppSetBundlePath(nullptr);
    EXPECT_EQ(std::string(AppGetBundlePath()), folder);
}

TEST_F(AppFolders, LibraryAndCachesLiveUnderTheUsersDataFoldersAndAreCreated)
{
    ScopedVariable data("XDG_DATA_HOME", Path("data"));
    ScopedVariable cache("XDG_CACHE_HOME", Path("cache"));
    // A path found earlier in the process would hide the variables just set.
    AppSetLibraryPath(nullptr);
    AppSetCachesPath(nullptr);
    ASSERT_NE(AppGetLibraryPath(), nullptr);
    EXPECT_EQ(std::string(AppGetLibraryPath()), Path("data/zentu"));
    EXPECT_TRUE(IsDirectoryCreated(AppGetLibraryPath()));
    ASSERT_NE(AppGetCachesPath(), nullptr);
    EXPECT_EQ(std::string(AppGetCachesPath()), Path("cache/zentu"));
    EXPECT_TRUE(IsDirectoryCreated(AppGetCachesPath()));
    EXPECT_EQ(GetFileSystem()->GetLocalHandler()->GetCachesPath(), Path("cache/zentu").c_str());

    // Kept for the life of the process once found.
    ScopedVariable moved("XDG_CACHE_HOME", Path("elsewhere"));
    EXPECT_EQ(std::string(AppGetCachesPath()), Path("cache/zentu"));

    // A relative XDG_DATA_HOME is passed over in favour of .local/share below HOME.
    ScopedVariable relative("XDG_DATA_HOME", "not/absolute");
    ScopedVariable home("HOME", m_Root);
    AppSetLibraryPath(nullptr);
    EXPECT_EQ(std::string(AppGetLibraryPath()), Path(".local/share/zentu"));
}

TEST_F(AppFolders, BackupExclusionIsAOneByteAttribute)
{
    if (!AttributesSupported(m_Root))
        GTEST_SKIP() << "the temporary folder keeps no user attributes";
    std::string file = Path("cached");
    WriteText(file, "x");
    EXPECT_TRUE(SetExcludedFromBackup(file.c_str(), true));
    EXPECT_EQ(BackupAttribute(file), 1);
    // Clearing removes the attribute instead of storing 0, so clearing a second time fails for
    // lack of anything to remove.
    EXPECT_TRUE(SetExcludedFromBackup(file.c_str(), false));
    EXPECT_EQ(BackupAttribute(file), -1);
    EXPECT_FALSE(SetExcludedFromBackup(file.c_str(), false));
    EXPECT_FALSE(SetExcludedFromBackup(Path("missing").c_str(), true));

    struct Case
    {
        uint32_t mask;
        uint32_t value;
        int attribute;
    };
    // The cases share one file, so each starts from the attribute the previous one left. Bits 1
    // and 8 matter, and just where the mask includes them: {2, 0} touches neither and keeps 1,
    // while {1, 2} selects bit 1, finds it unset in the value and removes the attribute.
    const Case cases[] = {{9, 1, 1}, {2, 0, 1}, {9, 0, -1}, {8, 8, 1}, {1, 2, -1}};
    for (const Case& c : cases)
    {
        EXPECT_TRUE(ApplyBackupFileFlags(file.c_str(), c.mask, c.value)) << c.mask << " " << c.value;
        EXPECT_EQ(BackupAttribute(file), c.attribute) << c.mask << " " << c.value;
    }
    // The local file system's flags go the same way.
    EXPECT_TRUE(SetFileFlags(file.c_str(), 11, 3));
    // Mask 11 selects bits 8, 2 and 1, and value 3 has bit 1 set, so the file is marked. The next
    // call's mask of 2 leaves that mark alone.
    EXPECT_EQ(BackupAttribute(file), 1);
    EXPECT_TRUE(SetFileFlags(file.c_str(), 2, 0));
    EXPECT_EQ(BackupAttribute(file), 1);
}

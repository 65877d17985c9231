/*
 * Checks the player preferences on a real store file: key mapping, reading by kind, syncing, and
 * what happens when the file is locked, damaged or cannot be opened. Setters change values in
 * memory, Sync writes the pending ones to an SQLite file, and UseStoreFolder switches the store to
 * a folder or, given null, away from it. The tests look at the result through PlayerPrefs, through
 * its UserDefaults store, or through a second store opened on the same file.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "Platform/Host/UserDefaults.h"
#include "Runtime/Core/Utilities/Preferences.h"
#include "Runtime/Platform/PlayerPrefs.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
// Gives each test its own temporary folder with a store in it, so that no test sees another's
// values or touches the real preferences.
class PlayerPrefsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // A writable array, because mkdtemp replaces the X characters in place with the name it
        // chose.
        char pattern[] = "/tmp/zentu-prefs-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        m_Folder = pattern;
        ASSERT_TRUE(PlayerPrefs::UseStoreFolder(m_Folder.c_str()));
    }
    void TearDown() override
    {
        // The store leaves the folder before the folder is deleted.
        PlayerPrefs::UseStoreFolder(nullptr);
        std::filesystem::remove_all(m_Folder);
    }
    std::string StorePath() const { return m_Folder + "/" + kPlayerPrefsFileName; }
    // What another process finds in the file: a fresh store opened on it.
    bool ReadFromFile(const char* key, host::UserDefaultsValue& value) const
    {
        // A separate store knows only what was written to the file, while PlayerPrefs would also
        // answer with changes that are still pending.
        host::UserDefaults other;
        std::string error;
        EXPECT_TRUE(other.Open(StorePath(), &error)) << error;
        return other.Get(key, value);
    }

    std::string m_Folder;
};

TEST_F(PlayerPrefsTest, AtSignInKeysNamesTheSamePreferenceAsUnderscore)
{
    // '@' is turned into '_' on writing and on reading, so a value set under either spelling is
    // found under the other.
    EXPECT_TRUE(PlayerPrefs::SetInt("level@3", 7));
    EXPECT_EQ(7, PlayerPrefs::GetInt("level_3", 0));
    EXPECT_TRUE(PlayerPrefs::SetString("name_x", "b"));
    EXPECT_EQ("b", PlayerPrefs::GetString("name@x", "default"));
    EXPECT_EQ("a_b_", PlayerPrefsKeyToNSString("a@b@"));
}

TEST_F(PlayerPrefsTest, ValuesOfAnotherKindReadAsTheDefault)
{
    host::UserDefaults& store = PlayerPrefs::GetUserDefaults();
    // Written through the store itself, because PlayerPrefs::SetInt and SetString cannot produce
    // these number types.
    store.SetString("text", "12");
    store.SetReal("single", 'f', 3.0);
    store.SetReal("double", 'd', 4.0);
    // Integers wider than an int keep their low 32 bits: 2^32 + 5 reads as 5, 0x100000007 as 7,
    // and 0xFFFFFFFF as -1. Reals read as the default even when they are whole numbers, and the
    // text "12" is not parsed.
    store.SetInteger("wide", 'q', (int64_t(1) << 32) + 5);
    store.SetInteger("byte", 'c', -2);
    store.SetInteger("unsigned", 'Q', int64_t(0x100000007ull));
    store.SetInteger("all ones", 'I', 0xFFFFFFFFll);

    struct Case
    {
        const char* key;
        int expected;
    } cases[] = {{"text", 99}, {"single", 99}, {"double", 99}, {"missing", 99},
                 {"wide", 5},  {"byte", -2},   {"unsigned", 7},   {"all ones", -1}};
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, PlayerPrefs::GetInt(c.key, 99)) << c.key;

    // The other direction is just as strict: a stored number is not formatted into a string.
    PlayerPrefs::SetInt("number", 3);
    EXPECT_EQ("fallback", PlayerPrefs::GetString("number", "fallback"));
    EXPECT_EQ("fallback", PlayerPrefs::GetString("single", "fallback"));
    EXPECT_EQ("12", PlayerPrefs::GetString("text", "fallback"));
}

TEST_F(PlayerPrefsTest, SyncWritesValuesThatAnotherOpeningReadsBack)
{
    // The smallest int, written as a subtraction because 2147483648 does not fit an int literal.
    PlayerPrefs::SetInt("negative", -2147483647 - 1);
    // A stored empty string must differ from a missing key; reading it back below must not give
    // the default "x".
    PlayerPrefs::SetString("empty", "");
    PlayerPrefs::SetString("text", "caf\xC3\xA9");
    host::UserDefaultsValue value;
    EXPECT_FALSE(ReadFromFile("negative", value)) << "nothing reaches the file before a sync";

    ASSERT_TRUE(PlayerPrefs::Sync());
    EXPECT_EQ(0u, PlayerPrefs::GetUserDefaults().GetPendingChangeCount());
    // Opens the folder afresh, so the reads below depend on what the sync wrote.
    ASSERT_TRUE(PlayerPrefs::UseStoreFolder(m_Folder.c_str()));
    EXPECT_EQ(-2147483647 - 1, PlayerPrefs::GetInt("negative", 0));
    EXPECT_EQ("", PlayerPrefs::GetString("empty", "x"));
    EXPECT_EQ("caf\xC3\xA9", PlayerPrefs::GetString("text", ""));
    ASSERT_TRUE(ReadFromFile("negative", value));
    // The number type is saved with the value; SetInt uses 'i'.
    EXPECT_EQ('i', value.numberType);
}

TEST_F(PlayerPrefsTest, CrashAfterSyncKeepsTheSyncedValuesAndTheFile)
{
    // The parent lets go of the store before the fork, since an SQLite connection must not be
    // carried into a child process. The child opens its own.
    PlayerPrefs::UseStoreFolder(nullptr);
    pid_t child = fork();
    ASSERT_NE(-1, child);
    if (child == 0)
    {
        PlayerPrefs::UseStoreFolder(m_Folder.c_str());
        PlayerPrefs::SetInt("saved", 1);
        PlayerPrefs::Sync();
        PlayerPrefs::SetInt("saved", 2);
        PlayerPrefs::SetInt("unsaved", 3);
        _exit(0); // no destructors, no sync: the process dies holding unsynced changes
    }
    int status = 0;
    // The child must be gone before the file is reopened, or the reads below would race with its
    // writes.
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(PlayerPrefs::UseStoreFolder(m_Folder.c_str()));
    // The synced 1 survives; the later 2 and the key "unsaved" were lost with the process.
    EXPECT_EQ(1, PlayerPrefs::GetInt("saved", 0));
    EXPECT_EQ(0, PlayerPrefs::GetInt("unsaved", 0));
}

TEST_F(PlayerPrefsTest, FailedSyncKeepsTheChangesForTheNextOne)
{
    PlayerPrefs::SetInt("first", 1);
    ASSERT_TRUE(PlayerPrefs::Sync());
    PlayerPrefs::SetInt("second", 2);

    // Another writer holds the file's write lock for longer than the store waits.
    sqlite3* other = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(StorePath().c_str(), &other));
    // IMMEDIATE takes the write lock at once. A plain BEGIN would take it only at the first write,
    // and the sync below would get through.
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr));
    {
        ConsoleCapture console;
        EXPECT_FALSE(PlayerPrefs::Sync());
        EXPECT_NE(std::string::npos, console.Text().find("Player preferences could not be saved")) << console.Text();
    }
    // Only "second" is still pending, as "first" was synced before the lock.
    EXPECT_EQ(1u, PlayerPrefs::GetUserDefaults().GetPendingChangeCount());
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);

    // Nothing is set again here: the change kept from the failed sync is what gets written.
    ASSERT_TRUE(PlayerPrefs::Sync());
    host::UserDefaultsValue value;
    ASSERT_TRUE(ReadFromFile("second", value));
    EXPECT_EQ(2, value.integer);
}

TEST_F(PlayerPrefsTest, TextThatIsNotUTF8IsRefusedAndChangesNothing)
{
    PlayerPrefs::SetString("name", "kept");
    ConsoleCapture console;
    // Refusal comes before any change, so the earlier "kept" is still there below. The same holds
    // for a bad key, which then reads as the default.
    EXPECT_FALSE(PlayerPrefs::SetString("name", "\xFF\xFE"));
    EXPECT_FALSE(PlayerPrefs::SetInt("bad\xC3", 4));
    EXPECT_NE(std::string::npos, console.Text().find("not valid UTF-8")) << console.Text();
    EXPECT_EQ("kept", PlayerPrefs::GetString("name", ""));
    EXPECT_EQ(9, PlayerPrefs::GetInt("bad\xC3", 9));
    EXPECT_EQ(9, PlayerPrefs::GetInt("", 9)) << "an empty key never stored anything";
}

TEST_F(PlayerPrefsTest, UnopenableFolderKeepsValuesInMemory)
{
    // A regular file stands where a parent folder would have to be, so the folder cannot be
    // created whatever rights the test runs with.
    std::string blocker = m_Folder + "/file";
    FILE* file = fopen(blocker.c_str(), "w");
    ASSERT_NE(nullptr, file);
    fclose(file);
    ConsoleCapture console;
    EXPECT_FALSE(PlayerPrefs::UseStoreFolder((blocker + "/sub").c_str()));
    EXPECT_NE(std::string::npos, console.Text().find("kept in memory only")) << console.Text();
    EXPECT_FALSE(PlayerPrefs::GetUserDefaults().IsPersistent());
    PlayerPrefs::SetInt("volatile", 5);
    EXPECT_EQ(5, PlayerPrefs::GetInt("volatile", 0));
    // With no file behind the store, Sync still reports success; values simply stay readable in
    // memory.
    EXPECT_TRUE(PlayerPrefs::Sync());
}

TEST_F(PlayerPrefsTest, AFileThatIsNotAStoreIsLeftAsItWas)
{
    PlayerPrefs::UseStoreFolder(nullptr);
    // Plain 'x' bytes lack the header every SQLite database starts with, so the file cannot be
    // opened as a store.
    const std::string garbage(4096, 'x');
    FILE* file = fopen(StorePath().c_str(), "w");
    ASSERT_NE(nullptr, file);
    fwrite(garbage.data(), 1, garbage.size(), file);
    fclose(file);

    ConsoleCapture console;
    EXPECT_FALSE(PlayerPrefs::UseStoreFolder(m_Folder.c_str()));
    EXPECT_NE(std::string::npos, console.Text().find("kept in memory only")) << console.Text();
    PlayerPrefs::SetInt("level", 3);
    EXPECT_TRUE(PlayerPrefs::Sync());
    // The store is released before the file is compared, so a write made on closing would show up
    // too.
    PlayerPrefs::UseStoreFolder(nullptr);

    file = fopen(StorePath().c_str(), "r");
    ASSERT_NE(nullptr, file);
    // Twice the size of the garbage, so that bytes appended to the file would be noticed as well.
    std::string content(8192, 0);
    content.resize(fread(content.data(), 1, content.size(), file));
    fclose(file);
    EXPECT_EQ(garbage, content);
}

TEST_F(PlayerPrefsTest, EnginePreferencesUseTheStore)
{
    // Boolean preferences are stored as text, here "yes", and can be read as a string.
    SetBoolPreference("StatsDone", true);
    EXPECT_EQ("yes", PlayerPrefs::GetString("StatsDone", ""));
    PlayerPrefs::SetInt("ZentuGraphicsQuality", 2);
    EXPECT_EQ(2, GetIntPreference("ZentuGraphicsQuality", 5));
    // Text under an integer preference gives the caller's default, 5, and is not parsed to 2.
    PlayerPrefs::SetString("ZentuGraphicsQuality", "2");
    EXPECT_EQ(5, GetIntPreference("ZentuGraphicsQuality", 5));
}
} // namespace

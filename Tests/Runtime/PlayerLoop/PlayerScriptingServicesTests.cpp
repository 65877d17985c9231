/*
 * Checks that calls made by scripts reach the player's own services once the service table is
 * installed, and what scripts get when a service fails or the table is gone. The fixture installs
 * the table over a temporary preferences folder. Each test then calls the script-side functions
 * and looks at the result on the player's side, in the preferences, frame rate, scene manager or
 * opened URLs, and at the console for reported problems.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "Runtime/Mono/InternalCalls/ScriptingPlayerServices.h"
#include "Runtime/Platform/PlatformPlayerServices.h"
#include "Runtime/Platform/PlayerPrefs.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/PlayerLoop/PlayerScriptingServices.h"
#include "Runtime/SceneLoading/SceneManager.h"
#include "Tests/Runtime/Objects/GameObjectTestSupport.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
std::vector<std::string> s_OpenedURLs;

void RecordURL(const char* url)
{
    s_OpenedURLs.push_back(url);
}

// What the scripting natives reach through the installed table, with the preferences in a folder of
// the test's own and a shell that records the URLs it is asked to open.
class PlayerScriptingServicesTest : public GameObjectTest
{
protected:
    void SetUp() override
    {
        GameObjectTest::SetUp();
        // A writable array, because mkdtemp replaces the XXXXXX in place with a unique ending.
        // Each test thus starts with an empty store.
        char pattern[] = "/tmp/zentu-script-prefs-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        m_Folder = pattern;
        ASSERT_TRUE(PlayerPrefs::UseStoreFolder(m_Folder.c_str()));
        s_OpenedURLs.clear();
        InstallScriptingPlayerServices();
    }
    void TearDown() override
    {
        RemoveScriptingPlayerServices();
        SetPlatformShellHooks(PlatformShellHooks{});
        SetApplicationTargetFrameRate(-1);
        // Lets go of the folder before it is deleted on the next line.
        PlayerPrefs::UseStoreFolder(nullptr);
        std::filesystem::remove_all(m_Folder);
        GameObjectTest::TearDown();
    }
    std::string m_Folder;
};

TEST_F(PlayerScriptingServicesTest, ScriptCallsReachThePlayersServices)
{
    ConsoleCapture console;
    SetPlatformShellHooks(PlatformShellHooks{nullptr, nullptr, &RecordURL});

    SetTargetFrameRateForScript(30);
    EXPECT_EQ(30, GetApplicationTargetFrameRate());

    EXPECT_TRUE(SetPreferenceIntForScript("score@best", 1234));
    EXPECT_TRUE(SetPreferenceStringForScript("name", "diver"));
    // Reading the store directly shows the key that is really used: the @ has become an
    // underscore. The script-side read below still finds the value under the original key, so the
    // same change is made in both directions.
    EXPECT_EQ(1234, PlayerPrefs::GetInt("score_best", 0));
    EXPECT_EQ(1234, GetPreferenceIntForScript("score@best", 0));
    EXPECT_EQ("diver", std::string(GetPreferenceStringForScript("name", "").c_str()));
    EXPECT_EQ(7, GetPreferenceIntForScript("missing", 7));
    EXPECT_EQ("fallback", std::string(GetPreferenceStringForScript("missing", "fallback").c_str()));

    OpenURLForScript("https://example.org/a?b=c");
    EXPECT_EQ(std::vector<std::string>{"https://example.org/a?b=c"}, s_OpenedURLs);

    GameObject& kept = NewGameObject("kept");
    KeepObjectThroughSceneLoads(kept);
    const dynamic_array<int32_t>& list = GetSceneManager().GetDontDestroyOnLoadList();
    EXPECT_NE(list.end(), std::find(list.begin(), list.end(), kept.GetInstanceID()));

    EXPECT_EQ(std::string(GetLoadedLevelName().c_str()), std::string(GetLoadedLevelNameForScript().c_str()));
    // None of the calls above, the missing keys included, may log anything.
    EXPECT_EQ("", console.Text());
    GetSceneManager().Reset(0);
}

TEST_F(PlayerScriptingServicesTest, AFailingPreferenceWriteIsReportedToTheScript)
{
    ConsoleCapture console;
    // The byte 0xFF cannot occur in UTF-8, so this key is refused; the script gets false and the
    // reason goes to the console.
    EXPECT_FALSE(SetPreferenceStringForScript("bad\xff", "x"));
    EXPECT_FALSE(SetPreferenceIntForScript("bad\xff", 1));
    EXPECT_NE(std::string::npos, console.Text().find("UTF-8")) << console.Text();
}

TEST_F(PlayerScriptingServicesTest, WithoutAShellTheURLIsNotOpenedAndAWarningSaysSo)
{
    ConsoleCapture console;
    // No hooks are set in this test, and TearDown clears those of the others, so there is nothing
    // to hand the URL to.
    OpenURLForScript("https://example.org/");
    EXPECT_TRUE(s_OpenedURLs.empty());
    EXPECT_NE(std::string::npos, console.Text().find("No application shell opens the URL \"https://example.org/\""))
        << console.Text();
}

TEST_F(PlayerScriptingServicesTest, AfterRemovalScriptsGetNeutralAnswersAndAnError)
{
    // TearDown removes the table once more, so removing it twice has to work.
    RemoveScriptingPlayerServices();
    ConsoleCapture console;
    SetTargetFrameRateForScript(30);
    EXPECT_EQ(-1, GetApplicationTargetFrameRate());
    // The neutral answer is the default that the caller passes in, here 5.
    EXPECT_EQ(5, GetPreferenceIntForScript("any", 5));
    EXPECT_NE(std::string::npos, console.Text().find("The player provides no frame rate service to scripts."))
        << console.Text();
    EXPECT_NE(std::string::npos, console.Text().find("The player provides no preferences service to scripts."))
        << console.Text();
}
} // namespace

/*
 * Checks how the player starts up and shuts down: who is asked and told when it quits, when focus
 * messages reach scripts, and that engine graphics are set up once until they are cleaned up. The
 * quit tests share a fixture with an input manager, a recording audio module and player settings
 * that a test may put in their slot. A quit request is raised on the input manager, scripts may
 * withdraw it, and the audio module hears of the quit only if it goes ahead. Managers, the audio
 * interface and the pause state are global, so TearDown resets them.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "Runtime/Camera/GlobalCallbacks.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/IAudio.h"
#include "Runtime/Player/InputManager.h"
#include "Runtime/Player/ModuleInterfaces.h"
#include "Runtime/Player/PlayerInitialization.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Tests/Runtime/Objects/GameObjectTestSupport.h"
#include "Tests/Runtime/Objects/ObjectTestSupport.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
// Filled by the audio fake and emptied in SetUp, so each quit test sees only its own calls.
std::vector<std::string> s_Calls;

class QuitRecordingAudio : public IAudio
{
public:
    void FixedUpdate() override {}
    void Update() override {}
    void EndOfFrameUpdate() override {}
    void SetPause(bool) override {}
    void OnApplicationQuit() override { s_Calls.push_back("audio.OnApplicationQuit"); }
    void OnSceneChange() override {}
};

// The player settings' presence is all the quit protocol asks of them.
class PresentPlayerSettings : public GlobalGameManager
{
public:
    // Built directly as a member of the fixture, not produced by the object system, so it is taken
    // out of its slot at the end and never passed to DeleteObject.
    PresentPlayerSettings() : GlobalGameManager(kMemBaseObject, kCreateObjectDefault) {}
};

class PlayerQuitTest : public GameObjectTest
{
protected:
    void SetUp() override
    {
        GameObjectTest::SetUp();
        s_Calls.clear();
        SetAudioInterface(&m_Audio);
        m_Input = static_cast<InputManager*>(ProduceObject(kClassInputManager, 0, kMemBaseObject, kCreateObjectDefault));
        m_Input->Reset();
        SetManagerInSlot(kInputManagerSlot, m_Input);
    }
    void TearDown() override
    {
        SetAudioInterface(nullptr);
        // The slot must let go of the settings here, since they die with the fixture.
        SetManagerInSlot(kPlayerSettingsSlot, nullptr);
        DeleteObject(m_Input);
        // The pause state outlives the test, so it is put back to running for whichever test comes
        // next.
        SetPlayerPauseDirect(kPlayerRunning);
        GameObjectTest::TearDown();
    }

    // A script on an active game object that answers "OnApplicationQuit", and one on an inactive one.
    TestComponent& AddQuitScript(bool active)
    {
        GameObject& gameObject = NewGameObject(active ? "active" : "inactive", active);
        TestComponent& script = AddComponent(gameObject, kClassMonoBehaviour);
        // The test component answers only messages listed here; without this entry the quit
        // message would pass it by.
        script.m_ScriptMethods.push_back("OnApplicationQuit");
        return script;
    }

    QuitRecordingAudio m_Audio;
    PresentPlayerSettings m_PlayerSettings;
    InputManager* m_Input = nullptr;
};

// Without player settings in the slot the quit is granted at once: no request is raised, and
// neither the script nor the audio module hears of it.
TEST_F(PlayerQuitTest, WithoutPlayerSettingsTheQuitProceedsSilently)
{
    TestComponent& script = AddQuitScript(true);
    EXPECT_TRUE(PlayerNotifyQuit(false));
    EXPECT_TRUE(script.m_Received.empty());
    EXPECT_TRUE(s_Calls.empty());
    EXPECT_FALSE(m_Input->GetShouldQuit());
}

TEST_F(PlayerQuitTest, AScriptThatClearsTheQuitRequestCancelsAnUnforcedQuit)
{
    SetManagerInSlot(kPlayerSettingsSlot, &m_PlayerSettings);
    TestComponent& script = AddQuitScript(true);
    TestComponent& sleeping = AddQuitScript(false);
    // Clearing the request from inside the message is how a script refuses to quit, so the flag
    // has to be read again after the scripts have run.
    script.m_OnMessage = [this](TestComponent&, const std::string& name) {
        if (name == "script:OnApplicationQuit")
            m_Input->SetShouldQuit(false);
    };

    // The refusal stops the cleanup early: it returns false, the player is still running and the
    // audio module has not been told. Only the active script was asked.
    EXPECT_FALSE(PlayerCleanup(false));
    EXPECT_EQ(std::vector<std::string>{"script:OnApplicationQuit"}, script.ReceivedNames());
    EXPECT_TRUE(sleeping.m_Received.empty());
    EXPECT_EQ(kPlayerRunning, GetPlayerPause());
    EXPECT_TRUE(s_Calls.empty());

    // Forced, the quit goes on whatever the script says.
    EXPECT_TRUE(PlayerNotifyQuit(true));
    EXPECT_EQ(std::vector<std::string>{"audio.OnApplicationQuit"}, s_Calls);
}

// With nobody clearing it, the request raised before the scripts were asked is still set
// afterwards, and the audio module is told exactly once.
TEST_F(PlayerQuitTest, AnUnchallengedQuitKeepsTheRequestAndTellsTheAudio)
{
    SetManagerInSlot(kPlayerSettingsSlot, &m_PlayerSettings);
    AddQuitScript(true);
    EXPECT_TRUE(PlayerNotifyQuit(false));
    EXPECT_TRUE(m_Input->GetShouldQuit());
    EXPECT_EQ(std::vector<std::string>{"audio.OnApplicationQuit"}, s_Calls);
}

// The decision is made on the first call with build settings and kept for the process, so this is the
// only test that may make it.
TEST_F(PlayerQuitTest, FocusIsNotSentToBuildsUpTo261f3AndTheAnswerIsKept)
{
    GameObject& gameObject = NewGameObject("focused");
    TestComponent& script = AddComponent(gameObject, kClassMonoBehaviour);
    script.m_ScriptMethods.push_back("OnApplicationFocus");

    SendApplicationFocus(true); // no build settings: nothing, and nothing decided
    BuildSettings* buildSettings =
        static_cast<BuildSettings*>(ProduceObject(kClassBuildSettings, 0, kMemBaseObject, kCreateObjectDefault));
    buildSettings->Reset();
    buildSettings->m_Version = "2.6.1f3";
    // Awake is run again after each change of the version text, so that the settings take the new
    // text in.
    buildSettings->Awake(kAwakeDefault);
    SetManagerInSlot(kBuildSettingsSlot, buildSettings);
    // The first call with build settings in the slot fixes the answer, here not to send, as the
    // version is 2.6.1f3.
    SendApplicationFocus(true);
    EXPECT_TRUE(script.m_Received.empty());

    buildSettings->m_Version = "5.2.1f1";
    buildSettings->Awake(kAwakeDefault);
    // Version 5.2.1f1 lies above the limit, so a fresh decision would deliver the message. That
    // nothing arrives shows the earlier answer was kept.
    SendApplicationFocus(false);
    EXPECT_TRUE(script.m_Received.empty());
    // The slot is emptied before the object is deleted, so it never points to a dead one.
    SetManagerInSlot(kBuildSettingsSlot, nullptr);
    DeleteObject(buildSettings);
}

TEST(EngineGraphics, InitialisedOnceUntilCleanedUp)
{
    // Static, so that the callback can count without capturing anything.
    static int s_AfterGraphics;
    GetGlobalCallbacks().afterEngineGraphicsInitialized.Register([] { ++s_AfterGraphics; });
    ConsoleCapture console;
    EXPECT_TRUE(InitializeEngineGraphics());
    // The second call reports success but does no work: the callback has run once and the version
    // line appears once. The pattern has to match the whole console text, so a repeated line would
    // fail.
    EXPECT_TRUE(InitializeEngineGraphics());
    const std::regex versionLine("Initialize engine version: 5\\.2\\.1f1 \\([0-9a-f]{12}\\)\n");
    EXPECT_TRUE(std::regex_match(console.Text(), versionLine)) << console.Text();
    EXPECT_EQ(1, s_AfterGraphics);

    CleanupEngineGraphics();
    EXPECT_FALSE(IsEngineGraphicsInitialized());
    // The first line must be gone before the next start, or the whole-text match would see two.
    console.Clear();
    EXPECT_TRUE(InitializeEngineGraphics());
    EXPECT_TRUE(std::regex_match(console.Text(), versionLine)) << console.Text();
    CleanupEngineGraphics();
    // Empties the whole list, so this callback does not run for later tests that start the
    // graphics.
    GetGlobalCallbacks().afterEngineGraphicsInitialized.Clear();
}

TEST(PlayerStartup, ScreenshotsAreNeverRequestedAndThePlatformIsEight)
{
    EXPECT_FALSE(HasPendingScreenshotRequest());
    // Called with nothing pending, it must simply return.
    WritePendingScreenshot();
    EXPECT_EQ(8, GetRuntimePlatform());
}
} // namespace

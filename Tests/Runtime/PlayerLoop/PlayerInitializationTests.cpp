#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "Platform/ManagedRuntime/InternalCalls.h"
#include "Runtime/Mono/InternalCalls/InternalCallLists.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/IAudio.h"
#include "Runtime/Player/InputManager.h"
#include "Runtime/Player/ModuleInterfaces.h"
#include "Runtime/PlayerLoop/PlayerInitialization.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/PlayerLoop/PlayerLoopServices.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Tests/Runtime/Objects/GameObjectTestSupport.h"
#include "Tests/Runtime/Objects/ObjectTestSupport.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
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
        // The player settings' presence is all the quit protocol asks of them.
        m_PlayerSettings =
            static_cast<GameManager*>(ProduceObject(kClassPlayerSettings, 0, kMemBaseObject, kCreateObjectDefault));
        m_PlayerSettings->Reset();
    }
    void TearDown() override
    {
        SetAudioInterface(nullptr);
        SetManagerInSlot(kPlayerSettingsSlot, nullptr);
        SetManagerInSlot(kInputManagerSlot, nullptr);
        DeleteObject(m_Input);
        DeleteObject(m_PlayerSettings);
        SetPlayerPauseDirect(kPlayerRunning);
        GameObjectTest::TearDown();
    }

    // A script on an active game object that answers "OnApplicationQuit", and one on an inactive one.
    TestComponent& AddQuitScript(bool active)
    {
        GameObject& gameObject = NewGameObject(active ? "active" : "inactive", active);
        TestComponent& script = AddComponent(gameObject, kClassMonoBehaviour);
        script.m_ScriptMethods.push_back("OnApplicationQuit");
        return script;
    }

    QuitRecordingAudio m_Audio;
    GameManager* m_PlayerSettings = nullptr;
    InputManager* m_Input = nullptr;
};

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
    SetManagerInSlot(kPlayerSettingsSlot, m_PlayerSettings);
    TestComponent& script = AddQuitScript(true);
    TestComponent& sleeping = AddQuitScript(false);
    script.m_OnMessage = [this](TestComponent&, const std::string& name) {
        if (name == "script:OnApplicationQuit")
            m_Input->SetShouldQuit(false);
    };

    EXPECT_FALSE(PlayerCleanup(false));
    EXPECT_EQ(std::vector<std::string>{"script:OnApplicationQuit"}, script.ReceivedNames());
    EXPECT_TRUE(sleeping.m_Received.empty());
    EXPECT_EQ(kPlayerRunning, GetPlayerPause());
    EXPECT_TRUE(s_Calls.empty());

    // Forced, the quit goes on whatever the script says.
    EXPECT_TRUE(PlayerNotifyQuit(true));
    EXPECT_EQ(std::vector<std::string>{"audio.OnApplicationQuit"}, s_Calls);
}

TEST_F(PlayerQuitTest, AnUnchallengedQuitKeepsTheRequestAndTellsTheAudio)
{
    SetManagerInSlot(kPlayerSettingsSlot, m_PlayerSettings);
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
    buildSettings->Awake(kAwakeDefault);
    SetManagerInSlot(kBuildSettingsSlot, buildSettings);
    SendApplicationFocus(true);
    EXPECT_TRUE(script.m_Received.empty());

    buildSettings->m_Version = "5.2.1f1";
    buildSettings->Awake(kAwakeDefault);
    SendApplicationFocus(false);
    EXPECT_TRUE(script.m_Received.empty());
    SetManagerInSlot(kBuildSettingsSlot, nullptr);
    DeleteObject(buildSettings);
}

// Exactly one line "Initialize engine version: 5.2.1f1 (<12 lower-case hexadecimal digits>)".
bool IsOneVersionLine(const std::string& text)
{
    const std::string prefix = "Initialize engine version: 5.2.1f1 (";
    if (text.size() != prefix.size() + 12 + 2 || text.compare(0, prefix.size(), prefix) != 0 ||
        text.compare(text.size() - 2, 2, ")\n") != 0)
        return false;
    for (size_t i = prefix.size(); i < prefix.size() + 12; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(text[i])) || std::isupper(static_cast<unsigned char>(text[i])))
            return false;
    return true;
}

// One version line, then the error that the built-in error shader is missing: this program has no
// built-in resource file.
bool IsOneVersionLineWithoutResources(const std::string& text)
{
    const size_t end = text.find('\n');
    return end != std::string::npos && IsOneVersionLine(text.substr(0, end + 1)) &&
           text.find("Initialize engine version", end) == std::string::npos &&
           text.find("The resource Internal-ErrorShader.shader could not be loaded", end) != std::string::npos;
}

TEST(EngineGraphics, InitialisedOnceUntilCleanedUp)
{
    // The built-in resources register with the persistent manager, which exists by then.
    CreatePersistentManager();
    static int s_AfterGraphics;
    GetGlobalCallbacks().afterEngineGraphicsInitialized.Register([] { ++s_AfterGraphics; });
    ConsoleCapture console;
    EXPECT_TRUE(InitializeEngineGraphics());
    EXPECT_TRUE(InitializeEngineGraphics());
    EXPECT_TRUE(IsOneVersionLineWithoutResources(console.Text())) << console.Text();
    EXPECT_EQ(1, s_AfterGraphics);

    CleanupEngineGraphics();
    EXPECT_FALSE(IsEngineGraphicsInitialized());
    console.Clear();
    EXPECT_TRUE(InitializeEngineGraphics());
    EXPECT_TRUE(IsOneVersionLineWithoutResources(console.Text())) << console.Text();
    CleanupEngineGraphics();
    GetGlobalCallbacks().afterEngineGraphicsInitialized.Clear();
    DestroyPersistentManager();
}

TEST(PlayerStartup, ScreenshotsAreNeverRequestedAndThePlatformIsEight)
{
    EXPECT_FALSE(HasPendingScreenshotRequest());
    WritePendingScreenshot();
    EXPECT_EQ(8, GetRuntimePlatform());
}
} // namespace

namespace
{
TEST(ModuleRegistration, TheModulesAboveTheBridgeRegisterTheirInternalCallsOnce)
{
    PlayerServices::InitializeModulesOnce();
    PlayerServices::InitializeModulesOnce();
    size_t count = 0;
    GetModuleInternalCalls(&count);
    // 2D physics 3, 3D physics 26, legacy animation 19, the animator 5 and animation curves 3, meshes 21,
    // the line renderer 1 and the mesh filter 1, renderers 11, the immediate-mode GUI 124 and Graphics.DrawTexture 1, text
    // generators 14, fonts 16 and GUIText
    // 2, the game service 22, textures 17, sprites 9, shaders and materials 19, cameras 42, the GUI elements 3
    // and Graphics.Blit 1 and GL 1, sorting layers, spherical harmonics, gradients, culling groups and gizmos 10, audio
    // sources 4, lights 4, the scene fog, skyboxes and projectors 6, web requests 6 and the legacy network
    // members 3, touches, acceleration and the on-screen keyboard 12, reachability and system information 3,
    // the rect-transform utility 3, asset-bundle requests 2.
    EXPECT_EQ(414u, count);
    for (const char* key : {"ZentuEngine.Physics2D::INTERNAL_CALL_Internal_Raycast", "ZentuEngine.CharacterController::INTERNAL_CALL_Move",
                            "ZentuEngine.AnimationState::get_normalizedTime",
                            "ZentuEngine.Mesh::get_vertices", "ZentuEngine.LineRenderer::INTERNAL_CALL_SetPosition",
                            "ZentuEngine.MeshFilter::set_mesh", "ZentuEngine.GL::SetRevertBackfacing",
                            "ZentuEngine.AssetBundleCreateRequest::get_assetBundle",
                            "ZentuEngine.Renderer::set_material",
                            "ZentuEngine.GUIStyle::GetStyleStatePtr", "ZentuEngine.TextGenerator::GetVerticesInternal",
                            "ZentuEngine.Texture2D::Internal_Create", "ZentuEngine.Material::SetFloat",
                            "ZentuEngine.Camera::set_layerCullDistances", "ZentuEngine.GUILayer::INTERNAL_CALL_HitTest",
                            "ZentuEngine.AudioSource::set_pitch", "ZentuEngine.Input::GetTouch",
                            "ZentuEngine.RectTransformUtility::PixelAdjustRect"})
        EXPECT_NE(nullptr, zm::ResolveInternalCall(key)) << key;
}
} // namespace

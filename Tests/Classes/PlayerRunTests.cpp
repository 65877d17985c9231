// A whole player run on a bundle written by the data builder, in this process: the life cycle the
// shell drives, with the state checked between the steps. The program's own start-up is the one under
// test, so this executable has a main of its own that starts nothing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <vector>
#include <filesystem>
#include <memory>
#include <string>

#include "Classes/Zentu/EngineEntryPoints.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Objects/ClassID.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Objects/Messages.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/Transform/RectTransform.h"
#include "Runtime/PlayerLoop/PlayerInitialization.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/SceneLoading/PreloadManager.h"
#include "Runtime/SceneLoading/SceneManager.h"
#include "Runtime/Textures/Texture2D.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
// The build names the programs relative to the folder the tests run in; a test may change folders
// in its commands, so they are made absolute once.
std::string ProgramPath(const char* relative)
{
    return std::filesystem::absolute(relative).string();
}

double s_Clock;

constexpr int kFrames = 300;
constexpr double kFrameTime = 0.02;

int CountLiveObjects()
{
    dynamic_array<int32_t> instanceIDs(kMemTempAlloc);
    CollectInstanceIDsOfClass(kClassObject, instanceIDs, false);
    return int(instanceIDs.size());
}

// The names of the live game objects, sorted.
std::vector<std::string> GameObjectNames()
{
    dynamic_array<Object*> gameObjects(kMemTempAlloc);
    CollectObjectsOfClass(kClassGameObject, gameObjects, false);
    std::vector<std::string> names;
    // The scenes' game objects: the start-up objects of the classes (the renderers' hidden identity
    // root) carry hide flags.
    for (Object* gameObject : gameObjects)
        if (gameObject->GetHideFlags() == 0)
            names.push_back(gameObject->GetName());
    std::sort(names.begin(), names.end());
    return names;
}

// The names among names of the live textures.
std::vector<std::string> LiveTextureNames(const std::vector<std::string>& names)
{
    dynamic_array<Object*> textures(kMemTempAlloc);
    CollectObjectsOfClass(kClassTexture2D, textures, false);
    std::vector<std::string> live;
    for (Object* texture : textures)
        if (std::find(names.begin(), names.end(), texture->GetName()) != names.end())
            live.push_back(texture->GetName());
    std::sort(live.begin(), live.end());
    return live;
}

void ExpectGameTexturesUploaded()
{
    dynamic_array<Object*> textures(kMemTempAlloc);
    CollectObjectsOfClass(kClassTexture2D, textures, false);
    int found = 0;
    for (Object* object : textures)
    {
        const auto* texture = static_cast<const Texture2D*>(object);
        const std::string name = texture->GetName();
        if (name != "Reef Tiles" && name != "Sand Ripples")
            continue;
        ++found;
        EXPECT_TRUE(texture->IsUploaded()) << name;
        EXPECT_EQ(name == "Reef Tiles", texture->GetSharedTextureData() != nullptr) << name;
        EXPECT_EQ(64, texture->GetDataWidth()) << name;
    }
    EXPECT_EQ(2, found);
}

// A built-in message sent to a component of the running player reaches the handler its class
// registered at start-up: a rect transform moved without notification takes its new place as its
// anchored position when it is told of the move.
void ExpectBuiltinMessageIsHandled()
{
    EXPECT_GE(kOnTransformChanged.messageID, 0) << "the built-in messages are numbered";
    GameObject& panel = CreateGameObject("Panel", "RectTransform", nullptr);
    RectTransform* rect = AsRectTransform(panel.FindTransformComponent());
    ASSERT_NE(nullptr, rect);
    rect->SetLocalPositionWithoutNotification(Vector3f(15, 25, 0));
    EXPECT_EQ(Vector2f(0, 0), rect->GetAnchoredPosition());
    MessageData data = MessageData::FromInt(Transform::kPositionChanged);
    panel.SendMessageToComponents(kOnTransformChanged, data);
    EXPECT_EQ(Vector2f(15, 25), rect->GetAnchoredPosition());
}

void RunFrames(int count)
{
    for (int frame = 0; frame < count; ++frame)
    {
        s_Clock += kFrameTime;
        PlayerLoop(false, true);
    }
}

TEST(PlayerRun, BuiltBundleStartsRunsThreeHundredFramesAndShutsDown)
{
    const std::filesystem::path bundle =
        std::filesystem::temp_directory_path() / ("zentu-player-run-" + std::to_string(getpid()));
    std::filesystem::remove_all(bundle);
    const std::string build = ProgramPath(ZENTU_DATA_BUILDER_PROGRAM) + " " + (bundle / "Data").string() + " >/dev/null";
    ASSERT_EQ(0, std::system(build.c_str()));

    // The player keeps its preferences in the user's data folder: this run keeps them in its own.
    setenv("XDG_DATA_HOME", (bundle / "home").c_str(), 1);
    RuntimeInitialize();
    SetTimeManagerClock([] { return s_Clock; });
    // The start-up's console lines, read before the loading thread (which prints too) exists.
    auto console = std::make_unique<ConsoleCapture>();
    // As the player starts: the managed runtime first, since scene 0 holds a script behaviour.
    ASSERT_TRUE(StartManagedRuntime((bundle / "Data" / "Managed").c_str()));
    ASSERT_TRUE(PlayerInitEngineNoGraphics((bundle / "Data").c_str(), bundle.c_str())) << console->Text();
    // Every class of the libraries the player is built from can be produced.
    EXPECT_EQ(std::string::npos, console->Text().find("has no implementation")) << console->Text();
    // The six early managers come from the data.
    for (int slot : {kPlayerSettingsSlot, kInputManagerSlot, kBuildSettingsSlot, kGraphicsSettingsSlot,
                     kQualitySettingsSlot, kRuntimeInitializeOnLoadManagerSlot})
    {
        ASSERT_NE(nullptr, GetManagerInSlotOrNull(slot)) << slot;
        EXPECT_TRUE(GetManagerInSlotOrNull(slot)->IsPersistent()) << slot;
    }

    SetGfxDevice(CreateNullGfxDevice());
    ASSERT_TRUE(PlayerInitEngineGraphics()) << console->Text();
    EXPECT_NE(std::string::npos, console->Text().find("Initialize engine version: 5.2.1f1 (")) << console->Text();
    // Every manager the data holds was loaded, not created from code.
    EXPECT_EQ(std::string::npos, console->Text().find("Loading manager failed")) << console->Text();
    for (int slot : {kTagManagerSlot, kTimeManagerSlot, kDelayedCallManagerSlot})
    {
        ASSERT_NE(nullptr, GetManagerInSlotOrNull(slot)) << slot;
        EXPECT_TRUE(GetManagerInSlotOrNull(slot)->IsPersistent()) << slot;
    }
    console.reset();
    PlayerFinishStartup();
    // Scene 0 came with the main data file.
    EXPECT_EQ((std::vector<std::string>{"Diver", "Diver Camera", "Harpoon", "Scope Camera", "Sea Floor"}),
              GameObjectNames());
    const int liveAfterStartup = CountLiveObjects();
    // The game's textures came with the shared assets and went to the device; the one that is not
    // readable gave up its pixels there.
    ExpectGameTexturesUploaded();

    RunFrames(kFrames);
    const TimeManager& time = GetTimeManager();
    EXPECT_EQ(kFrames, time.GetFrameCount());
    // The first frame after the reset stands still at 0; every later one advances by one frame time.
    EXPECT_NEAR(kFrameTime * (kFrames - 1), time.GetFrameTime(), 1e-4);
    EXPECT_NEAR(kFrameTime * (kFrames - 1), time.GetFixedTime(), 1e-4);
    EXPECT_EQ(uint64_t(kFrames), GetGfxDevice()->GetPresentedFrameCount());
    // A frame of an idle scene neither creates nor loses objects.
    EXPECT_EQ(liveAfterStartup, CountLiveObjects());

    // Scene 1 in single mode replaces scene 0; the unloading of unused assets queued behind it runs too.
    EngineString scenePath, sharedAssetsPath;
    int32_t buildIndex = -1;
    ASSERT_TRUE(GetSceneManager().ResolveScenePath("", 1, scenePath, sharedAssetsPath, buildIndex));
    EXPECT_STREQ("level0", scenePath.c_str());
    ASSERT_NE(nullptr, GetSceneManager().LoadSceneBlocking(scenePath.c_str(), sharedAssetsPath.c_str(), buildIndex,
                                                           kSceneLoadSingle));
    EXPECT_EQ((std::vector<std::string>{"Anemone", "Reef", "Rock A", "Rock B", "Wreck"}), GameObjectNames());
    EXPECT_EQ(1, GetSceneManager().GetLoadedLevelIndex());
    EXPECT_FALSE(GetPreloadManager().HasPendingOperations());
    // Five game objects with their transforms instead of five with two cameras and a script behaviour;
    // the two meshes, the two clips, the three sounds and the two textures of the first scene's shared
    // assets, which
    // nothing uses any more, were unloaded (the script assets beside them stay: the scripting manager
    // lists them), and so were the listed "Standard" and sky shaders, the nine hidden image-effect,
    // tint blur, cube-filter, halo, flare and shadow-collection shaders and the four deferred paths'
    // shaders, which nothing draws with (the shader list finds them again by name).
    EXPECT_EQ(liveAfterStartup - 3 - 25, CountLiveObjects());
    EXPECT_EQ(std::vector<std::string>{}, LiveTextureNames({"Reef Tiles", "Sand Ripples"}));
    // The time since the level load starts again; the frame clock goes on.
    const double frameTimeAtLoad = time.GetFrameTime();
    RunFrames(10);
    EXPECT_EQ(kFrames + 10, time.GetFrameCount());
    EXPECT_GE(time.GetFrameTime(), frameTimeAtLoad);
    EXPECT_LT(time.GetTimeSinceLevelLoad(), 10 * kFrameTime + 1e-4);

    ExpectBuiltinMessageIsHandled();
    RunFrames(1);

    EXPECT_TRUE(PlayerCleanup(true));
    for (int slot = 0; slot < kManagerSlotCount; ++slot)
        EXPECT_EQ(nullptr, GetManagerInSlotOrNull(slot)) << slot;
    SetGfxDevice(nullptr);
    SetTimeManagerClock(nullptr);
    RuntimeCleanup();
    EXPECT_FALSE(IsRuntimeInitialized());
    std::filesystem::remove_all(bundle);
}
} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

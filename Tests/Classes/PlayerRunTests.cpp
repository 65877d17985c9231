// A whole player run on a bundle written by the data builder, in this process: the life cycle the
// shell drives, with the state checked between the steps. The program's own start-up is the one under
// test, so this executable has a main of its own that starts nothing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Objects/ClassID.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Player/PlayerInitialization.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/TimeManager.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
double s_Clock;

constexpr int kFrames = 300;
constexpr double kFrameTime = 0.02;

int CountLiveObjects()
{
    dynamic_array<int32_t> instanceIDs(kMemTempAlloc);
    CollectInstanceIDsOfClass(kClassObject, instanceIDs, false);
    return int(instanceIDs.size());
}

TEST(PlayerRun, BuiltBundleStartsRunsThreeHundredFramesAndShutsDown)
{
    const std::filesystem::path bundle =
        std::filesystem::temp_directory_path() / ("zentu-player-run-" + std::to_string(getpid()));
    std::filesystem::remove_all(bundle);
    const std::string build = std::string(ZENTU_DATA_BUILDER_PROGRAM) + " " + (bundle / "Data").string() + " >/dev/null";
    ASSERT_EQ(0, std::system(build.c_str()));

    // The player keeps its preferences in the user's data folder: this run keeps them in its own.
    setenv("XDG_DATA_HOME", (bundle / "home").c_str(), 1);
    RuntimeInitialize();
    SetTimeManagerClock([] { return s_Clock; });
    ConsoleCapture console;
    ASSERT_TRUE(PlayerInitEngineNoGraphics((bundle / "Data").c_str(), bundle.c_str())) << console.Text();
    // The six early managers come from the data.
    for (int slot : {kPlayerSettingsSlot, kInputManagerSlot, kBuildSettingsSlot, kGraphicsSettingsSlot,
                     kQualitySettingsSlot, kRuntimeInitializeOnLoadManagerSlot})
    {
        ASSERT_NE(nullptr, GetManagerInSlotOrNull(slot)) << slot;
        EXPECT_TRUE(GetManagerInSlotOrNull(slot)->IsPersistent()) << slot;
    }

    SetGfxDevice(CreateNullGfxDevice());
    ASSERT_TRUE(PlayerInitEngineGraphics()) << console.Text();
    EXPECT_NE(std::string::npos, console.Text().find("Initialize engine version: 5.2.1f1 (")) << console.Text();
    // Every manager the data holds was loaded, not created from code.
    EXPECT_EQ(std::string::npos, console.Text().find("Loading manager failed")) << console.Text();
    for (int slot : {kTagManagerSlot, kTimeManagerSlot, kDelayedCallManagerSlot})
    {
        ASSERT_NE(nullptr, GetManagerInSlotOrNull(slot)) << slot;
        EXPECT_TRUE(GetManagerInSlotOrNull(slot)->IsPersistent()) << slot;
    }
    PlayerFinishStartup();
    const int liveAfterStartup = CountLiveObjects();
    EXPECT_GT(liveAfterStartup, 0);

    for (int frame = 0; frame < kFrames; ++frame)
    {
        s_Clock += kFrameTime;
        PlayerLoop(false, true);
    }
    const TimeManager& time = GetTimeManager();
    EXPECT_EQ(kFrames, time.GetFrameCount());
    // The first frame after the reset stands still at 0; every later one advances by one frame time.
    EXPECT_NEAR(kFrameTime * (kFrames - 1), time.GetFrameTime(), 1e-4);
    EXPECT_NEAR(kFrameTime * (kFrames - 1), time.GetFixedTime(), 1e-4);
    EXPECT_EQ(uint64_t(kFrames), GetGfxDevice()->GetPresentedFrameCount());
    // A frame of an idle scene neither creates nor loses objects.
    EXPECT_EQ(liveAfterStartup, CountLiveObjects());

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

/*
 * Checks the screen manager's shared logic through a recording subclass, then the headless
 * implementation, then the global instance. A resolution request is only stored;
 * ApplyPendingResolution later fills in the parts left open from the current screen and passes the
 * result to SetResolutionImmediate. Orientation and cursor calls take effect at once, limited by
 * what is allowed. The global tests need the configuration set before the manager is created, and
 * they put the global settings back at the end.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Player/HeadlessScreenManager.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Tests/Runtime/Objects/ObjectTestSupport.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
// The base class over a fixed 800 x 600 screen, recording what the base asks of the platform.
class RecordingScreen : public ScreenManager
{
public:
    // The size stays 800 x 600 even after a resolution was applied, so a value filled in from the
    // current screen is easy to recognise.
    int32_t GetWidth() const override { return 800; }
    int32_t GetHeight() const override { return 600; }
    bool SetResolutionImmediate(int32_t width, int32_t height, bool fullscreen, int32_t refreshRate) override
    {
        applied.push_back({width, height, refreshRate});
        appliedFullscreen.push_back(fullscreen);
        // The arguments are recorded first and the base's own result is returned, so recording
        // does not alter the outcome.
        return ScreenManager::SetResolutionImmediate(width, height, fullscreen, refreshRate);
    }
    // The two cursor overrides do not call the base, so the lists are the only trace of these
    // calls.
    void SetShowCursor(bool visible) override { showCursorCalls.push_back(visible); }
    void SetCursorLock(bool locked) override { lockCalls.push_back(locked); }
    void RequestOrientation(int32_t orientation) override
    {
        // The base has to see the request as well, since GetRequestedOrientation is checked later
        // on the same object.
        ScreenManager::RequestOrientation(orientation);
        orientations.push_back(orientation);
    }

    std::vector<Resolution> applied;
    std::vector<bool> appliedFullscreen;
    std::vector<bool> showCursorCalls;
    std::vector<bool> lockCalls;
    std::vector<int32_t> orientations;
};

TEST(ScreenManager, FullScreenOnlyRequestKeepsTheCurrentSize)
{
    RecordingScreen screen;
    EXPECT_FALSE(screen.ApplyPendingResolution()) << "nothing requested";
    // The arguments are width, height, full screen and refresh rate, and -1 leaves one open. This
    // request sets only full screen, so 800 x 600 must come from the screen.
    screen.RequestResolution(-1, -1, 1, -1);
    EXPECT_TRUE(screen.ApplyPendingResolution());
    ASSERT_EQ(1u, screen.applied.size());
    EXPECT_EQ(800, screen.applied[0].width);
    EXPECT_EQ(600, screen.applied[0].height);
    EXPECT_EQ(0, screen.applied[0].refreshRate) << "the base's current refresh rate";
    EXPECT_TRUE(screen.appliedFullscreen[0]);
    EXPECT_FALSE(screen.ApplyPendingResolution()) << "the request was cleared";
}

TEST(ScreenManager, PartialRequestsTakeTheRestFromTheScreen)
{
    RecordingScreen screen;
    // Width and rate are given, height and mode are not: the result is 1280 x 600 at 75, windowed.
    screen.RequestResolution(1280, -1, -1, 75);
    EXPECT_TRUE(screen.ApplyPendingResolution());
    EXPECT_EQ(1280, screen.applied[0].width);
    EXPECT_EQ(600, screen.applied[0].height);
    EXPECT_EQ(75, screen.applied[0].refreshRate);
    EXPECT_FALSE(screen.appliedFullscreen[0]) << "not requested: stays windowed";
    // A full-screen value of 0 asks for windowed mode and is a real request, unlike -1. The apply
    // call must therefore return true even though nothing else was asked for.
    screen.RequestResolution(-1, -1, 0, -1);
    EXPECT_TRUE(screen.ApplyPendingResolution());
    EXPECT_FALSE(screen.appliedFullscreen[1]);
}

TEST(ScreenManager, CursorLockPermissionAndWindowEntry)
{
    RecordingScreen screen;
    screen.SetAllowCursorLock(true);
    EXPECT_TRUE(screen.lockCalls.empty()) << "allowing changes nothing else";
    // Withdrawing the permission sends an unlock to the platform, although nothing in this test
    // locked the cursor.
    screen.SetAllowCursorLock(false);
    ASSERT_EQ(1u, screen.lockCalls.size());
    EXPECT_FALSE(screen.lockCalls[0]) << "a locked cursor is released";

    // Entering the window sends the current visibility again. It is true here because no test step
    // has hidden the cursor.
    screen.SetCursorInsideWindow(true);
    EXPECT_TRUE(screen.GetCursorInsideWindow());
    ASSERT_EQ(1u, screen.showCursorCalls.size());
    EXPECT_TRUE(screen.showCursorCalls[0]) << "visibility applied again";
}

TEST(ScreenManager, DefaultOrientationIndicesMapToCodes)
{
    RecordingScreen screen;
    // Six indices go in but only four requests come out: 4 and -1 are outside the table and are
    // dropped without touching the earlier request.
    for (int32_t index : {0, 1, 2, 3, 4, -1})
        screen.RequestDefaultOrientation(index);
    std::vector<int32_t> expected = {ScreenManager::kPortrait, ScreenManager::kPortraitUpsideDown,
                                     ScreenManager::kLandscapeRight, ScreenManager::kLandscapeLeft};
    EXPECT_EQ(expected, screen.orientations);
    // Landscape left, the last valid request, has the code 3. The request is remembered although
    // the actual orientation stays portrait.
    EXPECT_EQ(3, screen.GetRequestedOrientation());
    EXPECT_EQ(ScreenManager::kPortrait, screen.GetScreenOrientation()) << "the base does not rotate";
}

TEST(ScreenManager, AllowedOrientationsComeFromThePlayerSettings)
{
    PlayerSettings* settings =
        static_cast<PlayerSettings*>(ProduceObject(kClassPlayerSettings, 0, kMemBaseObject, kCreateObjectDefault));
    // Reset sets the flags to their defaults. Three are then switched off, which leaves landscape
    // right as the only one still on.
    settings->Reset();
    settings->allowedAutorotateToPortrait = false;
    settings->allowedAutorotateToPortraitUpsideDown = false;
    settings->allowedAutorotateToLandscapeLeft = false;
    SetManagerInSlot(kPlayerSettingsSlot, settings);
    RecordingScreen screen;
    // Portrait is allowed by hand first to show that reading the settings replaces the whole mask;
    // adding to it would leave the portrait bit set.
    screen.SetAllowedOrientation(ScreenManager::kAllowPortrait, true);
    screen.SetAllowedOrientationsFromPlayerSettings();
    EXPECT_EQ(ScreenManager::kAllowLandscapeRight, screen.GetAllowedOrientations()) << "index 2 is bit 8";
    // A changed setting has no effect until the settings are read again.
    settings->allowedAutorotateToLandscapeLeft = true;
    screen.SetAllowedOrientationsFromPlayerSettings();
    EXPECT_EQ(ScreenManager::kAllowLandscapeRight | ScreenManager::kAllowLandscapeLeft, screen.GetAllowedOrientations());
    // Deleting the object also empties its manager slot, so this test has no slot to clear.
    DeleteObject(settings);
    EXPECT_EQ(nullptr, GetPlayerSettingsPtr());
}

// The configuration shared by the headless tests. The device starts in landscape left, which lets
// the rotation test show a device orientation that is not yet allowed.
HeadlessScreenConfig SmallScreen()
{
    HeadlessScreenConfig config;
    config.width = 640;
    config.height = 360;
    config.dpi = 160.0f;
    config.refreshRate = 30;
    config.deviceOrientation = ScreenManager::kLandscapeLeft;
    return config;
}

TEST(HeadlessScreenManager, ReportsItsConfigurationAndAppliesRequestsAtOnce)
{
    HeadlessScreenManager screen(SmallScreen());
    EXPECT_EQ(640, screen.GetWidth());
    EXPECT_EQ(360, screen.GetHeight());
    EXPECT_EQ(160.0f, screen.GetDPI());
    EXPECT_EQ(30, screen.GetCurrentResolution().refreshRate);
    ASSERT_EQ(1u, screen.GetResolutions().size());

    // The request leaves the refresh rate open, so 30 from the configuration must survive the
    // change to 320 x 180.
    screen.RequestResolution(320, 180, 1, -1);
    EXPECT_EQ(640, screen.GetWidth()) << "applied at the end of the frame";
    EXPECT_TRUE(screen.ApplyPendingResolution());
    EXPECT_EQ(320, screen.GetWidth());
    EXPECT_EQ(180, screen.GetResolution().height);
    EXPECT_EQ(30, screen.GetCurrentResolution().refreshRate);
    EXPECT_TRUE(screen.IsFullScreen());
    // The list of offered resolutions comes from the configuration, not from the size now in use.
    EXPECT_EQ(640, screen.GetResolutions()[0].width) << "the screen still offers its own size";
}

TEST(HeadlessScreenManager, InvalidResolutionIsRefusedWithAnError)
{
    HeadlessScreenManager screen(SmallScreen());
    ConsoleCapture console;
    // One size has a zero width, the other a negative height, so both dimensions need to be above
    // zero.
    for (auto size : {std::pair<int32_t, int32_t>{0, 100}, {100, -5}})
    {
        console.Clear();
        EXPECT_FALSE(screen.SetResolutionImmediate(size.first, size.second, true, 60));
        EXPECT_NE(std::string::npos, console.Text().find("Invalid screen resolution")) << size.first;
    }
    // The refused calls also asked for full screen and 60. None of it may stick, so the size has
    // to be checked before any state is changed.
    EXPECT_EQ(640, screen.GetWidth());
    EXPECT_EQ(360, screen.GetHeight());
    EXPECT_FALSE(screen.IsFullScreen());
    EXPECT_EQ(30, screen.GetCurrentResolution().refreshRate);
}

TEST(HeadlessScreenManager, CursorAndSleepStateAreKept)
{
    HeadlessScreenManager screen(SmallScreen());
    EXPECT_EQ(-1, screen.GetSleepTimeout());
    screen.SetSleepTimeout(0);
    EXPECT_EQ(0, screen.GetSleepTimeout());
    // The cursor is hidden before it enters the window. Applying the visibility again must keep it
    // hidden rather than show it.
    screen.SetShowCursor(false);
    screen.SetCursorInsideWindow(true);
    EXPECT_FALSE(screen.GetShowCursor());
    // The lock works without an earlier SetAllowCursorLock call, so it is allowed from the start.
    screen.SetCursorLock(true);
    EXPECT_TRUE(screen.GetCursorLock());
    // Withdrawing the permission does two things: it releases the present lock and blocks the next
    // request.
    screen.SetAllowCursorLock(false);
    EXPECT_FALSE(screen.GetCursorLock());
    screen.SetCursorLock(true);
    EXPECT_FALSE(screen.GetCursorLock()) << "refused while not allowed";
}

TEST(HeadlessScreenManager, AutomaticRotationFollowsTheDeviceWhereAllowed)
{
    HeadlessScreenManager screen(SmallScreen());
    // A fixed request turns the screen at once and needs no allowed bit.
    screen.RequestOrientation(ScreenManager::kPortraitUpsideDown);
    EXPECT_EQ(ScreenManager::kPortraitUpsideDown, screen.GetScreenOrientation());

    // When the device's orientation is not allowed, automatic rotation keeps the present one, here
    // upside down.
    screen.RequestOrientation(ScreenManager::kAutoRotation);
    EXPECT_EQ(ScreenManager::kPortraitUpsideDown, screen.GetScreenOrientation()) << "landscape left not allowed yet";
    // Allowing an orientation checks the device again straight away, so the screen turns without a
    // new request or device event.
    screen.SetAllowedOrientation(ScreenManager::kAllowLandscapeLeft, true);
    EXPECT_EQ(ScreenManager::kLandscapeLeft, screen.GetScreenOrientation());
    screen.SetDeviceOrientation(ScreenManager::kPortrait);
    EXPECT_EQ(ScreenManager::kLandscapeLeft, screen.GetScreenOrientation()) << "portrait not allowed";
    // The device was already in portrait when that was refused. Its orientation was remembered and
    // is used as soon as portrait is allowed.
    screen.SetAllowedOrientation(ScreenManager::kAllowPortrait, true);
    EXPECT_EQ(ScreenManager::kPortrait, screen.GetScreenOrientation());

    screen.RequestOrientation(ScreenManager::kLandscapeRight);
    screen.SetDeviceOrientation(ScreenManager::kLandscapeLeft);
    EXPECT_EQ(ScreenManager::kLandscapeRight, screen.GetScreenOrientation()) << "a fixed request ignores the device";
}

// Makes a TestObject, which is why the test below may cast the texture to that type and read its
// recorded awake modes.
Object* MakeBlitTexture(MemoryLabel)
{
    return NewTestObject(kClassTexture);
}

TEST(ScreenManagerGlobal, CreatedFromTheConfigurationWithTheBlitTextureOnDemand)
{
    // The configuration has to be in place before the manager is created, which is where the width
    // of 640 comes from.
    SetHeadlessScreenConfig(SmallScreen());
    CreateScreenManager();
    ScreenManager& screen = GetScreenManager();
    EXPECT_EQ(640, screen.GetWidth());
    EXPECT_EQ(nullptr, screen.GetLowerResBlitTexture()) << "no texture module";

    // The earlier null result is not remembered: once a factory is set, the next call creates the
    // texture, and later calls return the same object.
    SetLowerResBlitTextureFactory(&MakeBlitTexture);
    Object* texture = screen.GetLowerResBlitTexture();
    ASSERT_NE(nullptr, texture);
    EXPECT_EQ(texture, screen.GetLowerResBlitTexture());
    EXPECT_EQ(61, texture->GetHideFlags());
    // The ID is taken while the texture is alive. After the manager is destroyed the pointer must
    // not be used, and only a lookup by ID can show that the object is gone.
    int32_t id = texture->GetInstanceID();
    EXPECT_EQ(texture, FindObjectInMap(id));
    // A single entry means the texture was awakened once, as an object added from code.
    ASSERT_EQ(1u, static_cast<TestObject*>(texture)->m_AwakeModes.size());
    EXPECT_EQ(kAwakeAddedFromCode, static_cast<TestObject*>(texture)->m_AwakeModes[0]);

    DestroyScreenManager();
    EXPECT_EQ(nullptr, GetScreenManagerPtr());
    EXPECT_EQ(nullptr, FindObjectInMap(id)) << "destroyed with the screen manager";
    // The factory and the configuration are global, so they are put back for the tests that run
    // later.
    SetLowerResBlitTextureFactory(nullptr);
    SetHeadlessScreenConfig(HeadlessScreenConfig());
}
} // namespace

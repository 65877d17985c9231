// The view controllers and the view handling: orientation masks, the autorotating controller's
// mask from the allowed orientations, switching between the autorotating and the fixed controllers
// on script requests, size transitions the controller does not support, and surface rebuilds after a
// bounds change.
#include <memory>

#include <gtest/gtest.h>

#include "Classes/UI/ZentuViewControllerBase.h"
#include "Classes/UI/ZentuViewHandling.h"
#include "Classes/Zentu/ShellState.h"
#include "Platform/Host/PlatformDictionary.h"
#include "Runtime/Player/HeadlessScreenManager.h"

namespace
{
// Gives each test a fresh shell state, a headless screen manager and a handling around a 320 by
// 480 view. The two hooks capture the fixture and only count, so a test can tell how often a
// surface rebuild or a rotation attempt was asked for without needing a real surface or device.
class ViewHandlingTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ResetShellState();
        SetHeadlessScreenConfig(HeadlessScreenConfig{});
        CreateScreenManager();
        m_Handling = std::make_unique<ZentuViewHandling>(std::make_unique<ZentuView>(320, 480, 2.0f));
        ZentuView::Hooks hooks;
        hooks.recreateSurface = [this] { ++recreations; };
        m_Handling->zentuView().setHooks(hooks);
        ZentuViewHandling::Hooks handlingHooks;
        handlingHooks.attemptRotationToDeviceOrientation = [this] { ++attempts; };
        m_Handling->setHooks(handlingHooks);
    }
    // Runs in the reverse order of SetUp: the handling and its view go first, so they never
    // outlive the screen manager they were created under.
    void TearDown() override
    {
        m_Handling.reset();
        DestroyScreenManager();
        ResetShellState();
    }
    // Writes all four bits, on or off, so a call replaces the earlier set instead of adding to it.
    // Allow(15) turns every orientation on.
    void Allow(int bits)
    {
        for (int bit : {1, 2, 4, 8})
            GetScreenManager().SetAllowedOrientation(bit, (bits & bit) != 0);
    }

    std::unique_ptr<ZentuViewHandling> m_Handling;
    int recreations = 0;
    int attempts = 0;
};

TEST_F(ViewHandlingTest, FixedControllersAllowTheirOneOrientation)
{
    // Indexed by orientation: each entry from 1 on is 1 << o, so orientation 3 gives 8. Entry 0
    // only fills the place, as the loop starts at 1.
    const unsigned masks[] = {0, 2, 4, 8, 16};
    for (int o = 1; o <= 4; ++o)
    {
        ZentuViewControllerBase* controller = m_Handling->createRootViewControllerForOrientation(o);
        EXPECT_EQ(masks[o], controller->supportedInterfaceOrientations());
        EXPECT_EQ(o, controller->fixedInterfaceOrientation());
        EXPECT_TRUE(controller->shouldAutorotate());
        // Kept for the life of the handling.
        EXPECT_EQ(controller, m_Handling->createRootViewControllerForOrientation(o));
    }
    // There are fixed controllers for 1 to 4 only; the values just outside that range raise the
    // assertion instead of returning null.
    EXPECT_THROW(m_Handling->createRootViewControllerForOrientation(0), ShellAssertionFailure);
    EXPECT_THROW(m_Handling->createZentuViewControllerForOrientation(5), ShellAssertionFailure);
}

TEST_F(ViewHandlingTest, TheAutorotatingControllerAllowsWhatTheScreenManagerAllows)
{
    Allow(ScreenManager::kAllowPortrait | ScreenManager::kAllowLandscapeRight);
    GetScreenManager().RequestOrientation(ScreenManager::kAutoRotation);
    ZentuViewControllerBase* controller = m_Handling->createRootViewController();
    // A fixed orientation of 0 marks the autorotating controller. Its mask is built from the
    // allowed set: portrait gives 1 << 1 and landscape right, orientation 4, gives 1 << 4,
    // together 18.
    EXPECT_EQ(0, controller->fixedInterfaceOrientation());
    EXPECT_EQ(18u, controller->supportedInterfaceOrientations());

    GetScreenManager().RequestOrientation(ScreenManager::kPortrait);
    // The mask is worked out at the time of the call, not remembered: once the screen manager has
    // left autorotation, asking the same controller again is an assertion.
    EXPECT_THROW(controller->supportedInterfaceOrientations(), ShellAssertionFailure);
}

TEST_F(ViewHandlingTest, ScriptRequestsSwitchBetweenTheFixedAndTheAutorotatingControllers)
{
    GetScreenManager().RequestOrientation(ScreenManager::kLandscapeLeft);
    // The request is made before the UI is created, so the first root controller is already the
    // fixed one. The slots are numbered by orientation, with slot 0 for the autorotating
    // controller.
    m_Handling->createUI();
    EXPECT_EQ(m_Handling->controllerInSlot(3), m_Handling->rootController());
    EXPECT_EQ(3, m_Handling->curOrientation());
    EXPECT_EQ(3, m_Handling->zentuView().contentOrientation());

    Allow(15);
    GetScreenManager().RequestOrientation(ScreenManager::kAutoRotation);
    m_Handling->checkOrientationRequest();
    EXPECT_EQ(m_Handling->controllerInSlot(0), m_Handling->rootController());
    // Moving to the autorotating controller asks the system once to turn to the device's present
    // orientation; the counter runs on through the test, so the second check must leave it at 1.
    EXPECT_EQ(1, attempts);
    m_Handling->checkOrientationRequest(); // already autorotating: nothing
    EXPECT_EQ(1, attempts);

    // The orientation already shown, requested while autorotating, still installs the fixed one.
    GetScreenManager().RequestOrientation(ScreenManager::kLandscapeLeft);
    m_Handling->checkOrientationRequest();
    EXPECT_EQ(m_Handling->controllerInSlot(3), m_Handling->rootController());
    GetScreenManager().RequestOrientation(ScreenManager::kPortraitUpsideDown);
    m_Handling->checkOrientationRequest();
    EXPECT_EQ(m_Handling->controllerInSlot(2), m_Handling->rootController());
    EXPECT_EQ(2, m_Handling->zentuView().contentOrientation());
    // The one content view moves to the new root controller. The controller left behind stays in
    // its slot but must have let go of the view.
    EXPECT_EQ(nullptr, m_Handling->controllerInSlot(3)->view);
}

TEST_F(ViewHandlingTest, ASizeTransitionToAnUnsupportedOrientationChangesNothing)
{
    GetScreenManager().RequestOrientation(ScreenManager::kPortrait);
    m_Handling->createUI();
    // The fixed portrait controller refuses the turn before anything is passed on, so both the
    // transition count and the content orientation stay as createUI left them.
    EXPECT_FALSE(m_Handling->deviceDidRotate(3));
    EXPECT_EQ(0, m_Handling->rootController()->transitionsPassedOn);
    EXPECT_EQ(1, m_Handling->zentuView().contentOrientation());

    Allow(ScreenManager::kAllowPortrait | ScreenManager::kAllowLandscapeLeft);
    GetScreenManager().RequestOrientation(ScreenManager::kAutoRotation);
    m_Handling->checkOrientationRequest();
    EXPECT_FALSE(m_Handling->deviceDidRotate(4)); // landscape right is not allowed
    EXPECT_TRUE(m_Handling->deviceDidRotate(3));
    EXPECT_EQ(3, m_Handling->zentuView().contentOrientation());
    // The 320 by 480 view has made a quarter turn, so its width is now the former height.
    EXPECT_EQ(480.0, m_Handling->zentuView().geometry().boundsWidth);
    // The quarter turn changed the size: the surface was rebuilt when the rotation finished.
    EXPECT_EQ(1, recreations);
    // The rebuild has also cleared the request. As the counter covers the whole test, the 1 above
    // shows too that neither createUI nor the refused turns rebuilt the surface.
    EXPECT_FALSE(m_Handling->zentuView().recreateRequested());
}

TEST_F(ViewHandlingTest, ABoundsChangeWithoutRotationRebuildsTheSurfaceOnce)
{
    ZentuView& view = m_Handling->zentuView();
    view.setBounds(320, 460); // a call-in status bar
    // Layout only notes the new size and raises the request; the rebuild waits for
    // recreateGLESSurfaceIfNeeded. The first of the two calls clears the request, so the second
    // does nothing.
    view.layoutSubviews();
    EXPECT_TRUE(view.recreateRequested());
    EXPECT_EQ(460.0, view.surfaceHeight());
    view.recreateGLESSurfaceIfNeeded();
    view.recreateGLESSurfaceIfNeeded();
    EXPECT_EQ(1, recreations);
}

TEST(StatusBarSettings, AMissingKeyHidesTheBarAndOnlyTheBlackStylesAreLight)
{
    host::PlatformDictionary info;
    CacheStatusBarSettings(info);
    EXPECT_TRUE(StatusBarHiddenSetting());
    EXPECT_EQ(0, StatusBarStyleSetting());
    info.SetBool("UIStatusBarHidden", false);
    for (const char* style :
         {"UIStatusBarStyleBlackOpaque", "UIStatusBarStyleBlackTranslucent", "UIStatusBarStyleDefault"})
    {
        info.SetString("UIStatusBarStyle", style);
        CacheStatusBarSettings(info);
        EXPECT_FALSE(StatusBarHiddenSetting());
        // The expected value is derived from the name: the opaque and translucent styles contain
        // "Black" and give 1, the default style gives 0.
        EXPECT_EQ(std::string(style).find("Black") != std::string::npos ? 1 : 0, StatusBarStyleSetting()) << style;
    }
    // The settings are cached outside the test, so caching an empty dictionary brings back the
    // hidden bar and style 0 for whatever runs next.
    CacheStatusBarSettings(host::PlatformDictionary());
}
} // namespace

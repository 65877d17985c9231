/*
 * Checks how the display manager tracks screens, builds their surfaces and routes resolution
 * requests. The fixture swaps the surface functions and engine hooks for recorders that write to
 * file-level variables, and the tests compare those records with the expected steps, lists and
 * buffers. SetUp installs the recorders and clears the records before it makes the manager, and
 * TearDown deletes the manager before it takes the recorders away. The last two tests run without
 * the fixture: one queries displays when there is no GL context, the other covers the life of the
 * single shared instance.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Classes/Zentu/DisplayManager.h"
#include "Classes/Zentu/ShellState.h"
#include "Platform/Host/GLContext.h"
#include "Platform/Host/HeadlessHost.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
// A surface back end that only records which rebuild steps ran, so that the rebuild rules can be
// checked without a driver.
std::string s_DisplaySteps;
// StepWrap hands out the addresses of these two buffers, and the tests compare the addresses alone
// to see which buffers a query returned or a disconnect detached.
RenderSurfaceBase s_DisplayColor;
RenderSurfaceBase s_DisplayDepth;

// The non-zero framebuffer makes StepHasScreen answer true from here on. The cast holds because
// the table is installed for apiOpenGLES3, whose surfaces are ZentuDisplaySurfaceGLES.
void StepScreen(ZentuDisplaySurfaceBase* s)
{
    s_DisplaySteps += "S";
    static_cast<ZentuDisplaySurfaceGLES*>(s)->screenFramebuffer = 1;
}
void StepTarget(ZentuDisplaySurfaceBase*)
{
    s_DisplaySteps += "T";
}
void StepDepth(ZentuDisplaySurfaceBase*)
{
    s_DisplaySteps += "D";
}
// Sets the buffers that AppGetDisplayRenderBuffers later returns and that RecordDetach receives
// when the screen disconnects.
void StepWrap(ZentuDisplaySurfaceBase* s)
{
    s_DisplaySteps += "W";
    s->renderColorBuffer = &s_DisplayColor;
    s->renderDepthBuffer = &s_DisplayDepth;
}
// Lower case p tells the preparation from the present itself, so a full present reads "pP" in the
// record.
void StepPrepare(ZentuDisplaySurfaceBase*)
{
    s_DisplaySteps += "p";
}
void StepPresent(ZentuDisplaySurfaceBase*)
{
    s_DisplaySteps += "P";
}
// Fills the table's slots whose calls the tests don't follow. A call through one of them leaves no
// letter, so the expected strings hold S, T, D, W, p and P alone.
void StepNothing(ZentuDisplaySurfaceBase*) {}
bool StepHasScreen(const ZentuDisplaySurfaceBase* s)
{
    return static_cast<const ZentuDisplaySurfaceGLES*>(s)->screenFramebuffer != 0;
}

// The entries are matched by position. The first twelve share one signature, so two of them
// swapped would still compile and merely record the wrong letters; keep the order in step with
// DisplaySurfaceFunctions.
const DisplaySurfaceFunctions kRecordingDisplayFunctions = {
    &StepScreen,  &StepNothing, &StepTarget,  &StepNothing, &StepDepth,   &StepNothing,   &StepWrap,
    &StepNothing, &StepNothing, &StepNothing, &StepPrepare, &StepPresent, &StepHasScreen, &StepHasScreen,
};

std::vector<const void*> s_DisplayList;
std::vector<RenderSurfaceBase*> s_Detached;
std::vector<std::string> s_MainRequests;

// Copies the handles, so the record doesn't depend on the caller's array afterwards. Assigning
// replaces the previous list: the tests see the latest refresh, not a history.
void RecordDisplayList(void* const* handles, int count)
{
    s_DisplayList.assign(handles, handles + count);
}
// One detach adds two entries, colour first and then depth; the disconnect test expects that
// order.
void RecordDetach(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    s_Detached.push_back(color);
    s_Detached.push_back(depth);
}
void RecordMainRequest(uint32_t width, uint32_t height)
{
    s_MainRequests.push_back(std::to_string(width) + "x" + std::to_string(height));
}
bool NoDepthDisabled()
{
    return false;
}

// Gives a test a manager whose main display has a window and a view but no surface yet. The
// recorders and hooks are process-wide, so two of these tests can't run at the same time in one
// process.
class DisplayManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        SetSelectedRenderingAPI(kRenderingAPIOpenGLES3);
        OverrideDisplaySurfaceFunctions(apiOpenGLES3, &kRecordingDisplayFunctions);
        // The capabilities are assigned as a whole before a test starts, so one that switches a
        // flag off, such as msaaSupported, doesn't affect the next test of this fixture.
        GetDisplaySurfaceCapabilities() = DisplaySurfaceCapabilities{true, true, true};
        GetDisplayEngineHooks() =
            DisplayEngineHooks{&RecordDetach, &RecordDisplayList, &RecordMainRequest, &NoDepthDisabled};
        s_DisplaySteps.clear();
        s_DisplayList.clear();
        s_Detached.clear();
        s_MainRequests.clear();
        m_Main = host::HostScreen{0, 512, 384, 2.0f, 0.0f, true};
        m_View = host::HostView{1024, 768, 2.0f, true};
        m_Manager = new DisplayManager(m_Main);
        // The main display gets its window and view here because createView raises an assertion on
        // it.
        m_Manager->mainDisplay()->createWithWindowAndView(&m_Window, &m_View);
    }
    void TearDown() override
    {
        // The manager goes first, while the recorders are still installed, so that anything its
        // destruction calls reaches them and not the restored functions.
        delete m_Manager;
        OverrideDisplaySurfaceFunctions(apiOpenGLES3, nullptr);
        ResetDisplayEngineHooks();
        SetSelectedRenderingAPI(0);
    }

    // Runs one recreation and answers the steps it took.
    std::string Recreate(DisplayConnection& connection, RenderingSurfaceParams params)
    {
        // Clearing first leaves just this call's letters in the answer; an empty string means that
        // nothing was rebuilt.
        s_DisplaySteps.clear();
        connection.recreateSurface(params);
        return s_DisplaySteps;
    }

    // The display list holds the address of m_Main itself, so the screen has to outlive the
    // manager. As a member it does, since TearDown deletes the manager.
    host::HostScreen m_Main;
    host::HostWindow m_Window;
    host::HostView m_View;
    DisplayManager* m_Manager = nullptr;
};

TEST_F(DisplayManagerTest, ConnectingAndDisconnectingScreensRefreshesTheDisplayList)
{
    EXPECT_EQ(1, AppGetDisplayCount());
    m_Manager->updateDisplayListInZentu();
    EXPECT_EQ(std::vector<const void*>{&m_Main}, s_DisplayList);

    // Connecting refreshes the list by itself; the explicit update above was needed just for the
    // main screen.
    host::HostScreen* external = m_Manager->screenDidConnect(800, 600);
    EXPECT_EQ(2, AppGetDisplayCount());
    EXPECT_EQ((std::vector<const void*>{&m_Main, external}), s_DisplayList);
    // No window until the engine asks about the display.
    ASSERT_NE(nullptr, m_Manager->display(external));
    EXPECT_EQ(nullptr, m_Manager->display(external)->view());
    EXPECT_EQ(nullptr, m_Manager->display(external)->surface());

    // Screens are numbered from 0 with the main one first, so with two connected, 2 is out of
    // range and 1 is the external screen.
    EXPECT_FALSE(m_Manager->screenDidDisconnect(2));
    EXPECT_FALSE(m_Manager->screenDidDisconnect(0)); // the main screen never goes
    EXPECT_TRUE(m_Manager->screenDidDisconnect(1));
    EXPECT_EQ(1, AppGetDisplayCount());
    EXPECT_FALSE(AppIsDisplayAvailable(external));
    EXPECT_EQ(std::vector<const void*>{&m_Main}, s_DisplayList);
    EXPECT_TRUE(s_Detached.empty()) << "a display that never rendered has no buffers to detach";
}

TEST_F(DisplayManagerTest, FirstQueryShowsAWindowAndBuildsTheSurfaceAtTheScreenSize)
{
    host::HostScreen* external = m_Manager->screenDidConnect(640, 360, 2.0f);
    // Starting from -1 shows that the query wrote both values: 640 x 360 at scale 2 gives 1280 x
    // 720 pixels.
    int32_t width = -1;
    int32_t height = -1;
    AppGetDisplaySystemSize(external, &width, &height);
    EXPECT_EQ(1280, width);
    EXPECT_EQ(720, height);
    DisplayConnection* connection = m_Manager->display(external);
    ASSERT_NE(nullptr, connection->window());
    EXPECT_TRUE(connection->window()->visible);
    EXPECT_TRUE(connection->window()->key);
    // The size query alone has already shown the window and built the surface.
    EXPECT_EQ("STDW", s_DisplaySteps);
    RenderSurfaceBase* color = nullptr;
    RenderSurfaceBase* depth = nullptr;
    AppGetDisplayRenderBuffers(external, &color, &depth);
    EXPECT_EQ(&s_DisplayColor, color);
    EXPECT_EQ(&s_DisplayDepth, depth);
    EXPECT_EQ("STDW", s_DisplaySteps) << "a set-up display is not rebuilt by a query";
    AppGetDisplayRenderBuffers(external, nullptr, nullptr); // either out may be null

    // Disconnecting it detaches the cameras from its buffers first.
    m_Manager->screenDidDisconnect(external);
    EXPECT_EQ((std::vector<RenderSurfaceBase*>{&s_DisplayColor, &s_DisplayDepth}), s_Detached);
}

TEST_F(DisplayManagerTest, UnknownHandlesAnswerZerosAndTouchNothing)
{
    host::HostScreen stranger{5, 100, 100, 1.0f, 0.0f, true};
    // The outputs start at 7, and the buffers below at real addresses, so the zeros and nulls
    // prove that an unknown handle overwrites them instead of leaving them alone.
    int32_t width = 7;
    int32_t height = 7;
    AppGetDisplaySystemSize(&stranger, &width, &height);
    EXPECT_EQ(0, width);
    EXPECT_EQ(0, height);
    RenderSurfaceBase* color = &s_DisplayColor;
    RenderSurfaceBase* depth = &s_DisplayDepth;
    AppGetDisplayRenderBuffers(&stranger, &color, &depth);
    EXPECT_EQ(nullptr, color);
    EXPECT_EQ(nullptr, depth);
    AppRequestRenderingResolution(&stranger, 10, 10);
    AppGetDisplayRenderBuffers(nullptr, &color, &depth);
    EXPECT_FALSE(AppIsDisplayAvailable(nullptr));
    EXPECT_EQ("", s_DisplaySteps);
    EXPECT_TRUE(s_MainRequests.empty());
}

// The first rule that holds decides what is rebuilt: S screen, T target, D depth, W engine records.
TEST_F(DisplayManagerTest, RecreateRebuildsOnlyWhatChanged)
{
    host::HostScreen* external = m_Manager->screenDidConnect(400, 300);
    DisplayConnection& c = *m_Manager->display(external);
    // Makes the view but no surface, which is why the first row below still has to build
    // everything.
    c.createView(true);
    struct Step
    {
        RenderingSurfaceParams params; // samples, width, height, sRGB, noDepth, cvBacked
        const char* steps;
        uint32_t targetWidth;
    };
    // The rows depend on their order, as each is compared with the state the one before it left.
    // After 200 x 150, for example, a height of -1 means 300 again: the width stays 200, yet the
    // changed height alone rebuilds T, D and W.
    const Step steps[] = {
        {{0, -1, -1, 0, 0, 0}, "STDW", 400},                                       // first: everything
        {{0, -1, -1, 0, 0, 0}, "", 400},                                           // the same again: nothing
        {{0, 200, 150, 0, 0, 0}, "TDW", 200},                                      // a rendering size
        {{0, 200, 150, 0, 0, 0}, "", 200},    {{0, 200, -1, 0, 0, 0}, "TDW", 200}, // height back to the screen's
        {{0, 0, 0, 0, 0, 0}, "TDW", 400},                                          // (0, 0): the screen's own size
        {{4, 0, 0, 0, 0, 0}, "TDW", 400},                                          // anti-aliasing changed
        {{4, 0, 0, 0, 1, 0}, "D", 400},                                            // depth switched off: depth only
        {{4, 0, 0, 1, 1, 0}, "", 400},                                             // sRGB alone rebuilds nothing here
        {{4, 0, 0, 1, 1, 1}, "TW", 400},                                           // pixel-buffer-backed target
    };
    for (const Step& step : steps)
    {
        EXPECT_EQ(step.steps, Recreate(c, step.params)) << "to width " << step.params.width;
        EXPECT_EQ(step.targetWidth, c.surface()->targetWidth);
        // A rendering size moves the target and leaves the screen's size at 400, so S appears in
        // the first row alone.
        EXPECT_EQ(400u, c.surface()->screenWidth);
    }
    // The sRGB flag was stored although its row rebuilt nothing.
    EXPECT_EQ(4, c.surface()->sampleCount);
    EXPECT_EQ(1, c.surface()->sRGB);
}

TEST_F(DisplayManagerTest, WithoutMSAASamplesAreDroppedAndNeverCauseARebuild)
{
    GetDisplaySurfaceCapabilities().msaaSupported = false;
    host::HostScreen* external = m_Manager->screenDidConnect(400, 300);
    DisplayConnection& c = *m_Manager->display(external);
    c.createView(true);
    Recreate(c, {0, -1, -1, 0, 0, 0});
    // The 4 samples are reduced to 0 before the comparison, so they equal the current count and no
    // step runs.
    EXPECT_EQ("", Recreate(c, {4, -1, -1, 0, 0, 0}));
    EXPECT_EQ(0, c.surface()->sampleCount);
}

TEST_F(DisplayManagerTest, SecondaryResolutionRequestIsAppliedAfterTheNextPresent)
{
    host::HostScreen* external = m_Manager->screenDidConnect(400, 300);
    DisplayConnection& c = *m_Manager->display(external);
    EXPECT_EQ(-1.0, c.requestedWidth());
    EXPECT_EQ(-1.0, c.requestedHeight());
    // This first use of the display also builds its surface, at the screen's 400 x 300; the
    // requested 200 x 100 waits.
    AppRequestRenderingResolution(external, 200, 100);
    EXPECT_TRUE(c.needRecreateSurface());
    EXPECT_EQ(400u, c.surface()->targetWidth) << "nothing changes before the present";
    s_DisplaySteps.clear();
    m_Manager->present();
    // The finished frame is presented from the old buffers before they are replaced. S is missing
    // because the screen's own part is kept.
    EXPECT_EQ("pPTDW", s_DisplaySteps);
    EXPECT_FALSE(c.needRecreateSurface());
    EXPECT_EQ(200u, c.surface()->targetWidth);
    EXPECT_EQ(100u, c.surface()->targetHeight);
    EXPECT_EQ(200.0, c.requestedWidth());
    EXPECT_EQ(100.0, c.requestedHeight());

    // The same resolution twice rebuilds nothing; (0, 0) goes back to the screen's size.
    AppRequestRenderingResolution(external, 200, 100);
    s_DisplaySteps.clear();
    m_Manager->present();
    EXPECT_EQ("pP", s_DisplaySteps);
    // The zeros are resolved to the screen's size, so the requested size then reads 400 x 300 and
    // not 0 x 0.
    AppRequestRenderingResolution(external, 0, 0);
    m_Manager->present();
    EXPECT_EQ(400u, c.surface()->targetWidth);
    EXPECT_EQ(400.0, c.requestedWidth());
    EXPECT_EQ(300.0, c.requestedHeight());
}

TEST_F(DisplayManagerTest, MainScreenRequestGoesToTheEngineAndLeavesTheSurfaceAlone)
{
    AppRequestRenderingResolution(&m_Main, 640, 480);
    EXPECT_EQ(std::vector<std::string>{"640x480"}, s_MainRequests);
    EXPECT_FALSE(m_Manager->mainDisplay()->needRecreateSurface());

    ConsoleCapture capture;
    // A zero in either dimension is enough to ask for the native resolution.
    RequestDisplayResolution(640, 480);
    RequestDisplayResolution(0, 480);
    RequestDisplayResolution(640, 0);
    EXPECT_EQ("Requesting Resolution: 640x480\nRequesting Native Resolution\nRequesting Native Resolution\n",
              capture.Text());
}

TEST_F(DisplayManagerTest, MainScreenSizeComesFromTheViewLayer)
{
    DisplayConnection& main = *m_Manager->mainDisplay();
    EXPECT_EQ(1024.0, main.screenWidth());
    EXPECT_EQ(768.0, main.screenHeight());
    // The frame steps only reach displays with a surface.
    s_DisplaySteps.clear();
    // The main display has a view but no surface at this point, so present records neither p nor
    // P.
    m_Manager->present();
    EXPECT_EQ("", s_DisplaySteps);
}

TEST_F(DisplayManagerTest, ProgrammingErrorsRaiseTheirAssertions)
{
    DisplayConnection& main = *m_Manager->mainDisplay();
    try
    {
        main.createView(true);
        FAIL() << "createView on the main display";
    }
    catch (const ShellAssertionFailure& failure)
    {
        EXPECT_STREQ("DisplayConnection for mainScreen should be created with createWithWindow:andView:",
                     failure.what());
    }
    // The failed createView leaves the display usable: its surface is built for the selected
    // OpenGL ES API, which is what makes the request for a Metal surface below fail.
    main.recreateSurface({0, -1, -1, 0, 0, 0});
    EXPECT_NE(nullptr, main.surfaceGLES());
    try
    {
        main.surfaceMTL();
        FAIL() << "surfaceMTL of a GLES surface";
    }
    catch (const ShellAssertionFailure& failure)
    {
        EXPECT_STREQ("_surface->api == apiMetal", failure.what());
    }
}

TEST(DisplayManagerWithoutGL, QueriesAnswerTheSizeWithoutAContext)
{
    // A host whose display fell back to memory has no GL context: the display still answers.
    DestroyMainGLContext();
    SetSelectedRenderingAPI(kRenderingAPIOpenGLES3);
    host::HostScreen main{0, 10, 10, 1.0f, 0.0f, true};
    {
        // The inner scope destroys the manager while the rendering API is still selected; the
        // reset to 0 comes after it.
        DisplayManager manager(main);
        host::HostScreen* external = manager.screenDidConnect(80, 60);
        int32_t width = 0;
        int32_t height = 0;
        AppGetDisplaySystemSize(external, &width, &height);
        EXPECT_EQ(80, width);
        EXPECT_EQ(60, height);
        RenderSurfaceBase* color = nullptr;
        AppGetDisplayRenderBuffers(external, &color, nullptr);
        ASSERT_NE(nullptr, color);
        EXPECT_EQ(80, color->width);
        // No framebuffer exists without a context, yet the colour buffer above still carries the
        // width of 80, and present has to get through in this state.
        EXPECT_EQ(0u, manager.display(external)->surfaceGLES()->screenFramebuffer);
        manager.present();
    }
    SetSelectedRenderingAPI(0);
}

TEST(DisplayManagerSingleton, SecondInitializeKeepsTheFirst)
{
    host::HeadlessHost host(host::DeviceProfile{}, host::InputTimeline{}, false);
    DisplayManager::Initialize(host);
    DisplayManager* first = DisplayManager::Instance();
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(&host.MainScreen(), first->screens()[0]);
    try
    {
        DisplayManager::Initialize(host);
        FAIL() << "second Initialize";
    }
    catch (const ShellAssertionFailure& failure)
    {
        EXPECT_STREQ("[DisplayManager Initialize] called after creating handler", failure.what());
    }
    EXPECT_EQ(first, DisplayManager::Instance());
    // Removes the shared instance, so that a later Initialize in this process doesn't raise the
    // assertion. The pointer in first must not be used after this.
    DisplayManager::Destroy();
    EXPECT_EQ(nullptr, DisplayManager::Instance());
}
} // namespace

// The managed Display's natives in the shell: a display is named by its screen handle, the handle zero
// of the default main display answers as the main screen, and an unknown handle answers zeros.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Classes/Zentu/DisplayManager.h"
#include "Classes/Zentu/DisplayNatives.h"
#include "Platform/Host/HeadlessHost.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"

ZENTU_DISPLAY_INTERNAL_CALLS(ZM_DECLARE_NATIVE)

namespace
{
// The hooks and surface functions are plain function pointers and carry no state, so what they see
// is recorded at file level. These lists outlive a single test, which is why SetUp clears them.
std::vector<std::string> s_NativeRequests;
std::vector<const void*> s_ReportedDisplays;

void RecordNativeRequest(uint32_t width, uint32_t height)
{
    // Requests are appended, so a second, unexpected request would also show up when a test
    // compares the whole list.
    s_NativeRequests.push_back(std::to_string(width) + "x" + std::to_string(height));
}
void RecordReportedDisplays(void* const* handles, int count)
{
    // Replaces the earlier list, so a test sees only the latest report. The handles are copied, so
    // the caller's array need not outlive the call.
    s_ReportedDisplays.assign(handles, handles + count);
}
void DetachNothing(RenderSurfaceBase*, RenderSurfaceBase*) {}

// A surface back end without a driver: the screen exists once made, buffers are two records.
RenderSurfaceBase s_NativesColor;
RenderSurfaceBase s_NativesDepth;
// Any nonzero value counts as a made screen for NativesSurfaceHasScreen; 1 names no real GL
// object. The cast relies on SetUp having selected an OpenGL ES API.
void NativesSurfaceScreen(ZentuDisplaySurfaceBase* s)
{
    static_cast<ZentuDisplaySurfaceGLES*>(s)->screenFramebuffer = 1;
}
void NativesSurfaceWrap(ZentuDisplaySurfaceBase* s)
{
    s->renderColorBuffer = &s_NativesColor;
    s->renderDepthBuffer = &s_NativesDepth;
}
void NativesSurfaceNothing(ZentuDisplaySurfaceBase*) {}
bool NativesSurfaceHasScreen(const ZentuDisplaySurfaceBase* s)
{
    return static_cast<const ZentuDisplaySurfaceGLES*>(s)->screenFramebuffer != 0;
}
// Entries go by position: the first slot makes the screen, the seventh wraps the buffers, the last
// two answer whether a screen exists. The first twelve functions share one signature, so the
// compiler does not notice when two of them are swapped.
const DisplaySurfaceFunctions kNativesSurfaceFunctions = {
    &NativesSurfaceScreen,  &NativesSurfaceNothing, &NativesSurfaceNothing, &NativesSurfaceNothing,
    &NativesSurfaceNothing, &NativesSurfaceNothing, &NativesSurfaceWrap,    &NativesSurfaceNothing,
    &NativesSurfaceNothing, &NativesSurfaceNothing, &NativesSurfaceNothing, &NativesSurfaceNothing,
    &NativesSurfaceHasScreen, &NativesSurfaceHasScreen,
};
bool DepthKept()
{
    return false;
}

class DisplayNativesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        SetSelectedRenderingAPI(kRenderingAPIOpenGLES3);
        OverrideDisplaySurfaceFunctions(apiOpenGLES3, &kNativesSurfaceFunctions);
        GetDisplaySurfaceCapabilities() = DisplaySurfaceCapabilities{true, true, true};
        GetDisplayEngineHooks() = DisplayEngineHooks{&DetachNothing, &RecordReportedDisplays, &RecordNativeRequest, &DepthKept};
        s_NativeRequests.clear();
        s_ReportedDisplays.clear();
        // 512 x 384 at a factor of 2 gives 1024 x 768, the same size as the view below.
        m_Main = host::HostScreen{0, 512, 384, 2.0f, 0.0f, true};
        m_View = host::HostView{1024, 768, 2.0f, true};
        // The tests pass &m_Main as the main display's handle, so the member has to stay at its
        // address for as long as the manager lives.
        m_Manager = new DisplayManager(m_Main);
        m_Manager->mainDisplay()->createWithWindowAndView(&m_Window, &m_View);
    }
    void TearDown() override
    {
        delete m_Manager;
        OverrideDisplaySurfaceFunctions(apiOpenGLES3, nullptr);
        ResetDisplayEngineHooks();
        SetSelectedRenderingAPI(0);
    }

    host::HostScreen m_Main;
    host::HostWindow m_Window;
    host::HostView m_View;
    DisplayManager* m_Manager = nullptr;
};

TEST_F(DisplayNativesTest, TheDefaultMainDisplayAnswersAsTheMainScreenAndUnknownHandlesAnswerZeros)
{
    int32_t width = -1, height = -1;
    Display_GetSystemExtImpl(&m_Main, &width, &height);
    int32_t mainWidth = width, mainHeight = height;
    EXPECT_EQ(1024, mainWidth);
    EXPECT_EQ(768, mainHeight);
    Display_GetRenderingExtImpl(nullptr, &width, &height);
    EXPECT_EQ(mainWidth, width);
    EXPECT_EQ(mainHeight, height);

    int32_t stranger = 0;
    Display_GetSystemExtImpl(&stranger, &width, &height);
    EXPECT_EQ(0, width);
    EXPECT_EQ(0, height);
    // Both pointers start out non-null, so the nulls expected below prove that the native wrote to
    // them.
    DisplayRenderBuffer color = {0, &stranger}, depth = {0, &stranger};
    Display_GetRenderingBuffersImpl(&stranger, &color, &depth);
    EXPECT_EQ(nullptr, color.bufferPtr);
    EXPECT_EQ(nullptr, depth.bufferPtr);

    Display_GetRenderingBuffersImpl(nullptr, &color, &depth);
    EXPECT_EQ(&s_NativesColor, color.bufferPtr);
    EXPECT_EQ(&s_NativesDepth, depth.bufferPtr);

    Display_SetRenderingResolutionImpl(nullptr, 640, 480);
    EXPECT_EQ(s_NativeRequests, std::vector<std::string>({"640x480"}));
}

TEST_F(DisplayNativesTest, TheMouseIsAlwaysAtTheOriginOfDisplayZero)
{
    // Starting at 5 shows that the zeros are written, not left over; the position 300, 200 passed
    // in has no influence.
    int32_t x = 5, y = 5;
    EXPECT_EQ(0, Display_RelativeMouseAtImpl(300, 200, &x, &y));
    EXPECT_EQ(0, x);
    EXPECT_EQ(0, y);
}

TEST_F(DisplayNativesTest, TheReportedListAlwaysStartsWithTheMainScreen)
{
    host::HostScreen* external = m_Manager->screenDidConnect(800, 600);
    EXPECT_EQ((std::vector<const void*>{&m_Main, external}), s_ReportedDisplays);
    m_Manager->screenDidDisconnect(external);
    // The disconnected screen's pointer is not used here, only its absence from the new list is
    // checked.
    EXPECT_EQ(std::vector<const void*>{&m_Main}, s_ReportedDisplays);
}

TEST_F(DisplayNativesTest, WithoutAScriptingManagerTheManagedListIsLeftAlone)
{
    // Calls the function directly, not through the recording hook. There is no result to compare:
    // the test passes if the call returns.
    void* handles[] = {&m_Main};
    RecreateManagedDisplayList(handles, 1);
    SUCCEED();
}
} // namespace

/*
 * Checks the main GL context, the offscreen display framebuffer and the display surface built for
 * a host without a window. The first tests run with no context and expect a clean refusal; the
 * others use a fixture that creates a surfaceless context, makes it current and destroys it after
 * each test. The context, the display hook and the created callbacks are process-wide, so a test
 * that changes them has to put them back. Pixel checks draw through GL functions looked up at run
 * time and compare what is read back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <thread>
#include <vector>

// With this at 0 the header declares the function pointer types but no functions, so the calls
// below go through GetGLProcAddress and need no GL library at link time.
#define GL_GLES_PROTOTYPES 0
#include <GLES3/gl3.h>

#include "Platform/Host/GLContext.h"
#include "Platform/Host/GLDisplaySurface.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
// The tests that need a driver share one surfaceless context; without an EGL display they skip.
class SurfacelessContext : public testing::Test
{
protected:
    // GTEST_SKIP returns from SetUp and the test body is not run, but gtest still calls TearDown,
    // so destroying the context has to work when none was created.
    void SetUp() override
    {
        ConsoleCapture quiet;
        if (!CreateSurfacelessGLContext(3))
            GTEST_SKIP() << "no EGL display here: " << GetGLContextError();
        ASSERT_TRUE(AcquireMainGLContext());
    }
    void TearDown() override { DestroyMainGLContext(); }

    // Looks a function up by name and casts it to the caller's type. Nothing checks that F fits
    // the name, so the two have to be kept in step by hand.
    template <class F>
    F Get(const char* name)
    {
        return reinterpret_cast<F>(GetGLProcAddress(name));
    }
};

TEST(GLContextWithoutContext, ServicesAnswerNothing)
{
    // Another test in the same process may have left a context, so the state is reset first.
    DestroyMainGLContext();
    EXPECT_EQ(nullptr, GetMainGLContext());
    EXPECT_EQ(nullptr, GetGLProcAddress("glClear"));
    EXPECT_FALSE(AcquireMainGLContext());
    EXPECT_FALSE(CreateMainGLContext(3));
    EXPECT_EQ(nullptr, GetCurrentGLContext());
    GLDisplayFramebuffer display;
    ConsoleCapture capture;
    EXPECT_FALSE(CreateGLDisplayFramebuffer(16, 16, display));
    EXPECT_NE(std::string::npos, capture.Text().find("Display framebuffer: no current GL context"));
    EXPECT_EQ(0u, display.framebuffer);
}

TEST(GLContextWithoutContext, ContextIsNeverLostAndAlwaysValid)
{
    // Starts as true so that the false below can only come from the call.
    bool lost = true;
    EXPECT_TRUE(CheckGLContextLost(&lost));
    EXPECT_FALSE(lost);
    EXPECT_TRUE(IsMainGLContextValid());
}

TEST(GLContextWithoutContext, AnUnsupportedVersionFailsWithItsReason)
{
    ConsoleCapture capture;
    // This test is not skipped without an EGL display, so the version has to be refused before a
    // missing display can become the reported reason.
    EXPECT_FALSE(CreateSurfacelessGLContext(4));
    EXPECT_NE(std::string::npos, std::string(GetGLContextError()).find("unsupported OpenGL ES version: 4"));
    EXPECT_EQ(nullptr, GetMainGLContext());
}

TEST_F(SurfacelessContext, AcquireAndReleaseFollowTheCallingThread)
{
    EXPECT_EQ(GetMainGLContext(), GetCurrentGLContext());
    // A non-null start value, so that the null below proves the worker wrote its own answer.
    GLContextHandle seenOnWorker = reinterpret_cast<GLContextHandle>(1);
    std::thread([&] { seenOnWorker = GetCurrentGLContext(); }).join();
    EXPECT_EQ(nullptr, seenOnWorker);

    // EGL lets a context be current in one thread at a time, so the worker's acquire can succeed
    // only after this release.
    ReleaseMainGLContext();
    EXPECT_EQ(nullptr, GetCurrentGLContext());
    // Another thread may take the context while this one has let it go.
    GLContextHandle acquiredOnWorker = nullptr;
    std::thread(
        [&]
        {
            AcquireMainGLContext();
            acquiredOnWorker = GetCurrentGLContext();
            // The worker lets go before it ends; otherwise the acquire at the end of the test
            // would find the context taken.
            ReleaseMainGLContext();
        })
        .join();
    EXPECT_EQ(GetMainGLContext(), acquiredOnWorker);
    EXPECT_TRUE(AcquireMainGLContext());
}

TEST_F(SurfacelessContext, EveryContextIsAtLeastES3)
{
    auto getString = Get<PFNGLGETSTRINGPROC>("glGetString");
    ASSERT_NE(nullptr, getString);
    const char* version = reinterpret_cast<const char*>(getString(GL_VERSION));
    ASSERT_NE(nullptr, version);
    // With a start position of 0, rfind matches at the front or not at all, so this is a prefix
    // test.
    EXPECT_EQ(0, std::string(version).rfind("OpenGL ES ", 0)) << version;
}

// The hooks are plain function pointers with no user argument, so they report through this
// file-level list.
std::vector<int> s_CallOrder;
void DisplayInit()
{
    // Records 1 when a context is current and -1 when not, so the expected list also proves that
    // the context is current before the display is set up.
    s_CallOrder.push_back(GetCurrentGLContext() != nullptr ? 1 : -1);
}
void CreatedA()
{
    s_CallOrder.push_back(2);
}
void CreatedB()
{
    s_CallOrder.push_back(3);
}

TEST_F(SurfacelessContext, CreateMainContextInitialisesTheDisplayThenRunsCallbacksInOrder)
{
    // SetUp left the context current. Letting it go means CreateMainGLContext has to make it
    // current itself for DisplayInit to record 1.
    ReleaseMainGLContext();
    s_CallOrder.clear();
    SetMainDisplayRenderingInit(&DisplayInit);
    RegisterMainGLContextCreatedCallback(&CreatedA);
    RegisterMainGLContextCreatedCallback(&CreatedB);
    EXPECT_TRUE(CreateMainGLContext(2));
    EXPECT_EQ((std::vector<int>{1, 2, 3}), s_CallOrder);
    EXPECT_EQ(GetMainGLContext(), GetCurrentGLContext());
    // The hook and callbacks would otherwise stay registered and run in later tests of this
    // process.
    SetMainDisplayRenderingInit(nullptr);
    UnregisterMainGLContextCreatedCallback(&CreatedA);
    UnregisterMainGLContextCreatedCallback(&CreatedB);
}

TEST_F(SurfacelessContext, DisplayFramebufferReadsBackTopRowFirst)
{
    GLDisplayFramebuffer display;
    ASSERT_TRUE(CreateGLDisplayFramebuffer(8, 4, display));
    EXPECT_NE(0u, display.framebuffer);
    auto bind = Get<PFNGLBINDFRAMEBUFFERPROC>("glBindFramebuffer");
    auto clearColor = Get<PFNGLCLEARCOLORPROC>("glClearColor");
    auto clear = Get<PFNGLCLEARPROC>("glClear");
    auto enable = Get<PFNGLENABLEPROC>("glEnable");
    auto disable = Get<PFNGLDISABLEPROC>("glDisable");
    auto scissor = Get<PFNGLSCISSORPROC>("glScissor");
    bind(GL_FRAMEBUFFER, display.framebuffer);
    clearColor(1, 0, 0, 1);
    clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    // GL's row 3 is the top row of the image.
    enable(GL_SCISSOR_TEST);
    // The scissor also limits glClear, so the second clear turns just row 3 blue and leaves the
    // red of the first in rows 0 to 2.
    scissor(0, 3, 8, 1);
    clearColor(0, 0, 1, 1);
    clear(GL_COLOR_BUFFER_BIT);
    disable(GL_SCISSOR_TEST);
    // The display is unbound so that the read has to find its framebuffer by itself.
    bind(GL_FRAMEBUFFER, 0);

    std::vector<uint8_t> pixels(8 * 4 * 4);
    // The image needs 8 * 4 * 4 = 128 bytes; a buffer of 127 is refused.
    EXPECT_FALSE(ReadGLDisplayPixels(display, pixels.data(), pixels.size() - 1));
    ASSERT_TRUE(ReadGLDisplayPixels(display, pixels.data(), pixels.size()));
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 255, 255}), std::vector<uint8_t>(pixels.begin(), pixels.begin() + 4));
    EXPECT_EQ((std::vector<uint8_t>{255, 0, 0, 255}), std::vector<uint8_t>(pixels.end() - 4, pixels.end()));
    DestroyGLDisplayFramebuffer(display);
    EXPECT_EQ(0u, display.framebuffer);
}

TEST_F(SurfacelessContext, DisplayFramebufferLeavesTheBindingsItFound)
{
    auto gen = Get<PFNGLGENFRAMEBUFFERSPROC>("glGenFramebuffers");
    auto bind = Get<PFNGLBINDFRAMEBUFFERPROC>("glBindFramebuffer");
    auto getInteger = Get<PFNGLGETINTEGERVPROC>("glGetIntegerv");
    auto del = Get<PFNGLDELETEFRAMEBUFFERSPROC>("glDeleteFramebuffers");
    GLuint other = 0;
    gen(1, &other);
    // GL_FRAMEBUFFER sets the draw and the read binding together, which is why both are queried
    // below.
    bind(GL_FRAMEBUFFER, other);

    GLDisplayFramebuffer display;
    ASSERT_TRUE(CreateGLDisplayFramebuffer(4, 4, display));
    std::vector<uint8_t> pixels(64);
    ASSERT_TRUE(ReadGLDisplayPixels(display, pixels.data(), pixels.size()));
    GLint draw = 0, read = 0;
    getInteger(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    getInteger(GL_READ_FRAMEBUFFER_BINDING, &read);
    EXPECT_EQ(static_cast<GLint>(other), draw);
    EXPECT_EQ(static_cast<GLint>(other), read);

    // Destroying the bound display leaves framebuffer 0 bound, never the dead name.
    bind(GL_FRAMEBUFFER, display.framebuffer);
    DestroyGLDisplayFramebuffer(display);
    getInteger(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    EXPECT_EQ(0, draw);
    del(1, &other);
}

TEST_F(SurfacelessContext, DisplayFramebufferRefusesSizesOutsideTheDriverLimit)
{
    GLDisplayFramebuffer display;
    for (auto size : {std::pair{0, 4}, std::pair{4, -1}, std::pair{1 << 20, 4}})
    {
        // A fresh capture for each size, so a message from an earlier case cannot satisfy this
        // one.
        ConsoleCapture capture;
        EXPECT_FALSE(CreateGLDisplayFramebuffer(size.first, size.second, display));
        EXPECT_NE(std::string::npos, capture.Text().find("Display framebuffer: size")) << capture.Text();
        EXPECT_EQ(0u, display.framebuffer);
    }
    // A resize replaces the objects of the earlier size.
    ASSERT_TRUE(CreateGLDisplayFramebuffer(4, 4, display));
    // Called on a struct that still holds the 4 by 4 display, without a destroy in between.
    ASSERT_TRUE(CreateGLDisplayFramebuffer(16, 2, display));
    EXPECT_EQ(16, display.width);
    EXPECT_EQ(2, display.height);
    DestroyGLDisplayFramebuffer(display);
}
} // namespace

// The headless host's display: a clear reaches every pixel even under a scissor the device left on,
// keeps the bindings it found, and a screenshot reads it back.
TEST_F(SurfacelessContext, DisplaySurfaceClearsThroughScissorAndReadsBack)
{
    auto bind = Get<PFNGLBINDFRAMEBUFFERPROC>("glBindFramebuffer");
    auto getInteger = Get<PFNGLGETINTEGERVPROC>("glGetIntegerv");
    auto enable = Get<PFNGLENABLEPROC>("glEnable");
    auto disable = Get<PFNGLDISABLEPROC>("glDisable");
    auto scissor = Get<PFNGLSCISSORPROC>("glScissor");
    std::unique_ptr<host::GLDisplaySurface> surface = host::GLDisplaySurface::Create(8, 4);
    ASSERT_NE(nullptr, surface);
    bind(GL_FRAMEBUFFER, 0);
    enable(GL_SCISSOR_TEST);
    // Leaves a single pixel writable, so a clear that obeyed the scissor would miss the other 31.
    scissor(0, 0, 1, 1);

    surface->Clear(1.0f, 0.0f, 1.0f, 1.0f);
    // Starts at -1 so that the 0 expected below has to come from the query.
    GLint draw = -1;
    getInteger(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    EXPECT_EQ(0, draw);
    disable(GL_SCISSOR_TEST);
    std::vector<uint8_t> rgba;
    ASSERT_TRUE(surface->ReadPixels(rgba));
    ASSERT_EQ(size_t(8 * 4 * 4), rgba.size());
    const std::vector<uint8_t> magenta = {255, 0, 255, 255};
    for (size_t i = 0; i < rgba.size(); i += 4)
        ASSERT_TRUE(std::equal(magenta.begin(), magenta.end(), rgba.begin() + long(i))) << "pixel " << i / 4;
    // The surface goes while the context is still current; TearDown destroys the context
    // afterwards.
    surface.reset();
}

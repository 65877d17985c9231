/*
 * Drives the OpenGL ES surface functions of an external display through a real context, and checks
 * both the fields of the surface record and the pixels that reach the screen. The fixture makes
 * the context current, selects the API and connects the display; a test then rebuilds the surface
 * with recreateSurface and inspects it. Rendering is imitated by clearing the engine's framebuffer
 * to a known colour, presenting, and reading the screen framebuffer back. Framebuffer bindings are
 * shared GL state, so the helpers bind what they need themselves and leave it bound.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Classes/Zentu/DisplayManager.h"
#include "Classes/Zentu/GlesEntryPoints.h"
#include "Classes/Zentu/GlesHelper.h"
#include "Classes/Zentu/ShellState.h"
#include "Platform/Host/GLContext.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
// An external display of 64 x 48 pixels rendered through real GL (Mesa's surfaceless context); the
// tests skip where there is no EGL display.
class DisplaySurfaceGLESTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Holds back console output until SetUp returns.
        ConsoleCapture quiet;
        if (!CreateSurfacelessGLContext(3))
            GTEST_SKIP() << "no EGL display here: " << GetGLContextError();
        // The context has to be current before InitRenderingGLES and before the first GL call.
        ASSERT_TRUE(AcquireMainGLContext());
        UseAPI(kRenderingAPIOpenGLES3);
        m_ClearColor = reinterpret_cast<PFNGLCLEARCOLORPROC>(GetGLProcAddress("glClearColor"));
        m_Clear = reinterpret_cast<PFNGLCLEARPROC>(GetGLProcAddress("glClear"));
        m_ReadPixels = reinterpret_cast<PFNGLREADPIXELSPROC>(GetGLProcAddress("glReadPixels"));
        m_AttachmentParameter = reinterpret_cast<PFNGLGETFRAMEBUFFERATTACHMENTPARAMETERIVPROC>(
            GetGLProcAddress("glGetFramebufferAttachmentParameteriv"));
        m_Main = host::HostScreen{0, 32, 32, 1.0f, 0.0f, true};
        m_Manager = new DisplayManager(m_Main);
        m_External = m_Manager->screenDidConnect(64, 48);
        m_Manager->display(m_External)->createView(true);
    }
    void TearDown() override
    {
        // Deleted while the context still exists, because the surfaces hold GL objects. TearDown
        // also runs after a skip in SetUp; m_Manager is then null and the delete does nothing.
        delete m_Manager;
        SetSelectedRenderingAPI(0);
        DestroyMainGLContext();
    }

    // Can be called again in a test to change the API after SetUp, as the OpenGL ES 2 test does
    // before it rebuilds the surface.
    void UseAPI(int api)
    {
        SetSelectedRenderingAPI(api);
        InitRenderingGLES();
    }

    DisplayConnection& External() { return *m_Manager->display(m_External); }

    void ClearFramebuffer(uint32_t framebuffer, float red, float green, float blue)
    {
        // Stays bound for drawing afterwards. A clear ignores the viewport, so none has to be set
        // to match the framebuffer's size.
        GL().BindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
        m_ClearColor(red, green, blue, 1.0f);
        m_Clear(GL_COLOR_BUFFER_BIT);
    }

    // The screen's pixels, RGBA8.
    std::vector<uint8_t> ReadScreen(const ZentuDisplaySurfaceGLES& s)
    {
        // Four bytes a pixel, so 64 x 48 takes 12288 bytes. RGBA8 rows are a multiple of four
        // bytes long, so GL's default pack alignment adds no padding.
        std::vector<uint8_t> pixels(size_t(s.screenWidth) * s.screenHeight * 4);
        GL().BindFramebuffer(GL_READ_FRAMEBUFFER, s.screenFramebuffer);
        m_ReadPixels(0, 0, GLsizei(s.screenWidth), GLsizei(s.screenHeight), GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }

    // Gives GL_NONE when nothing is attached at that point. The query goes through the read
    // binding and leaves it changed.
    GLint AttachmentType(uint32_t framebuffer, GLenum attachment)
    {
        GLint type = GL_NONE;
        GL().BindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
        m_AttachmentParameter(GL_READ_FRAMEBUFFER, attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
        return type;
    }

    // Renders magenta into what the engine renders into, presents, and checks every screen pixel.
    void ExpectPresentShowsTheRendering(DisplayConnection& connection)
    {
        ZentuDisplaySurfaceGLES& s = *connection.surfaceGLES();
        // Blackens the screen first, so magenta left by an earlier case cannot pass for this one's
        // result.
        ClearFramebuffer(s.screenFramebuffer, 0.0f, 0.0f, 0.0f);
        const uint32_t render = GetDisplayRenderFramebufferGLES(s);
        GL().BindFramebuffer(GL_DRAW_FRAMEBUFFER, render);
        // A failed ASSERT leaves only this helper; the calling test carries on with its next
        // statement.
        ASSERT_EQ(GLenum(GL_FRAMEBUFFER_COMPLETE), GL().CheckFramebufferStatus(GL_DRAW_FRAMEBUFFER));
        ClearFramebuffer(render, 1.0f, 0.0f, 1.0f);
        // Compared as a difference, since the layer may have counted presents from earlier cases.
        const uint64_t presents = s.layer->presentCount;
        connection.present();
        EXPECT_EQ(presents + 1, s.layer->presentCount);
        const std::vector<uint8_t> pixels = ReadScreen(s);
        // Bad pixels are counted, so a failure gives one message instead of up to 3072. Exact
        // values can be demanded even after scaling or resolving, because a single uniform colour
        // blends only with itself.
        size_t wrong = 0;
        for (size_t i = 0; i < pixels.size(); i += 4)
            wrong += pixels[i] != 255 || pixels[i + 1] != 0 || pixels[i + 2] != 255 || pixels[i + 3] != 255;
        EXPECT_EQ(0u, wrong) << "of " << pixels.size() / 4 << " screen pixels";
    }

    PFNGLCLEARCOLORPROC m_ClearColor = nullptr;
    PFNGLCLEARPROC m_Clear = nullptr;
    PFNGLREADPIXELSPROC m_ReadPixels = nullptr;
    PFNGLGETFRAMEBUFFERATTACHMENTPARAMETERIVPROC m_AttachmentParameter = nullptr;
    host::HostScreen m_Main;
    DisplayManager* m_Manager = nullptr;
    host::HostScreen* m_External = nullptr;
};

TEST_F(DisplaySurfaceGLESTest, TargetMultisampleAndDepthCombinationsPresentWhatWasRendered)
{
    // The expected paths follow from the parameters: a sample count asks for a multisample
    // framebuffer, and a size of its own or pixel-buffer backing asks for an off-screen target. A
    // size of -1 takes the screen's 64 x 48.
    struct Case
    {
        RenderingSurfaceParams params; // samples, width, height, sRGB, noDepth, cvBacked
        bool msaa;
        bool target;
    };
    const Case cases[] = {
        {{0, -1, -1, 0, 0, 0}, false, false}, // straight into the screen renderbuffer
        {{4, -1, -1, 0, 0, 0}, true, false},  // resolved into the screen
        {{0, 32, 24, 0, 0, 0}, false, true},  // a smaller target scaled onto the screen
        {{4, 32, 24, 0, 1, 0}, true, true},   // resolved into the target, then copied
        {{0, -1, -1, 0, 1, 1}, false, true},  // a pixel-buffer-backed target of the screen's size
        {{2, 100, 80, 0, 0, 1}, true, true},  // larger than the screen
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "samples " << c.params.sampleCount << ", " << c.params.width << "x"
                                        << c.params.height << ", no depth " << c.params.noDepthAndStencil << ", backed "
                                        << c.params.cvBackedTarget);
        DisplayConnection& connection = External();
        // The cases share one display, so each rebuild must also drop what the previous case left.
        // The fifth case, for example, expects no multisample framebuffer right after the fourth
        // made one.
        connection.recreateSurface(c.params);
        const ZentuDisplaySurfaceGLES& s = *connection.surfaceGLES();
        EXPECT_EQ(c.msaa, s.msaaFramebuffer != 0);
        EXPECT_EQ(c.target, s.targetFramebuffer != 0);
        EXPECT_EQ(c.params.cvBackedTarget != 0, s.cvTextureCache != nullptr);
        // System buffers describe the screen separately, which is needed once the engine renders
        // into something other than the screen framebuffer.
        EXPECT_EQ(c.msaa || c.target, s.systemColorBuffer != nullptr);
        EXPECT_EQ(c.msaa || c.target, s.systemDepthBuffer != nullptr);
        // Samples without a target resolve straight into the screen, so the resolve buffer exists
        // only when both are in use.
        EXPECT_EQ(c.msaa && c.target, s.resolveTargetBuffer != nullptr);
        ASSERT_NE(nullptr, s.renderColorBuffer);
        ASSERT_NE(nullptr, s.renderDepthBuffer);
        EXPECT_EQ(int32_t(s.targetWidth), s.renderColorBuffer->width);
        // The engine's record counts a surface without multisampling as 1 sample, although the
        // parameter for it is 0.
        EXPECT_EQ(c.msaa ? c.params.sampleCount : 1, s.renderColorBuffer->samples);
        // The depth buffer hangs on the framebuffer the engine renders into, unless switched off; the
        // engine's depth record then has no storage.
        const uint32_t render = GetDisplayRenderFramebufferGLES(s);
        if (c.params.noDepthAndStencil)
        {
            EXPECT_EQ(0u, s.depthRenderbuffer);
            EXPECT_EQ(GL_NONE, AttachmentType(render, GL_DEPTH_ATTACHMENT));
            EXPECT_NE(0u, s.renderDepthBuffer->flags & RenderSurfaceBase::kSurfacePlaceholder);
        }
        else
        {
            EXPECT_NE(0u, s.depthRenderbuffer);
            // Depth and stencil share one packed renderbuffer, so it must appear at both
            // attachment points.
            EXPECT_EQ(GL_RENDERBUFFER, AttachmentType(render, GL_DEPTH_ATTACHMENT));
            EXPECT_EQ(GL_RENDERBUFFER, AttachmentType(render, GL_STENCIL_ATTACHMENT));
            EXPECT_EQ(uint32_t(GL_DEPTH24_STENCIL8_OES), s.depthInternalFormat);
        }
        ExpectPresentShowsTheRendering(connection);
    }
}

TEST_F(DisplaySurfaceGLESTest, OpenGLES2WithoutMultisampleStorageFallsBackToNoAntiAliasing)
{
    UseAPI(kRenderingAPIOpenGLES2);
    // The multisample flag alone decides the path (the discard flag has nothing to do with it); this
    // driver has no ES 2 multisample storage, so the framebuffer cannot be completed.
    GetDisplaySurfaceCapabilities() = DisplaySurfaceCapabilities{false, true, true};
    // Begins before the rebuild, which is where the fallback message is written.
    ConsoleCapture capture;
    DisplayConnection& connection = External();
    connection.recreateSurface({4, 32, 24, 0, 0, 0});
    const ZentuDisplaySurfaceGLES& s = *connection.surfaceGLES();
    EXPECT_EQ(0u, s.msaaFramebuffer);
    EXPECT_EQ(0u, s.msaaRenderbuffer);
    // The failed request for 4 samples is reset to 0 in the surface, so later steps take the path
    // without multisampling; the 32 x 24 target remains and must still present.
    EXPECT_EQ(0, s.sampleCount);
    EXPECT_NE(std::string::npos, capture.Text().find("4-sample anti-aliasing is not available"));
    EXPECT_EQ(1, s.renderColorBuffer->samples);
    ExpectPresentShowsTheRendering(connection);
}

TEST_F(DisplaySurfaceGLESTest, ReleasingTheScreenBufferFreesTheDepthBufferOnIt)
{
    DisplayConnection& connection = External();
    // With neither samples nor a target, the depth buffer is attached to the screen framebuffer
    // itself.
    connection.recreateSurface({0, -1, -1, 0, 0, 0});
    ZentuDisplaySurfaceGLES& s = *connection.surfaceGLES();
    ASSERT_NE(0u, s.depthRenderbuffer);
    EXPECT_EQ(GL_RENDERBUFFER, AttachmentType(s.screenFramebuffer, GL_DEPTH_ATTACHMENT));
    ReleaseScreenBufferGLES(&s);
    EXPECT_EQ(0u, s.screenFramebuffer);
    EXPECT_EQ(0u, s.depthRenderbuffer);
    // With an off-screen target the depth buffer belongs to the target and survives.
    connection.recreateSurface({0, 32, 24, 0, 0, 0});
    // The reference taken before the rebuild is used again, so the test relies on recreateSurface
    // refilling the same record.
    ASSERT_NE(0u, s.targetFramebuffer);
    ReleaseScreenBufferGLES(&s);
    EXPECT_NE(0u, s.depthRenderbuffer);
}

TEST_F(DisplaySurfaceGLESTest, SurfaceFunctionsKeepTheCallersFramebufferBindings)
{
    GLuint framebuffer = 0;
    GL().GenFramebuffers(1, &framebuffer);
    // GL_FRAMEBUFFER sets the draw and the read binding together; both are queried separately
    // below, as either could be lost on its own.
    GL().BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    DisplayConnection& connection = External();
    // Samples together with a target make the present both resolve and copy, which needs several
    // framebuffers bound in turn.
    connection.recreateSurface({4, 32, 24, 0, 0, 0});
    connection.present();
    GLint draw = 0;
    GLint read = 0;
    GL().GetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    GL().GetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    EXPECT_EQ(GLint(framebuffer), draw);
    EXPECT_EQ(GLint(framebuffer), read);
    GL().BindFramebuffer(GL_FRAMEBUFFER, 0);
    GL().DeleteFramebuffers(1, &framebuffer);
}

TEST_F(DisplaySurfaceGLESTest, PreparePresentRefusesAnOffscreenTargetWithoutSystemBuffers)
{
    DisplayConnection& connection = External();
    connection.recreateSurface({0, 32, 24, 0, 0, 0});
    ZentuDisplaySurfaceGLES& s = *connection.surfaceGLES();
    // Kept aside so that it can be put back after the check; otherwise the surface could no longer
    // release it in TearDown.
    RenderSurfaceBase* system = s.systemColorBuffer;
    s.systemColorBuffer = nullptr;
    try
    {
        PreparePresentGLES(&s);
        ADD_FAILURE() << "no assertion";
    }
    catch (const ShellAssertionFailure& failure)
    {
        // The message is the text of the asserted condition, so rewording that condition in the
        // source also means changing this string.
        EXPECT_STREQ("surface->systemColorBuffer != 0 && surface->systemDepthBuffer != 0", failure.what());
    }
    s.systemColorBuffer = system;
}
} // namespace

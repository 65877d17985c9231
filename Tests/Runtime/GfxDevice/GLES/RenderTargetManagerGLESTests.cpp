// Render surfaces and the framebuffer cache on the fake driver.
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/GLES/RenderTargetManagerGLES.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Tests/Runtime/GfxDevice/GLES/GLTestSupport.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
// Runs the render target manager against a fake GL driver that records its calls, so a test can
// check both the resulting state and the exact GL traffic. The fixture sets the driver's caps
// before it builds the manager, gives it a back buffer, then clears the call log so that a test
// starts from an empty one. Tests make surfaces with Color or the create functions, wrap them in a
// Setup and hand that to the manager. The texture id map must exist before the first surface and
// outlive the manager, which is why the destructor resets the manager by hand first.
struct Targets
{
    FakeGLApi fake;
    GraphicsCaps caps;
    std::unique_ptr<RenderTargetManagerGLES> manager;
    RenderSurfaceGLES* backColor = nullptr;
    RenderSurfaceGLES* backDepth = nullptr;

    Targets()
    {
        CreateTextureIdMap();
        fake.caps.maxSamples = 4;
        fake.caps.clearUnusedAttachments = true;
        fake.caps.hasMRT = true;
        caps.hasDepthStencilFormatTextures = true;
        manager = std::make_unique<RenderTargetManagerGLES>(*fake, caps);
        manager->InitBackBuffer(backColor, backDepth, 0);
        fake.gl.ClearCalls();
    }
    ~Targets()
    {
        manager.reset();
        DestroyTextureIdMap();
    }

    // The format argument 0 stays fixed, so two surfaces from here have the same format;
    // GrabIntoAnIncompatibleFormatWithoutBlitsIsRefused relies on that for its allowed copy.
    // Dimension 2 makes a 2D texture and 4 a cube map.
    RenderSurfaceGLES* Color(TextureID id, int dimension = 2, int size = 64)
    {
        return CreateColorSurface(*fake, 0, id, dimension, 0, {size, size, 1, 1, false});
    }
    // A face of -1 names no cube face. Leaving depth null gives a setup with colour alone.
    RenderTargetSetup Setup(RenderSurfaceGLES* color, RenderSurfaceGLES* depth = nullptr, int face = -1)
    {
        RenderTargetSetup setup{};
        setup.color[0] = color;
        setup.colorCount = 1;
        setup.depth = depth;
        setup.cubeFace = face;
        return setup;
    }
};
} // namespace

TEST(RenderSurfaceGLES, ColorSurfaceGetsTextureStorageAndDepthWithoutTextureARenderbuffer)
{
    Targets t;
    // Eight samples are asked for while the fixture's driver allows four, so the surface must
    // report 4.
    RenderSurfaceGLES* color = CreateColorSurface(*t.fake, 2, 11, 2, 0, {32, 16, 1, 8, false});
    EXPECT_EQ(4, color->samples); // clamped to maxSamples
    EXPECT_EQ(uint32_t(GL_RGBA16F), color->format);
    EXPECT_NE(0u, GetSurfaceTexture(*color));
    ASSERT_EQ(1u, t.fake.gl.Count("glTexStorage2D"));
    EXPECT_EQ(C("glTexStorage2D", GL_TEXTURE_2D, 1, GL_RGBA16F, 32, 16), t.fake.gl.Named("glTexStorage2D")[0]);

    // The texture id is 0 here, so the depth surface has no texture to live in and needs a
    // renderbuffer of its own.
    RenderSurfaceGLES* depth = CreateDepthSurface(*t.fake, 2, 0, 2, 0, {32, 16, 1, 1, false});
    EXPECT_EQ(uint32_t(GL_DEPTH24_STENCIL8), depth->format);
    EXPECT_NE(0u, depth->renderbuffer);

    RenderSurfaceGLES* placeholder =
        CreateColorSurface(*t.fake, 0, 0, 2, RenderSurfaceBase::kSurfacePlaceholder, {8, 8, 1, 1, true});
    EXPECT_EQ(uint32_t(RenderSurfaceBase::kSurfacePlaceholder), placeholder->flags);
    EXPECT_EQ(0u, placeholder->renderbuffer);
    EXPECT_EQ(1, placeholder->isBackBuffer);

    // Three surfaces go, yet one texture and one renderbuffer are deleted: the first belongs to
    // the colour surface, the second to the depth surface, and the placeholder owns neither.
    t.manager->DestroySurface(color, true);
    t.manager->DestroySurface(depth, true);
    t.manager->DestroySurface(placeholder, true);
    EXPECT_EQ(1u, t.fake.gl.Count("glDeleteTextures"));
    EXPECT_EQ(1u, t.fake.gl.Count("glDeleteRenderbuffers"));
}

TEST(RenderTargetManagerGLES, OneFramebufferPerCubeFace)
{
    Targets t;
    RenderSurfaceGLES* cube = t.Color(21, 4);
    // Creating the cube already made GL calls; they are dropped so that the counts below belong to
    // the two faces.
    t.fake.gl.ClearCalls();
    GLuint face2 = t.manager->SetPendingSetup(t.Setup(cube, nullptr, 2));
    GLuint face3 = t.manager->SetPendingSetup(t.Setup(cube, nullptr, 3));
    EXPECT_NE(face2, face3);
    // Asking for face 2 again has to find the cached framebuffer, so three requests leave the
    // number generated at two.
    EXPECT_EQ(face2, t.manager->SetPendingSetup(t.Setup(cube, nullptr, 2)));
    EXPECT_EQ(2u, t.fake.gl.Count("glGenFramebuffers"));
    std::vector<GLCall> attached = t.fake.gl.Named("glFramebufferTexture2D");
    ASSERT_EQ(2u, attached.size());
    EXPECT_EQ(GL_TEXTURE_CUBE_MAP_POSITIVE_X + 2, attached[0].args[2]);
    EXPECT_EQ(GL_TEXTURE_CUBE_MAP_POSITIVE_X + 3, attached[1].args[2]);
    // Recording setups binds nothing; the framebuffer made was unbound again.
    EXPECT_EQ(0u, t.fake->GetFramebuffer(0));
    // Both cached framebuffers have the cube attached, so destroying it must delete the two of
    // them; a stale entry would refer to a deleted texture.
    t.manager->DestroySurface(cube, true);
    EXPECT_EQ(2u, t.fake.gl.Count("glDeleteFramebuffers"));
}

TEST(RenderTargetManagerGLES, PrepareBindsOnceAndAppliesTheDeferredRectangles)
{
    Targets t;
    RenderSurfaceGLES* color = t.Color(31);
    const GLuint framebuffer = t.manager->SetPendingSetup(t.Setup(color));
    const int viewport[4] = {0, 0, 32, 32};
    // The rectangle is set before the log is cleared, so the glViewport found later can only have
    // been sent by PrepareForRendering.
    t.manager->SetViewport(viewport);
    t.fake.gl.ClearCalls();
    t.manager->PrepareForRendering();
    t.manager->PrepareForRendering();
    EXPECT_EQ(1u, t.fake.gl.Count("glBindFramebuffer"));
    EXPECT_EQ(framebuffer, t.manager->GetCurrentFramebuffer());
    EXPECT_EQ(C("glViewport", 0, 0, 32, 32), t.fake.gl.Named("glViewport")[0]);
    // No scissor was set, so it falls back to the whole 64 by 64 target, independent of the 32 by
    // 32 viewport.
    EXPECT_EQ(C("glScissor", 0, 0, 64, 64), t.fake.gl.Named("glScissor")[0]);
    ASSERT_EQ(1u, t.fake.gl.Count("glDrawBuffers"));
    // The first argument of glDrawBuffers is the number of buffers, one for this single colour
    // target.
    EXPECT_EQ(1, t.fake.gl.Named("glDrawBuffers")[0].args[0]);
    t.fake.gl.ClearCalls();
    t.manager->SetViewport(viewport); // unchanged: nothing sent
    EXPECT_EQ(0u, t.fake.gl.Count("glViewport"));
    t.manager->DestroySurface(color, true);
}

TEST(RenderTargetManagerGLES, FullClearReplacesTheAutomaticClearASmallerOneDoesNot)
{
    for (bool full : {true, false})
    {
        Targets t;
        RenderSurfaceGLES* color = t.Color(41);
        RenderTargetSetup setup = t.Setup(color);
        t.manager->SetPendingSetup(setup);
        t.manager->SelectSetup(RenderTargetManagerGLES::kPendingSetup, true);
        if (!full)
        {
            // A 16 by 16 viewport on the 64 by 64 target keeps the requested clear from covering
            // it. The automatic clear then still has to run for the rest, which makes two glClear
            // calls instead of one.
            const int corner[4] = {0, 0, 16, 16};
            t.manager->SetViewport(corner);
        }
        t.fake.gl.ClearCalls();
        const float red[4] = {1, 0, 0, 1};
        t.manager->Clear(kGfxClearColor, red, 1.0f, 0);
        EXPECT_EQ(full ? 1u : 2u, t.fake.gl.Count("glClear")) << full;
        // Either way the load hint is used up, so the next use of the surface does not clear it
        // again.
        EXPECT_EQ(0, color->loadHint);
        t.manager->DestroySurface(color, true);
    }
}

TEST(RenderTargetManagerGLES, DestroyingThePendingTargetWarnsOnceAndFallsBackToTheBackBuffer)
{
    Targets t;
    RenderSurfaceGLES* color = t.Color(51);
    t.manager->SetPendingSetup(t.Setup(color));
    // This makes the pending setup the active one too, so the destroy below has to repair both.
    t.manager->PrepareForRendering();
    ConsoleCapture console;
    t.manager->DestroySurface(color, true);
    const std::string warning = "RenderTexture warning: Destroying active render texture. Switching to main context.";
    const size_t at = console.Text().find(warning);
    ASSERT_NE(std::string::npos, at) << console.Text();
    // Searching on from one character past the first match finds a second copy of the warning, if
    // there is one.
    EXPECT_EQ(std::string::npos, console.Text().find(warning, at + 1));
    EXPECT_EQ(t.backColor, t.manager->GetPendingSetup().color[0]);
    EXPECT_EQ(t.backColor, t.manager->GetActiveSetup().color[0]);
    EXPECT_EQ(0u, t.manager->GetCurrentFramebuffer());
    EXPECT_EQ(0u, t.fake->GetFramebuffer(0));
    EXPECT_EQ(1u, t.manager->GetFramebufferCount()); // the back buffer's

    RenderSurfaceGLES* other = t.Color(52);
    console.Clear();
    t.manager->DestroySurface(other, true); // not a target: no warning
    EXPECT_EQ("", console.Text());
}

TEST(RenderTargetManagerGLES, StoreHintsInvalidateWhenTheTargetsChange)
{
    Targets t;
    t.fake.caps.hasInvalidateFramebuffer = true;
    RenderSurfaceGLES* color = t.Color(61);
    RenderSurfaceGLES* depth = CreateDepthSurface(*t.fake, 2, 0, 2, 0, {64, 64, 1, 1, false});
    t.manager->SetPendingSetup(t.Setup(color, depth));
    t.manager->PrepareForRendering();
    // Discarding just records a hint on the surface. The log is cleared after it, so the
    // invalidate counted below comes from the change of targets.
    t.manager->DiscardContents(*depth);
    EXPECT_EQ(RenderSurfaceBase::kStoreDontCare, depth->storeHint);
    t.fake.gl.ClearCalls();
    t.manager->SelectSetup(RenderTargetManagerGLES::kBackBufferSetup, false);
    ASSERT_EQ(1u, t.fake.gl.Count("glInvalidateFramebuffer"));
    EXPECT_EQ(2, t.fake.gl.Named("glInvalidateFramebuffer")[0].args[1]); // depth and stencil
    // The hint must be reset once used, or contents drawn later would be thrown away as well.
    EXPECT_EQ(0, depth->storeHint);
    t.manager->DestroySurface(color, true);
    t.manager->DestroySurface(depth, true);
}

TEST(RenderTargetManagerGLES, GrabIntoAnIncompatibleFormatWithoutBlitsIsRefused)
{
    Targets t;
    // Without blits a grab has to go through glCopyTexSubImage2D, which cannot convert between
    // these two formats.
    t.fake.caps.hasFramebufferBlit = false;
    RenderSurfaceGLES* source = t.Color(71);
    RenderSurfaceGLES* floatDestination = CreateColorSurface(*t.fake, 2, 72, 2, 0, {64, 64, 1, 1, false});
    RenderSurfaceGLES* sameDestination = t.Color(73);
    t.manager->SetPendingSetup(t.Setup(source));
    t.fake.gl.ClearCalls();
    ConsoleCapture console;
    t.manager->GrabIntoTexture(*floatDestination, 0, 0, 64, 64);
    EXPECT_NE(std::string::npos, console.Text().find("Unsupported render texture format :" +
                                                     std::to_string(GL_RGBA16F)))
        << console.Text();
    EXPECT_EQ(0u, t.fake.gl.Count("glCopyTexSubImage2D"));
    // The source corner (1, 2) and the size 30 by 40 are passed on, while the copy lands at (0, 0)
    // of level 0 in the destination.
    t.manager->GrabIntoTexture(*sameDestination, 1, 2, 30, 40);
    EXPECT_EQ(C("glCopyTexSubImage2D", GL_TEXTURE_2D, 0, 0, 0, 1, 2, 30, 40),
              t.fake.gl.Named("glCopyTexSubImage2D")[0]);
    for (RenderSurfaceGLES* surface : {source, floatDestination, sameDestination})
        t.manager->DestroySurface(surface, true);
}

/*
 * Checks the Metal surface functions of an external display: which texture each engine record
 * points at during a frame, and what a present leaves in the drawable. The fixture installs the
 * shell and connects the display, and the tests rebuild its surface with recreateSurface. A frame
 * runs through startFrameRendering, present and endFrameRendering in that order. The drawable
 * exists only between the first and the last of these, so the records are inspected there.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Classes/Zentu/DisplayManager.h"
#include "Classes/Zentu/MetalHelper.h"
#include "Classes/Zentu/ShellState.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Metal/MetalDisplayShell.h"
#include "Runtime/GfxDevice/Metal/RenderSurfaceMetal.h"

namespace
{
// An external display of 64 x 48 pixels on the CPU Metal stand-in.
class DisplaySurfaceMetalTest : public testing::Test
{
protected:
    void SetUp() override
    {
        SetSelectedRenderingAPI(kRenderingAPIMetal);
        // The shell is installed before InitMetalRendering and before any display is made, so both
        // find it in place.
        SetMetalShell(&m_Shell);
        InitMetalRendering();
        m_Main = host::HostScreen{0, 32, 32, 1.0f, 0.0f, true};
        m_Manager = new DisplayManager(m_Main);
        m_External = m_Manager->screenDidConnect(64, 48);
        m_Manager->display(m_External)->createView(true);
    }
    void TearDown() override
    {
        // The surfaces go before the shell is taken away; the shell itself is a member and
        // outlives both steps.
        delete m_Manager;
        SetMetalShell(nullptr);
        SetSelectedRenderingAPI(0);
    }

    DisplayConnection& External() { return *m_Manager->display(m_External); }

    // The cast holds only for records made under the Metal API, which SetUp selects. A missing
    // record gives null, so a comparison fails instead of crashing.
    static mtl::Texture* ColorTexture(RenderSurfaceBase* record)
    {
        return record != nullptr ? static_cast<RenderSurfaceMetal*>(record)->texture.Get() : nullptr;
    }
    // The second texture is where a multisampled one resolves to; the tests expect null there when
    // there is no multisampling.
    static mtl::Texture* ResolveTexture(RenderSurfaceBase* record)
    {
        return record != nullptr ? static_cast<RenderSurfaceMetal*>(record)->secondTexture.Get() : nullptr;
    }

    MetalDisplayShell m_Shell{32, 32};
    host::HostScreen m_Main;
    DisplayManager* m_Manager = nullptr;
    host::HostScreen* m_External = nullptr;
};

TEST_F(DisplaySurfaceMetalTest, FrameRecordsPointAtTheDrawableTheTargetOrTheMultisampledTexture)
{
    struct Case
    {
        RenderingSurfaceParams params; // samples, width, height, sRGB, noDepth, cvBacked
        bool target;
        bool msaa;
    };
    const Case cases[] = {
        {{0, -1, -1, 0, 0, 0}, false, false}, // straight into the drawable
        {{4, -1, -1, 0, 0, 0}, false, true},  // the multisampled texture resolving into the drawable
        {{0, 32, 24, 1, 1, 0}, true, false},  // a target copied onto the drawable; sRGB; depth kept
        {{2, 32, 24, 0, 0, 0}, true, true},   // multisampled, resolving into the target
        {{0, -1, -1, 0, 0, 1}, true, false},  // a pixel-buffer-backed target
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "samples " << c.params.sampleCount << ", " << c.params.width << "x"
                                        << c.params.height << ", backed " << c.params.cvBackedTarget);
        DisplayConnection& connection = External();
        connection.recreateSurface(c.params);
        ZentuDisplaySurfaceMTL& s = *connection.surfaceMTL();
        const uint32_t format = c.params.sRGB ? 81u : 80u;
        EXPECT_EQ(format, s.pixelFormat);
        // The layer must carry the same format as the surface, because the drawables come from the
        // layer.
        EXPECT_EQ(format, uint32_t(s.layer->GetPixelFormat()));
        EXPECT_EQ(c.target, s.targetColorRT != nullptr);
        EXPECT_EQ(c.msaa, s.targetAAColorRT != nullptr);
        // The Metal path keeps depth and stencil whatever noDepthAndStencil says.
        ASSERT_NE(nullptr, s.depthTexture);
        ASSERT_NE(nullptr, s.stencilTexture);
        // The attachments of one Metal render pass need the same sample count, so depth has to be
        // multisampled along with the colour.
        EXPECT_EQ(c.msaa ? mtl::TextureType2DMultisample : mtl::TextureType2D, s.depthTexture->GetTextureType());
        EXPECT_EQ(mtl::PixelFormatDepth32Float, s.depthTexture->GetPixelFormat());
        EXPECT_EQ(mtl::PixelFormatStencil8, s.stencilTexture->GetPixelFormat());
        // Multisampling alone makes no system buffer here, since the multisampled texture resolves
        // directly into the drawable.
        EXPECT_EQ(c.target, s.systemColorBuffer != nullptr);
        if (c.target && !c.params.cvBackedTarget)
        {
            EXPECT_EQ("targetColorRT", s.targetColorRT->Label());
        }
        if (c.msaa)
        {
            EXPECT_EQ("targetAAColorRT", s.targetAAColorRT->Label());
        }

        // Fetches the drawable and points the records at it, so the texture checks have to come
        // after this call.
        m_Manager->startFrameRendering();
        ASSERT_NE(nullptr, s.drawableTexture);
        if (c.target)
        {
            // With a target, the system record stands for the drawable and the render record for
            // what the engine draws into. The 2-sample 32 x 24 case renders into targetAAColorRT,
            // resolves into targetColorRT and is then copied to the drawable.
            EXPECT_EQ(s.drawableTexture, ColorTexture(s.systemColorBuffer));
            EXPECT_EQ(c.msaa ? s.targetAAColorRT : s.targetColorRT, ColorTexture(s.renderColorBuffer));
            EXPECT_EQ(c.msaa ? s.targetColorRT : nullptr, ResolveTexture(s.renderColorBuffer));
        }
        else
        {
            // Without a target, the drawable is either rendered into directly or, with 4 samples,
            // is the texture resolved into.
            EXPECT_EQ(c.msaa ? s.targetAAColorRT : s.drawableTexture, ColorTexture(s.renderColorBuffer));
            EXPECT_EQ(c.msaa ? s.drawableTexture : nullptr, ResolveTexture(s.renderColorBuffer));
        }
        m_Manager->present();
        m_Manager->endFrameRendering();
        // Both are dropped at the end of the frame, so the next frame cannot draw into a drawable
        // already handed over.
        EXPECT_EQ(nullptr, s.drawable);
        EXPECT_EQ(nullptr, s.drawableTexture);
    }
}

TEST_F(DisplaySurfaceMetalTest, PresentCopiesTheTargetOntoTheWholeDrawable)
{
    DisplayConnection& connection = External();
    connection.recreateSurface({0, 32, 24, 0, 0, 0});
    ZentuDisplaySurfaceMTL& s = *connection.surfaceMTL();
    // A target with a left (red) and a right (blue) half; the drawable is twice as large.
    std::vector<uint8_t> target(32 * 24 * 4);
    for (size_t pixel = 0; pixel < 32 * 24; ++pixel)
    {
        // The remainder is the column: 0 to 15 become red, 16 to 31 blue.
        const bool left = pixel % 32 < 16;
        target[pixel * 4 + 0] = left ? 0 : 255; // BGRA
        target[pixel * 4 + 2] = left ? 255 : 0;
        target[pixel * 4 + 3] = 255;
    }
    // Writes the picture straight into the target in place of an engine's rendering; a row is 32 *
    // 4 = 128 bytes.
    s.targetColorRT->ReplaceRegion(mtl::MakeRegion(0, 0, 32, 24), 0, target.data(), 32 * 4);
    m_Manager->startFrameRendering();
    // Holds its own reference, because endFrameRendering clears the surface's pointer before the
    // pixels are read.
    mtl::Ref<mtl::Texture> drawable = s.drawableTexture;
    m_Manager->present();
    m_Manager->endFrameRendering();
    std::vector<uint8_t> screen(64 * 48 * 4);
    drawable->GetBytes(screen.data(), 64 * 4, mtl::MakeRegion(0, 0, 64, 48), 0);
    // In BGRA order, byte 2 of a pixel is red and byte 0 is blue.
    EXPECT_EQ(255, screen[2]);                 // top left red
    EXPECT_EQ(255, screen[(64 * 48 - 1) * 4]); // bottom right blue
    // Columns 31 and 32 of the bottom row lie on either side of the colour edge. At twice the size
    // they come from target columns 15 and 16, so full red next to full blue shows that the copy
    // is stretched exactly and not blurred.
    EXPECT_EQ(255, screen[(47 * 64 + 31) * 4 + 2]);
    EXPECT_EQ(255, screen[(47 * 64 + 32) * 4]);
    EXPECT_EQ(1u, s.layer->PresentCount());
}

TEST_F(DisplaySurfaceMetalTest, TypedViewsAndPreparePresentAssert)
{
    DisplayConnection& connection = External();
    connection.recreateSurface({0, 32, 24, 0, 0, 0});
    try
    {
        // The typed view must throw for the wrong API; otherwise the record would be read as a
        // different type.
        connection.surfaceGLES();
        ADD_FAILURE() << "surfaceGLES of a Metal surface";
    }
    catch (const ShellAssertionFailure& failure)
    {
        EXPECT_STREQ("_surface->api != apiMetal", failure.what());
    }
    ZentuDisplaySurfaceMTL& s = *connection.surfaceMTL();
    RenderSurfaceBase* system = s.systemDepthBuffer;
    // Only the depth record is removed and the colour record stays, so this exercises the second
    // half of the condition.
    s.systemDepthBuffer = nullptr;
    try
    {
        PreparePresentMTL(&s);
        ADD_FAILURE() << "no assertion";
    }
    catch (const ShellAssertionFailure& failure)
    {
        EXPECT_STREQ("surface->systemColorBuffer != 0 && surface->systemDepthBuffer != 0", failure.what());
    }
    // Put back so that TearDown can release it with the rest of the surface.
    s.systemDepthBuffer = system;
}

TEST_F(DisplaySurfaceMetalTest, WithoutADrawableTheFrameIsSkipped)
{
    // A display whose surface was never built has no layer records to present: present is harmless.
    DisplayConnection& connection = External();
    // Sets up the surface record and its layer without recreateSurface, so no render textures have
    // been requested.
    connection.initRendering();
    ZentuDisplaySurfaceMTL& s = *connection.surfaceMTL();
    // Called directly, with no startFrameRendering before it, so there is no drawable. The layer's
    // count must stay at 0.
    PresentScreenMTL(&s);
    EXPECT_EQ(nullptr, s.drawable);
    EXPECT_EQ(0u, s.layer->PresentCount());
}
} // namespace

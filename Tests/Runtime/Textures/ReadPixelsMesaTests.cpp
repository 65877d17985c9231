// Texture2D::ReadPixels through the OpenGL ES device on Mesa, at both device levels: a render texture
// is cleared to a known colour and read back into ARGB32 and RGB24 textures. Mesa reads back in its own
// byte order; the pixels must still land in the texture's channels. Skips without an EGL display.
#include <gtest/gtest.h>

#include <cstdlib>

#include "Platform/Host/GLContext.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Tests/Runtime/Textures/TextureKindsTestSupport.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
constexpr int kReadSide = 16;

// The parameter is the rendering API constant; it picks both the context version and the device
// level.
class ReadPixelsMesaTest : public testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        {
            ConsoleCapture quiet;
            // A skip leaves SetUp at once, but TearDown still runs, so it has to cope with a
            // half-finished start.
            if (!CreateSurfacelessGLContext(GetParam() == kRenderingAPIOpenGLES2 ? 2 : 3))
                GTEST_SKIP() << "no EGL display here: " << GetGLContextError();
        }
        // The context has to be current before the framebuffer and the device are made, since both
        // make GL calls.
        ASSERT_TRUE(AcquireMainGLContext());
        CreateTextureIdMap();
        ASSERT_TRUE(CreateGLDisplayFramebuffer(kReadSide, kReadSide, m_Display));
        SetMainDisplayFramebuffer(m_Display.framebuffer, kReadSide, kReadSide);
        SetSelectedRenderingAPI(GetParam());
        ConsoleCapture console;
        GfxDevice* device = CreateGfxDeviceGLES(4);
        ASSERT_NE(device, nullptr);
        SetGfxDevice(device);
        // Set only once the device is in place, so TearDown can tell whether there is anything to
        // undo that needs it.
        m_Started = true;
        RenderTexture::SetTemporarilyEnabled(true);
    }
    void TearDown() override
    {
        if (m_Started)
        {
            // The order matters: the active target is let go before its object is deleted, and the
            // objects go while the device is still there to release their textures.
            RenderTexture::SetActive(nullptr);
            m_Objects.reset();
            SetGfxDevice(nullptr);
            DestroyGLDisplayFramebuffer(m_Display);
        }
        SetMainDisplayFramebuffer(0, 0, 0);
        DestroyTextureIdMap();
        DestroyMainGLContext();
    }

    // Held by pointer so that TearDown can destroy the objects before the device; a plain member
    // would live until the fixture's destructor, which is too late.
    std::unique_ptr<ScopedTextureObjects> m_Objects = std::make_unique<ScopedTextureObjects>();
    GLDisplayFramebuffer m_Display;
    bool m_Started = false;
};

TEST_P(ReadPixelsMesaTest, ClearedRenderTextureReadsBackInTheTexturesChannels)
{
    RenderTexture* target = m_Objects->Keep(
        static_cast<RenderTexture*>(ProduceObject(kClassRenderTexture, 0, kMemBaseObject, kCreateObjectDefault)));
    // The size has to be set before Create makes the surface.
    target->SetWidth(kReadSide);
    target->SetHeight(kReadSide);
    target->Awake(kAwakeAddedFromCode);
    ASSERT_TRUE(target->Create());
    ASSERT_TRUE(RenderTexture::SetActive(target));
    // Four different values, so two swapped channels cannot go unnoticed.
    GetGfxDevice()->Clear(kGfxClearAll, ColorRGBA(1.0f, 0.5f, 0.25f, 0.75f), 1.0f, 0);

    for (TextureFormat format : {kTexFormatARGB32, kTexFormatRGB24})
    {
        Texture2D* texture = m_Objects->Keep(NewTexture2D());
        ASSERT_TRUE(texture->InitTexture(kReadSide, kReadSide, format, 0, 1, -1, nullptr));
        TextureLogCapture log;
        // The 8 by 8 block lands at column 1, row 3 and so covers columns 1 to 8 and rows 3 to 10.
        // The pixel at (8, 10) is its last one, and (0, 0) lies outside.
        texture->ReadPixels(0, 4, 2, 8, 8, 1, 3, false, false);
        EXPECT_TRUE(log.Messages().empty()) << (log.Messages().empty() ? "" : log.Messages()[0]);
        PackedColorRGBA inside, outside;
        ASSERT_TRUE(texture->GetPixels(8, 10, 1, 1, 0, &inside, 0));
        ASSERT_TRUE(texture->GetPixels(0, 0, 1, 1, 0, &outside, 0));
        EXPECT_EQ(inside.r, 255) << format;
        // 0.5 * 255 is 127.5 and may round either way, hence the tolerance of 1.
        EXPECT_NEAR(inside.g, 128, 1) << format;
        EXPECT_NEAR(inside.b, 64, 1) << format;
        // RGB24 stores no alpha, so there is none to compare.
        if (format == kTexFormatARGB32)
        {
            EXPECT_NEAR(inside.a, 191, 1);
            EXPECT_EQ(outside.r, 205); // untouched fill
        }
    }
    RenderTexture::SetActive(nullptr);
}

// Names the two runs ES2 and ES3 in the test output instead of numbering them.
INSTANTIATE_TEST_SUITE_P(Levels, ReadPixelsMesaTest, testing::Values(kRenderingAPIOpenGLES2, kRenderingAPIOpenGLES3),
                         [](const testing::TestParamInfo<int>& info)
                         { return info.param == kRenderingAPIOpenGLES2 ? "ES2" : "ES3"; });
} // namespace

/*
 * Follows video frames from a numbered source through CMVideoSampling into textures, under OpenGL
 * ES with a surfaceless context and under Metal with a small display shell. The pixels written
 * into each frame are read back from the texture, which shows both that the right frame arrived
 * and how its channels are ordered. The selected rendering API is shared state that decides which
 * kind of texture the cache makes, so it is set before a cache is created and returned to 0 at the
 * end. A sampling has to be initialised before it takes samples, and is released while its context
 * or shell still exists.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Classes/Zentu/CMVideoSampling.h"
#include "Classes/Zentu/GlesEntryPoints.h"
#include "Classes/Zentu/ShellState.h"
#include "Platform/Host/GLContext.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Metal/MetalDisplayShell.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
// Stands in for a media reader: numbered frames whose pixels say which frame and which pixel they
// are (BGRA: blue = x, green = y, red = frame number).
class FakeFrameSource
{
public:
    FakeFrameSource(uint32_t width, uint32_t height) : m_Width(width), m_Height(height) {}
    // Gives up the one reference per frame that Next() obtained with NewCVPixelBuffer. References
    // taken by a sampling are its own to release.
    ~FakeFrameSource()
    {
        for (VideoPixelBuffer* frame : m_Frames)
            ReleaseCVPixelBuffer(frame);
    }

    // The sample returned only borrows the frame, which the source keeps alive until it is
    // destroyed. Numbers start at 1, because the size is read before the frame is added, and wrap
    // to 0 at the 256th frame; x and y wrap at 256 in the same way.
    VideoSampleBuffer Next()
    {
        VideoPixelBuffer* frame = NewCVPixelBuffer(m_Width, m_Height);
        const uint8_t number = uint8_t(m_Frames.size() + 1);
        for (uint32_t y = 0; y < m_Height; ++y)
            for (uint32_t x = 0; x < m_Width; ++x)
            {
                // Rows are stepped by bytesPerRow rather than width * 4, so any padding at the end
                // of a row is skipped.
                uint8_t* pixel = frame->bytes.data() + y * frame->bytesPerRow + x * 4;
                pixel[0] = uint8_t(x);
                pixel[1] = uint8_t(y);
                pixel[2] = number;
                pixel[3] = 255;
            }
        m_Frames.push_back(frame);
        return VideoSampleBuffer{frame};
    }

private:
    uint32_t m_Width;
    uint32_t m_Height;
    std::vector<VideoPixelBuffer*> m_Frames; // the decoder's references
};

class VideoSamplingGLESTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ConsoleCapture quiet;
        // A skip here leaves SetUp at once and the test body does not run, but googletest still
        // calls TearDown.
        if (!CreateSurfacelessGLContext(3))
            GTEST_SKIP() << "no EGL display here: " << GetGLContextError();
        ASSERT_TRUE(AcquireMainGLContext());
        SetSelectedRenderingAPI(kRenderingAPIOpenGLES3);
    }
    void TearDown() override
    {
        SetSelectedRenderingAPI(0);
        DestroyMainGLContext();
    }

    // The texture's pixels, RGBA8, its first row first.
    std::vector<uint8_t> ReadTexture(uint32_t name, int width, int height)
    {
        // OpenGL ES has no call that reads a texture's pixels directly, so the texture is attached
        // to a temporary framebuffer and read from there. Deleting the framebuffer afterwards
        // leaves the texture itself alone.
        auto readPixels = reinterpret_cast<PFNGLREADPIXELSPROC>(GetGLProcAddress("glReadPixels"));
        GLuint framebuffer = 0;
        GL().GenFramebuffers(1, &framebuffer);
        GL().BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        GL().FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name, 0);
        std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
        readPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        GL().BindFramebuffer(GL_FRAMEBUFFER, 0);
        GL().DeleteFramebuffers(1, &framebuffer);
        return pixels;
    }
};

TEST_F(VideoSamplingGLESTest, EachSampleBecomesATextureWithTheFramesPixels)
{
    CMVideoSampling sampling;
    CMVideoSamplingInit(&sampling);
    ASSERT_NE(nullptr, sampling.cvTextureCache);
    FakeFrameSource source(6, 4);
    int width = 0;
    int height = 0;
    void* first = CMVideoSamplingTakeSample(&sampling, source.Next(), &width, &height);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(6, width);
    EXPECT_EQ(4, height);
    EXPECT_EQ(first, CMVideoSamplingCurrentTexture(&sampling));
    EXPECT_EQ(0u, CVTextureCacheKeptCount(sampling.cvTextureCache)) << "no previous texture: no flush needed";

    void* second = CMVideoSamplingTakeSample(&sampling, source.Next(), &width, &height);
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(0u, CVTextureCacheKeptCount(sampling.cvTextureCache)) << "the previous frame's texture was flushed";
    // Under OpenGL ES the pointer returned is not an address but the texture's name widened to
    // pointer size, hence the cast back through uintptr_t.
    const std::vector<uint8_t> pixels = ReadTexture(uint32_t(uintptr_t(second)), 6, 4);
    size_t wrong = 0;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
        {
            const uint8_t* p = &pixels[size_t(y * 6 + x) * 4];
            // The frame was written as BGRA and is read as RGBA, so the frame number comes first
            // and x third. Each bad pixel adds 1, which gives one failure with a count instead of
            // up to 24.
            wrong += p[0] != 2 || p[1] != y || p[2] != x || p[3] != 255; // RGBA of frame 2
        }
    EXPECT_EQ(0u, wrong);
    // The sample holds its own reference to the frame.
    EXPECT_EQ(2, sampling.cvImageBuffer->references);
    CMVideoSamplingRelease(&sampling);
    EXPECT_EQ(nullptr, sampling.cvTextureCache);
    EXPECT_EQ(nullptr, sampling.cvTextureCacheTexture);
    EXPECT_EQ(nullptr, sampling.cvImageBuffer);
}

TEST_F(VideoSamplingGLESTest, ASampleWithoutAPictureGivesNoTexture)
{
    CMVideoSampling sampling;
    CMVideoSamplingInit(&sampling);
    FakeFrameSource source(4, 4);
    int width = -1;
    int height = -1;
    // A good sample goes first, so the failing one has a texture and a size of 4 by 4 to clear.
    // The console capture starts after it and holds the failure's text alone.
    ASSERT_NE(nullptr, CMVideoSamplingTakeSample(&sampling, source.Next(), &width, &height));
    ConsoleCapture capture;
    EXPECT_EQ(nullptr, CMVideoSamplingTakeSample(&sampling, VideoSampleBuffer{nullptr}, &width, &height));
    EXPECT_EQ(0, width);
    EXPECT_EQ(0, height);
    EXPECT_EQ(nullptr, sampling.cvTextureCacheTexture);
    EXPECT_EQ(nullptr, CMVideoSamplingCurrentTexture(&sampling));
    EXPECT_EQ("Error at CVOpenGLESTextureCacheCreateTextureFromImage: -6661\n", capture.Text());
    CMVideoSamplingRelease(&sampling);
}

TEST_F(VideoSamplingGLESTest, GettersAssertUnderTheOtherInterface)
{
    VideoTextureCache* cache = NewCVTextureCache();
    VideoPixelBuffer* buffer = nullptr;
    VideoTexture* texture = NewCVBackedTexture(cache, 8, 8, &buffer);
    ASSERT_NE(nullptr, texture);
    EXPECT_NE(0u, GetGLTextureFromCVTextureCache(texture));
    EXPECT_THROW(GetMetalTextureFromCVTextureCache(texture), ShellAssertionFailure);
    // Releasing the texture does not empty the cache: it still counts one entry until the flush.
    // This is why taking a sample has to flush after dropping the previous frame's texture.
    ReleaseCVTexture(texture);
    EXPECT_EQ(1u, CVTextureCacheKeptCount(cache));
    FlushCVCache(cache);
    EXPECT_EQ(0u, CVTextureCacheKeptCount(cache));
    ReleaseCVPixelBuffer(buffer);
    ReleaseCVTextureCache(cache);
}

TEST(VideoSamplingMetal, SamplesKeepTheBGRABytesAndFailWithoutADevice)
{
    SetSelectedRenderingAPI(kRenderingAPIMetal);
    {
        ConsoleCapture capture;
        SetMetalShell(nullptr);
        EXPECT_EQ(nullptr, NewCVTextureCache());
        // The platform prints the GLES text under Metal too.
        EXPECT_EQ("Error at CVOpenGLESTextureCacheCreate: -6661\n", capture.Text());
    }
    // The shell lives on the stack and is registered by address, so the sampling is released and
    // the registration cleared before the test returns.
    MetalDisplayShell shell(16, 16);
    SetMetalShell(&shell);
    CMVideoSampling sampling;
    CMVideoSamplingInit(&sampling);
    FakeFrameSource source(5, 3);
    int width = 0;
    int height = 0;
    const VideoSampleBuffer sample = source.Next();
    auto* texture = static_cast<mtl::Texture*>(CMVideoSamplingTakeSample(&sampling, sample, &width, &height));
    ASSERT_NE(nullptr, texture);
    EXPECT_EQ(mtl::PixelFormatBGRA8Unorm, texture->GetPixelFormat());
    std::vector<uint8_t> bytes(5 * 3 * 4);
    texture->GetBytes(bytes.data(), 5 * 4, mtl::MakeRegion(0, 0, 5, 3), 0);
    // Comparing the vectors compares their sizes too, so the frame's rows must be packed: 5 pixels
    // make 20 bytes, three rows make 60.
    EXPECT_EQ(sample.imageBuffer->bytes, bytes);
    EXPECT_THROW(GetGLTextureFromCVTextureCache(sampling.cvTextureCacheTexture), ShellAssertionFailure);
    CMVideoSamplingRelease(&sampling);
    SetMetalShell(nullptr);
    SetSelectedRenderingAPI(0);
}
} // namespace

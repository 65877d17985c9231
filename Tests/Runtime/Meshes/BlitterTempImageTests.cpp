/*
 * Checks the size arithmetic and lifetime of temporary images, then the defaults of a new
 * lightmapping record. Construct is called on an image, its fields and buffer are inspected, and
 * Destroy releases it. The image holds no buffer after a refused Construct or after Destroy, so a
 * null pixels pointer is the sign of both.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Meshes/BlitterTempImage.h"
#include "Runtime/Player/LightmapSettings.h"
#include "Runtime/Textures/BlitterFormat.h"

namespace
{
TEST(BlitterTempImageTest, RowsArePackedAndTheBufferHoldsOnePixelMore)
{
    struct Case
    {
        int width, height;
        BlitterFormat format;
        int pitch;
        size_t bytes;
    };
    // bytes is pitch x height plus one pixel: 3 x 2 in a 3-byte format gives a pitch of 9 and 9 x
    // 2 + 3 = 21. A 0 x 0 image is accepted and still holds its one extra pixel, 4 bytes.
    const Case cases[] = {
        {4, 4, kBlitRGBA32, 16, 68},
        {3, 2, kBlitRGB24, 9, 21},
        {5, 1, kBlitA8, 5, 6},
        {2, 2, kBlitRGBA32F, 32, 80},
        {0, 0, kBlitRGBA32, 0, 4},
    };
    for (const Case& c : cases)
    {
        BlitterTempImage image;
        ASSERT_TRUE(BlitterTempImage::Construct(image, c.width, c.height, c.format));
        EXPECT_EQ(c.width, image.width);
        EXPECT_EQ(c.height, image.height);
        EXPECT_EQ(c.pitch, image.pitch) << c.width << "x" << c.height;
        EXPECT_EQ(int(c.format), image.format);
        EXPECT_EQ(c.bytes, image.GetBufferSize());
        ASSERT_NE(nullptr, image.pixels);
        std::memset(image.pixels, 0xAB, image.GetBufferSize()); // the whole buffer is ours to write
        BlitterTempImage::Destroy(image);
        EXPECT_EQ(nullptr, image.pixels);
        BlitterTempImage::Destroy(image); // twice is harmless
    }
}

TEST(BlitterTempImageTest, NegativeOrOverflowingSizesAreRefusedWithoutABuffer)
{
    BlitterTempImage image;
    EXPECT_FALSE(BlitterTempImage::Construct(image, -1, 4, kBlitRGBA32));
    EXPECT_EQ(nullptr, image.pixels);
    EXPECT_FALSE(BlitterTempImage::Construct(image, 4, -4, kBlitRGBA32));
    EXPECT_EQ(nullptr, image.pixels);
    EXPECT_FALSE(BlitterTempImage::Construct(image, 0x7FFFFFFF, 2, kBlitRGBA32F)); // pitch beyond 32 bits
    EXPECT_EQ(nullptr, image.pixels);
    // A refused size must not be left in the image, or its fields would describe a buffer that is
    // not there.
    EXPECT_EQ(0, image.width);
}

TEST(GISettingsDefaultsTest, ANewRecordBouncesAndScalesAtOneWithBothLightmapKinds)
{
    const GISettings settings;
    EXPECT_EQ(1.0f, settings.m_BounceScale);
    EXPECT_EQ(1.0f, settings.m_IndirectOutputScale);
    EXPECT_EQ(1.0f, settings.m_AlbedoBoost);
    EXPECT_EQ(1.0f, settings.m_TemporalCoherenceThreshold);
    EXPECT_EQ(0u, settings.m_EnvironmentLightingMode);
    EXPECT_TRUE(settings.m_EnableBakedLightmaps);
    EXPECT_TRUE(settings.m_EnableRealtimeLightmaps);
}
} // namespace

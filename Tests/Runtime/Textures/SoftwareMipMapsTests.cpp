/*
 * Checks GenerateMipMapsSoftware, which fills a texture's smaller levels in place: the caller
 * passes one buffer with level 0 at the front and room for the rest behind it, and the tests read
 * the results at the offsets where those levels start. Flat textures are compared with a bilinear
 * SoftwareBlit or a value worked by hand, volumes with the halved sum of slice pairs. The integer
 * results are compared exactly, so rounding down is part of what is pinned here.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Textures/SoftwareMipMaps.h"
#include "Tests/Runtime/Textures/BlitterTestSupport.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
TEST(SoftwareMipMaps, EachLevelIsTheBilinearHalfOfTheOneBefore)
{
    std::mt19937 random(11);
    const int width = 13, height = 6;
    std::vector<uint8_t> chain(ComputeFullMipChainSize(width, height, kTexFormatRGBA32));
    TestImage level0(width, height, kBlitRGBA32);
    level0.Randomise(random);
    std::memcpy(chain.data(), level0.bytes.data(), level0.bytes.size());
    ASSERT_TRUE(GenerateMipMapsSoftware(chain.data(), width, height, 1, kTexFormatRGBA32));

    // Levels 13x6, 6x3, 3x1, 1x1, back to back.
    TestImage expected = level0;
    size_t offset = 0;
    uint64_t w = width, h = height;
    for (int level = 0; level < 4; ++level)
    {
        ASSERT_EQ(std::memcmp(chain.data() + offset, expected.bytes.data(), expected.bytes.size()), 0) << level;
        offset += expected.bytes.size();
        // Halving rounds down and stops at 1, so 13 becomes 6, and a height of 1 stays 1 while the
        // width still goes from 3 to 1.
        const uint64_t nw = std::max<uint64_t>(w / 2, 1), nh = std::max<uint64_t>(h / 2, 1);
        TestImage next(nw, nh, kBlitRGBA32);
        SoftwareBlit(next.image, expected.image, kBlitBilinear);
        expected = next;
        // Points the image at expected's own bytes: next and its storage end with this iteration,
        // and the following blit reads through expected.image.
        expected.image.pixels = expected.bytes.data();
        w = nw;
        h = nh;
    }
    // 312 + 72 + 12 + 4 = 400 bytes, so the chain ends right after the 1x1 level.
    EXPECT_EQ(offset, chain.size());
}

TEST(SoftwareMipMaps, VolumeLevelsAverageSlicePairsByteByByte)
{
    // 2 x 2 x 2: slice 0 white, slice 1 black; level 1 is 1 x 1 x 1.
    std::vector<uint8_t> chain(2 * 2 * 2 * 4 + 4, 0);
    std::memset(chain.data(), 255, 16);
    ASSERT_TRUE(GenerateMipMapsSoftware(chain.data(), 2, 2, 2, kTexFormatRGBA32));
    // (255 + 0) / 2 is 127.5, rounded down in all four channels.
    EXPECT_EQ(std::vector<uint8_t>(chain.end() - 4, chain.end()), std::vector<uint8_t>(4, 127));

    // 1 x 1 x 4 down to 1 x 1 x 1 through 1 x 1 x 2.
    std::vector<uint8_t> column = {200, 100, 50, 0, 0, 0, 0};
    ASSERT_TRUE(GenerateMipMapsSoftware(column.data(), 1, 1, 4, kTexFormatAlpha8));
    EXPECT_EQ(column[4], 150);
    EXPECT_EQ(column[5], 25);
    // Made from the level before, not from level 0: (150 + 25) / 2 = 87.5, rounded down.
    EXPECT_EQ(column[6], 87);
}

TEST(SoftwareMipMaps, VolumeLevelsAveragePackedAndFloatChannels)
{
    // RGB565 slices red and green: each field is averaged on its own.
    std::vector<uint16_t> packed = {0xF800, 0x07E0, 0};
    ASSERT_TRUE(GenerateMipMapsSoftware(reinterpret_cast<uint8_t*>(packed.data()), 1, 1, 2, kTexFormatRGB565));
    // Red 31 halves to 15 and green 63 to 31. Averaging the whole 16-bit words would give 0x7FF0,
    // which carries green bits into blue.
    EXPECT_EQ(packed[2], 15u << 11 | 31u << 5);

    std::vector<float> floats(4 * 3, 0.0f);
    for (int c = 0; c < 4; ++c)
        floats[size_t(c)] = 1.0f;
    ASSERT_TRUE(GenerateMipMapsSoftware(reinterpret_cast<uint8_t*>(floats.data()), 1, 1, 2, kTexFormatRGBAFloat));
    // Two one-pixel slices take floats 0 to 7, so the averaged pixel starts at index 8.
    EXPECT_EQ(floats[8], 0.5f);
}

TEST(SoftwareMipMaps, Alpha16AveragesSixteenBitValues)
{
    // The last element is the 1x1 level, filled with a pattern that has to be overwritten.
    std::vector<uint16_t> chain = {65535, 0, 0, 0, 0xAAAA};
    ASSERT_TRUE(GenerateMipMapsSoftware(reinterpret_cast<uint8_t*>(chain.data()), 2, 2, 1, kTexFormatAlpha16));
    EXPECT_EQ(chain[4], 16383); // (65535 x 128) >> 8 on the first row, then halved again

    std::vector<uint16_t> volume = {65535, 0, 0};
    ASSERT_TRUE(GenerateMipMapsSoftware(reinterpret_cast<uint8_t*>(volume.data()), 1, 1, 2, kTexFormatAlpha16));
    // 0x7FFF; halving the two bytes separately would give 0x7F7F.
    EXPECT_EQ(volume[2], 32767);
}

TEST(SoftwareMipMaps, FormatsWithoutCpuPixelsAreRefused)
{
    for (TextureFormat format : {kTexFormatDXT1, kTexFormatETC_RGB4, kTexFormatPVRTC_RGBA4, kTexFormatASTC_RGB_4x4,
                                 kTexFormat22, kTexFormat21, kTexFormatRHalf, kTexFormatRGBAHalf, kTexFormatRFloat,
                                 kTexFormat60, kTexFormat1000})
    {
        SCOPED_TRACE(format);
        // A fresh capture per format, so a message logged for an earlier format cannot satisfy
        // this one.
        ConsoleCapture console;
        std::vector<uint8_t> chain(4096, 0xEE);
        EXPECT_FALSE(GenerateMipMapsSoftware(chain.data(), 16, 16, 1, format));
        // The refusal has to come before any write, so the fill pattern survives whole.
        EXPECT_EQ(chain, std::vector<uint8_t>(4096, 0xEE));
        EXPECT_NE(console.Text().find("cannot be generated on the CPU"), std::string::npos);
    }
}

TEST(SoftwareMipMaps, RGBAFloatChainsScaleBilinearly)
{
    std::vector<float> chain(2 * 2 * 4 + 4, 0.0f);
    for (int c = 0; c < 4; ++c)
        chain[size_t(c)] = 1.0f; // one white pixel of four
    ASSERT_TRUE(GenerateMipMapsSoftware(reinterpret_cast<uint8_t*>(chain.data()), 2, 2, 1, kTexFormatRGBAFloat));
    EXPECT_EQ(chain[16], 0.25f);
}
} // namespace

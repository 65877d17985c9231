#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "Runtime/Textures/CompressedBlocks.h"

namespace
{
TEST(CompressedBlocks, PadCopiesBlockRowsAndClearsTheRest)
{
    // 8 x 4 DXT1 (two blocks of 8 bytes) into 12 x 8 (three blocks wide, two block rows).
    std::vector<uint8_t> source(16);
    std::iota(source.begin(), source.end(), 1);
    std::vector<uint8_t> destination(48, 0xEE);
    PadCompressedImage(kTexFormatDXT1, source.data(), 8, 4, destination.data(), 12, 8, true);
    EXPECT_TRUE(std::equal(source.begin(), source.end(), destination.begin()));
    EXPECT_EQ(std::vector<uint8_t>(destination.begin() + 16, destination.end()), std::vector<uint8_t>(32, 0));

    std::vector<uint8_t> kept(48, 0xEE);
    PadCompressedImage(kTexFormatDXT1, source.data(), 8, 4, kept.data(), 12, 8, false);
    EXPECT_EQ(kept[16], 0xEE);
    EXPECT_EQ(kept[47], 0xEE);

    // Sixteen-byte blocks, and sizes that are not multiples of four.
    std::vector<uint8_t> wide(16 * 2, 7), out(16 * 4, 0xEE);
    PadCompressedImage(kTexFormatDXT5, wide.data(), 5, 3, out.data(), 6, 6, true);
    EXPECT_EQ(out[31], 7);
    EXPECT_EQ(out[32], 0);

    // A destination smaller than the source is left alone instead of overrun.
    std::vector<uint8_t> small(8, 0xEE);
    PadCompressedImage(kTexFormatDXT1, source.data(), 8, 4, small.data(), 4, 4, true);
    EXPECT_EQ(small, std::vector<uint8_t>(8, 0xEE));
}

TEST(CompressedBlocks, ExpandDXT1PutsAnOpaqueAlphaBlockFirst)
{
    std::vector<uint8_t> source(16);
    std::iota(source.begin(), source.end(), 1);
    std::vector<uint8_t> destination(48, 0);
    ExpandDXT1ToDXT5(source.data(), 8, 4, destination.data(), 12);
    for (int block = 0; block < 2; ++block)
    {
        for (int i = 0; i < 8; ++i)
        {
            EXPECT_EQ(destination[size_t(block * 16 + i)], 0xFF);
            EXPECT_EQ(destination[size_t(block * 16 + 8 + i)], source[size_t(block * 8 + i)]);
        }
    }
    EXPECT_EQ(destination[32], 0);
}
} // namespace

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "Runtime/Textures/PVRTCDecompression.h"

namespace
{
// Opaque 16-bit colours as stored: colour A keeps 4 bits of blue (bit 0 is the mode bit).
constexpr uint32_t kOpaqueWhiteA = 0xFFFE;
constexpr uint32_t kOpaqueWhiteB = 0xFFFF;
constexpr uint32_t kOpaqueBlack = 0x8000;

struct PVRTCImage
{
    int width, height;
    bool twoBitsPerPixel;
    int blocksX, blocksY;
    std::vector<uint8_t> blocks;

    PVRTCImage(int w, int h, bool twoBpp) : width(w), height(h), twoBitsPerPixel(twoBpp)
    {
        blocksX = std::max(w / (twoBpp ? 8 : 4), 2);
        blocksY = std::max(h / 4, 2);
        blocks.assign(size_t(blocksX) * blocksY * 8, 0);
    }
    TextureFormat Format() const { return twoBitsPerPixel ? kTexFormatPVRTC_RGBA2 : kTexFormatPVRTC_RGBA4; }
    void SetBlockAtIndex(int index, uint32_t modulation, uint32_t colourA, uint32_t colourB, bool mode)
    {
        const uint32_t colour = (colourB << 16) | (colourA & 0xFFFE) | (mode ? 1 : 0);
        for (int i = 0; i < 4; ++i)
        {
            blocks[size_t(index) * 8 + i] = uint8_t(modulation >> (8 * i));
            blocks[size_t(index) * 8 + 4 + i] = uint8_t(colour >> (8 * i));
        }
    }
    void SetAll(uint32_t modulation, uint32_t colourA, uint32_t colourB, bool mode)
    {
        for (int i = 0; i < blocksX * blocksY; ++i)
            SetBlockAtIndex(i, modulation, colourA, colourB, mode);
    }
    std::vector<uint8_t> Decode() const
    {
        std::vector<uint8_t> out(size_t(width) * height * 4, 0xCD);
        EXPECT_TRUE(DecompressPVRTC(Format(), width, height, blocks.data(), blocks.size(), width, out.data()));
        return out;
    }
};

std::vector<uint8_t> Pixel(const std::vector<uint8_t>& image, int width, int x, int y)
{
    const uint8_t* p = &image[(size_t(y) * width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}
} // namespace

TEST(PVRTCDecompression, OpaqueWhiteBlocksDecodeToWhiteInBothModes)
{
    for (bool twoBpp : {false, true})
    {
        PVRTCImage image(32, 16, twoBpp);
        image.SetAll(0x5A5AA5A5, kOpaqueWhiteA, kOpaqueWhiteB, false);
        const std::vector<uint8_t> out = image.Decode();
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_EQ(out[i], 255) << "2bpp " << twoBpp << " byte " << i;
    }
}

TEST(PVRTCDecompression, ModeOneValueTwoIsTheMidpointWithAlphaZero)
{
    PVRTCImage image(8, 8, false);
    image.SetAll(0xAAAAAAAA, kOpaqueBlack, kOpaqueWhiteB, true); // every value is 2
    const std::vector<uint8_t> out = image.Decode();
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(Pixel(out, 8, x, y), (std::vector<uint8_t>{127, 127, 127, 0}));
}

TEST(PVRTCDecompression, ColoursUnpackOpaqueAndTranslucent)
{
    struct Case
    {
        uint32_t colour;
        bool asColourB;
        std::vector<uint8_t> expected;
    };
    const Case cases[] = {
        // opaque 5:5:5; colour A's blue keeps bits 1-4 and replicates the top one
        {0x8000 | (31 << 10) | (0 << 5) | 30, false, {255, 0, 255, 255}},
        {0x8000 | (16 << 10) | (1 << 5) | 3, true, {132, 8, 24, 255}},
        // translucent 3:4:4:4; colour A's blue has 3 bits
        {(4 << 12) | (15 << 8) | (8 << 4) | 1, true, {255, 140, 16, 136}},
        {(7 << 12) | (0 << 8) | (1 << 4) | (7 << 1), false, {0, 16, 255, 238}},
    };
    for (const Case& c : cases)
    {
        PVRTCImage image(8, 8, false);
        // Modulation 0 takes colour A, 3 (weight 8) takes colour B.
        image.SetAll(c.asColourB ? 0xFFFFFFFF : 0, c.asColourB ? 0 : c.colour, c.asColourB ? c.colour : 0, false);
        EXPECT_EQ(Pixel(image.Decode(), 8, 3, 5), c.expected) << std::hex << c.colour;
    }
}

// Every block black but one white block; a pixel at a block's centre sees only that block, so the
// white centre names the block that the twiddled index was read from.
TEST(PVRTCDecompression, BlocksAreReadInTwiddledOrder)
{
    struct Case
    {
        int width, height;
        int blockX, blockY;
        int index;
    };
    // 4 x 2 grid: (2, 1) is 5 (by bit 0 to bit 0, bx bit 0 to bit 1, bx's remaining bit to bit 2);
    // 2 x 4 grid: (1, 2) is 6.
    const Case cases[] = {{16, 8, 2, 1, 5}, {8, 16, 1, 2, 6}, {16, 16, 3, 2, 14}};
    for (const Case& c : cases)
    {
        PVRTCImage image(c.width, c.height, false);
        image.SetAll(0, kOpaqueBlack, kOpaqueBlack, false);
        image.SetBlockAtIndex(c.index, 0, kOpaqueWhiteA, kOpaqueWhiteB, false);
        const std::vector<uint8_t> out = image.Decode();
        for (int by = 0; by < image.blocksY; ++by)
            for (int bx = 0; bx < image.blocksX; ++bx)
            {
                const bool white = bx == c.blockX && by == c.blockY;
                EXPECT_EQ(Pixel(out, c.width, bx * 4 + 2, by * 4 + 2)[0], white ? 255 : 0)
                    << c.width << "x" << c.height << " block " << bx << "," << by;
            }
    }
}

TEST(PVRTCDecompression, EdgePixelsBlendWithTheOppositeSide)
{
    // An 8 x 8 image still has a 2 x 2 grid; only block (0, 0) is white.
    PVRTCImage image(8, 8, false);
    image.SetAll(0, kOpaqueBlack, kOpaqueBlack, false);
    image.SetBlockAtIndex(0, 0, kOpaqueWhiteA, kOpaqueWhiteB, false);
    const std::vector<uint8_t> out = image.Decode();
    // (0, 0) sits between all four blocks with u = v = 2: a quarter of white, 4 x 31 >> 1 = 62 + 1.
    EXPECT_EQ(Pixel(out, 8, 0, 0), (std::vector<uint8_t>{63, 63, 63, 255}));
    // (7, 7) reaches block (0, 0) only across both edges, with weight 1/16: 31 >> 1 = 15.
    EXPECT_EQ(Pixel(out, 8, 7, 7), (std::vector<uint8_t>{15, 15, 15, 255}));
    EXPECT_EQ(Pixel(out, 8, 2, 2), (std::vector<uint8_t>{255, 255, 255, 255}));
}

TEST(PVRTCDecompression, TwoBitModeZeroUsesOneBitPerPixel)
{
    PVRTCImage image(16, 8, true);
    image.SetAll(0x00000002, kOpaqueBlack, kOpaqueWhiteB, false); // only pixel (1, 0) of each block set
    const std::vector<uint8_t> out = image.Decode();
    EXPECT_EQ(Pixel(out, 16, 1, 0)[0], 255);
    EXPECT_EQ(Pixel(out, 16, 9, 4)[0], 255);
    EXPECT_EQ(Pixel(out, 16, 0, 0)[0], 0);
    EXPECT_EQ(Pixel(out, 16, 2, 0)[0], 0);
}

// Stored values 3 on even block rows and 0 on odd ones: an unstored pixel reads 8 from its row and 0
// from the rows above and below, so the three interpolation modes give three different weights.
TEST(PVRTCDecompression, TwoBitInterpolationModeFollowsBitsZeroTwentyAndTwentyOne)
{
    struct Case
    {
        uint32_t modulation;
        uint8_t evenRow, oddRow; // decoded red of an unstored pixel in row 0 and in row 1
    };
    const Case cases[] = {
        {0x00FF00FE, 127, 127}, // bit 0 clear: both directions, (0 + 0 + 8 + 8 + 2) / 4 = 4
        {0x00FF00FF, 0, 255},   // bit 0 and bit 20 set: vertical only
        {0x00EF00FF, 255, 0},   // bit 0 set, bit 20 clear: horizontal only (bit 21 stands for bit 20)
    };
    for (const Case& c : cases)
    {
        PVRTCImage image(16, 8, true);
        image.SetAll(c.modulation, kOpaqueBlack, kOpaqueWhiteB, true);
        const std::vector<uint8_t> out = image.Decode();
        EXPECT_EQ(Pixel(out, 16, 1, 0)[0], c.evenRow) << std::hex << c.modulation;
        EXPECT_EQ(Pixel(out, 16, 0, 1)[0], c.oddRow) << std::hex << c.modulation;
        EXPECT_EQ(Pixel(out, 16, 0, 0)[0], 255) << "stored (0, 0) reads bit 1 twice";
        EXPECT_EQ(Pixel(out, 16, 4, 2)[0], 255) << "stored (4, 2) reads bit 21 twice";
    }
}

TEST(PVRTCDecompression, OutputRowsFollowTheOutputWidth)
{
    PVRTCImage image(8, 8, false);
    image.SetAll(0, kOpaqueWhiteA, kOpaqueWhiteB, false);
    std::vector<uint8_t> out(16 * 8 * 4, 7);
    ASSERT_TRUE(DecompressPVRTC(image.Format(), 8, 8, image.blocks.data(), image.blocks.size(), 16, out.data()));
    EXPECT_EQ(out[(16 * 3 + 7) * 4], 255);
    EXPECT_EQ(out[(16 * 3 + 8) * 4], 7) << "columns past the width stay untouched";
}

TEST(PVRTCDecompression, RefusesOtherFormatsBadSidesAndShortSources)
{
    PVRTCImage image(8, 8, false);
    std::vector<uint8_t> out(64 * 64 * 4, 7);
    const std::vector<uint8_t> untouched = out;
    EXPECT_FALSE(DecompressPVRTC(kTexFormatETC_RGB4, 8, 8, image.blocks.data(), image.blocks.size(), 8, out.data()));
    EXPECT_FALSE(DecompressPVRTC(kTexFormatPVRTC_RGB4, 12, 8, image.blocks.data(), 1024, 12, out.data()));
    EXPECT_FALSE(DecompressPVRTC(kTexFormatPVRTC_RGB4, 8, 0, image.blocks.data(), 1024, 8, out.data()));
    EXPECT_FALSE(DecompressPVRTC(kTexFormatPVRTC_RGB4, 8, 8, image.blocks.data(), 31, 8, out.data()));
    EXPECT_FALSE(DecompressPVRTC(kTexFormatPVRTC_RGB4, 8, 8, image.blocks.data(), 32, 4, out.data()));
    // A 4 x 4 level is still four blocks: 31 bytes are too few.
    EXPECT_FALSE(DecompressPVRTC(kTexFormatPVRTC_RGBA4, 4, 4, image.blocks.data(), 31, 4, out.data()));
    EXPECT_EQ(out, untouched);
    EXPECT_TRUE(DecompressPVRTC(kTexFormatPVRTC_RGBA4, 4, 4, image.blocks.data(), 32, 4, out.data()));
    EXPECT_TRUE(DecompressPVRTC(kTexFormatPVRTC_RGB2, 1, 1, image.blocks.data(), 32, 1, out.data()));
}

namespace
{
// The decoder as the format defines it, one pixel at a time: a 2 x 2 window of blocks held as one grid
// of modulation values, unpacked again for every pixel. The decoder caches and reorders that work;
// on random blocks of every size both must agree byte for byte.
struct ReferenceBlock
{
    int colours[2][4]; // A then B: R, G, B 5-bit, alpha 4-bit
    int values[4][8];  // modulation value per pixel (row, column); -1 where interpolated
    int mode;          // 4 bpp: the block's mode bit; 2 bpp: 0 none, 1 both, 2 horizontal, 3 vertical
};

ReferenceBlock UnpackReference(const uint8_t* p, bool twoBpp)
{
    ReferenceBlock block{};
    uint32_t modulation = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
    const uint32_t colour = uint32_t(p[4]) | (uint32_t(p[5]) << 8) | (uint32_t(p[6]) << 16) | (uint32_t(p[7]) << 24);
    for (int which = 0; which < 2; ++which)
    {
        const uint32_t c = which == 0 ? (colour & 0xFFFE) : colour >> 16;
        int* out = block.colours[which];
        if (c & 0x8000)
        {
            out[0] = (c >> 10) & 31;
            out[1] = (c >> 5) & 31;
            out[2] = which == 0 ? int((c & 0x1E) | ((c & 0x1E) >> 4)) : int(c & 31);
            out[3] = 15;
        }
        else
        {
            const int r = (c >> 8) & 15, g = (c >> 4) & 15;
            out[0] = (r << 1) | (r >> 3);
            out[1] = (g << 1) | (g >> 3);
            if (which == 0)
            {
                const int b = (c >> 1) & 7;
                out[2] = (b << 2) | (b >> 1);
            }
            else
            {
                const int b = c & 15;
                out[2] = (b << 1) | (b >> 3);
            }
            out[3] = int((c >> 12) & 7) << 1;
        }
    }
    const bool modeBit = colour & 1;
    if (!twoBpp)
    {
        block.mode = modeBit;
        for (int py = 0; py < 4; ++py)
            for (int px = 0; px < 4; ++px)
                block.values[py][px] = (modulation >> (2 * (py * 4 + px))) & 3;
        return block;
    }
    if (!modeBit)
    {
        block.mode = 0;
        for (int py = 0; py < 4; ++py)
            for (int px = 0; px < 8; ++px)
                block.values[py][px] = (modulation >> (py * 8 + px)) & 1 ? 3 : 0;
        return block;
    }
    if ((modulation & 1) == 0)
        block.mode = 1;
    else
    {
        block.mode = (modulation >> 20) & 1 ? 3 : 2;
        modulation = (modulation & ~(1u << 20)) | (((modulation >> 21) & 1) << 20);
    }
    modulation = (modulation & ~1u) | ((modulation >> 1) & 1);
    int k = 0;
    for (int py = 0; py < 4; ++py)
        for (int px = 0; px < 8; ++px)
            block.values[py][px] = ((px + py) & 1) ? -1 : int((modulation >> (2 * k++)) & 3);
    return block;
}

std::vector<uint8_t> ReferenceDecode(bool twoBpp, int width, int height, const std::vector<uint8_t>& data)
{
    const int bw = twoBpp ? 8 : 4;
    const int blocksX = std::max(width / bw, 2), blocksY = std::max(height / 4, 2);
    auto twiddle = [&](int bx, int by) {
        int m = 0;
        while ((2 << m) <= std::min(blocksX, blocksY))
            ++m;
        uint32_t index = 0;
        for (int i = 0; i < m; ++i)
            index |= (uint32_t((by >> i) & 1) << (2 * i)) | (uint32_t((bx >> i) & 1) << (2 * i + 1));
        const int high = blocksY >= blocksX ? by >> m : bx >> m;
        return index | (uint32_t(high) << (2 * m));
    };
    static const int kT[4] = {0, 3, 5, 8};
    std::vector<uint8_t> out(size_t(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const int bx0 = ((x - bw / 2) & (width - 1)) / bw, bx1 = (bx0 + 1) & (blocksX - 1);
            const int by0 = ((y - 2) & (height - 1)) / 4, by1 = (by0 + 1) & (blocksY - 1);
            const ReferenceBlock window[2][2] = {
                {UnpackReference(&data[twiddle(bx0, by0) * 8], twoBpp), UnpackReference(&data[twiddle(bx1, by0) * 8], twoBpp)},
                {UnpackReference(&data[twiddle(bx0, by1) * 8], twoBpp), UnpackReference(&data[twiddle(bx1, by1) * 8], twoBpp)}};
            const int u = (x + bw / 2) % bw, v = (y + 2) % 4;
            int channels[2][4];
            for (int which = 0; which < 2; ++which)
                for (int i = 0; i < 4; ++i)
                {
                    const int p = window[0][0].colours[which][i], q = window[0][1].colours[which][i];
                    const int m = window[1][0].colours[which][i], n = window[1][1].colours[which][i];
                    const int scale = twoBpp ? 8 : 4;
                    const int top = scale * p + u * (q - p), bottom = scale * m + u * (n - m);
                    int c = 4 * top + v * (bottom - top);
                    if (i < 3)
                    {
                        c >>= twoBpp ? 2 : 1;
                        c += c >> 5;
                    }
                    else
                    {
                        c >>= twoBpp ? 1 : 0;
                        c += c >> 4;
                    }
                    channels[which][i] = c;
                }
            // The pixel and its neighbours in the window's grid of 2 bw x 8 pixels.
            auto at = [&](int gx, int gy) -> const ReferenceBlock& { return window[gy / 4][gx / bw]; };
            auto value = [&](int gx, int gy) { return at(gx, gy).values[gy % 4][gx % bw]; };
            const int gx = bw / 2 + u, gy = 2 + v;
            const ReferenceBlock& own = at(gx, gy);
            int weight;
            bool punchThrough = false;
            if (!twoBpp)
            {
                const int stored = value(gx, gy);
                weight = own.mode ? (stored == 0 ? 0 : stored == 3 ? 8 : 4) : kT[stored];
                punchThrough = own.mode && stored == 2;
            }
            else if (own.mode == 0 || ((gx + gy) & 1) == 0)
                weight = kT[value(gx, gy)];
            else
            {
                const int up = kT[value(gx, gy - 1)], down = kT[value(gx, gy + 1)];
                const int left = kT[value(gx - 1, gy)], right = kT[value(gx + 1, gy)];
                weight = own.mode == 1 ? (up + down + left + right + 2) / 4
                                       : own.mode == 2 ? (left + right + 1) / 2 : (up + down + 1) / 2;
            }
            uint8_t* pixel = &out[(size_t(y) * width + x) * 4];
            for (int i = 0; i < 4; ++i)
                pixel[i] = uint8_t((channels[0][i] * 8 + (channels[1][i] - channels[0][i]) * weight) >> 3);
            if (punchThrough)
                pixel[3] = 0;
        }
    return out;
}
} // namespace

TEST(PVRTCDecompression, MatchesThePixelByPixelDefinitionOnRandomBlocks)
{
    std::mt19937 random(42);
    for (TextureFormat format : {kTexFormatPVRTC_RGB2, kTexFormatPVRTC_RGBA4})
        for (int width : {1, 4, 8, 16, 64})
            for (int height : {2, 8, 32})
            {
                std::vector<uint8_t> data(ComputeTextureImageSize(width, height, format));
                for (uint8_t& byte : data)
                    byte = uint8_t(random());
                std::vector<uint8_t> out(size_t(width) * height * 4);
                ASSERT_TRUE(DecompressPVRTC(format, width, height, data.data(), data.size(), width, out.data()));
                EXPECT_EQ(out, ReferenceDecode(format == kTexFormatPVRTC_RGB2, width, height, data))
                    << "format " << format << " " << width << "x" << height;
            }
}

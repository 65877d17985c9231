/*
 * Decodes 4 x 4 blocks by building a small palette from two endpoints and then looking up each
 * pixel's index in it. For a block with alpha, the colour decoder must run first, because it sets
 * every A byte to 255 and would overwrite the decoded alpha.
 */
#include "Runtime/Textures/ATCDecompression.h"

// Colour block, little-endian:
//
//   bytes 0-1  colour 0: bit 15 = method, R 14-10, G 9-5, B 4-0 (5:5:5)
//   bytes 2-3  colour 1: R 15-11, G 10-5, B 4-0 (5:6:5)
//   bytes 4-7  sixteen 2-bit indices, pixel (x, y) at bits 2 (4y + x)
//
// Method 0 interpolates: C0, 5/8 C0 + 3/8 C1, 3/8 C0 + 5/8 C1, C1. Method 1 extrapolates below C0:
// black, C0 - C1 / 4, C0, C1.

namespace
{
// Repeats the top bits in the low ones so that the full range is reached: 31 becomes 248 | 7 =
// 255, and 16 becomes 128 | 4 = 132.
int Widen5(int x)
{
    return (x << 3) | (x >> 2);
}
int Widen6(int x)
{
    return (x << 2) | (x >> 4);
}
} // namespace

void DecodeATCColourBlock(const uint8_t* block, uint8_t* out, size_t rowBytes)
{
    const int c0 = block[0] | (block[1] << 8);
    const int c1 = block[2] | (block[3] << 8);
    const uint32_t indices = uint32_t(block[4]) | (uint32_t(block[5]) << 8) | (uint32_t(block[6]) << 16) |
                             (uint32_t(block[7]) << 24);
    const int first[3] = {Widen5((c0 >> 10) & 31), Widen5((c0 >> 5) & 31), Widen5(c0 & 31)};
    const int second[3] = {Widen5((c1 >> 11) & 31), Widen6((c1 >> 5) & 63), Widen5(c1 & 31)};
    uint8_t palette[4][3];
    for (int i = 0; i < 3; ++i)
    {
        if (c0 & 0x8000)
        {
            // Can go negative: 33 - 255 / 4 = -30, which the cast would wrap to 226 without the
            // clamp.
            const int low = first[i] - second[i] / 4;
            palette[0][i] = 0;
            palette[1][i] = uint8_t(low < 0 ? 0 : low);
            palette[2][i] = uint8_t(first[i]);
        }
        else
        {
            palette[0][i] = uint8_t(first[i]);
            // The division truncates: endpoints 255 and 0 give 159 here and 95 in the next entry.
            palette[1][i] = uint8_t((5 * first[i] + 3 * second[i]) / 8);
            palette[2][i] = uint8_t((3 * first[i] + 5 * second[i]) / 8);
        }
        palette[3][i] = uint8_t(second[i]);
    }
    for (int y = 0; y < 4; ++y)
    {
        uint8_t* row = out + size_t(y) * rowBytes;
        for (int x = 0; x < 4; ++x)
        {
            const uint8_t* colour = palette[(indices >> (2 * (4 * y + x))) & 3];
            row[x * 4 + 0] = colour[0];
            row[x * 4 + 1] = colour[1];
            row[x * 4 + 2] = colour[2];
            row[x * 4 + 3] = 255;
        }
    }
}

void DecodeInterpolatedAlphaBlock(const uint8_t* block, uint8_t* out, size_t rowBytes)
{
    const int a0 = block[0], a1 = block[1];
    uint8_t values[8] = {uint8_t(a0), uint8_t(a1)};
    // The order of the endpoints selects the mode. With 210 and 0, the six steps between them are
    // 180, 150, 120, 90, 60 and 30. Equal endpoints take the other branch.
    if (a0 > a1)
    {
        for (int i = 1; i < 7; ++i)
            values[i + 1] = uint8_t(((7 - i) * a0 + i * a1) / 7);
    }
    else
    {
        // Four steps only, for example 20, 40, 60 and 80 between 0 and 100; the last two entries
        // are fixed at 0 and 255.
        for (int i = 1; i < 5; ++i)
            values[i + 1] = uint8_t(((5 - i) * a0 + i * a1) / 5);
        values[6] = 0;
        values[7] = 255;
    }
    // Sixteen 3-bit indices fill 48 bits and some straddle bytes (pixel 2 uses bits 6 to 8), so
    // they are gathered into one integer first.
    uint64_t indices = 0;
    for (int i = 0; i < 6; ++i)
        indices |= uint64_t(block[2 + i]) << (8 * i);
    for (int i = 0; i < 16; ++i)
        out[size_t(i >> 2) * rowBytes + size_t(i & 3) * 4 + 3] = values[(indices >> (3 * i)) & 7];
}

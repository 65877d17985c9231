#include "Runtime/Textures/ETC2Decompression.h"

#include <cstring>

// ETC2 and EAC blocks are big-endian 64-bit words. Pixel i = x x 4 + y (column-major) takes its
// index bits from bit 16 + i (high) and bit i (low) of the colour block, and from the three bits at
// 45 - 3i of an EAC block.
//
// The colour block's mode hangs on bit 33 and on overflows of the differential colours:
//
//   bit 33 = 0 (and no punch-through)     individual: two RGB 4:4:4 base colours
//   bit 33 = 1, R + dR outside 0..31      T mode: two RGB 4:4:4 colours and a distance
//   bit 33 = 1, G + dG outside 0..31      H mode: two RGB 4:4:4 colours and a distance
//   bit 33 = 1, B + dB outside 0..31      planar: origin, horizontal and vertical RGB 6:7:6
//   bit 33 = 1 otherwise                  differential: RGB 5:5:5 and a 3-bit signed delta
//
// With punch-through alpha bit 33 is the "opaque" flag instead and the individual mode is gone.

namespace
{
const int kModifierTables[8][4] = {{2, 8, -2, -8},     {5, 17, -5, -17},    {9, 29, -9, -29},
                                   {13, 42, -13, -42}, {18, 60, -18, -60},  {24, 80, -24, -80},
                                   {33, 106, -33, -106}, {47, 183, -47, -183}};
const int kDistances[8] = {3, 6, 11, 16, 23, 32, 41, 64};
const int kEACModifiers[16][8] = {
    {-3, -6, -9, -15, 2, 5, 8, 14}, {-3, -7, -10, -13, 2, 6, 9, 12}, {-2, -5, -8, -13, 1, 4, 7, 12},
    {-2, -4, -6, -13, 1, 3, 5, 12}, {-3, -6, -8, -12, 2, 5, 7, 11},  {-3, -7, -9, -11, 2, 6, 8, 10},
    {-4, -7, -8, -11, 3, 6, 7, 10}, {-3, -5, -8, -11, 2, 4, 7, 10},  {-2, -6, -8, -10, 1, 5, 7, 9},
    {-2, -5, -8, -10, 1, 4, 7, 9},  {-2, -4, -8, -10, 1, 3, 7, 9},   {-2, -5, -7, -10, 1, 4, 6, 9},
    {-3, -4, -7, -10, 2, 3, 6, 9},  {-1, -2, -3, -10, 0, 1, 2, 9},   {-4, -6, -8, -9, 3, 5, 7, 8},
    {-3, -5, -7, -9, 2, 4, 6, 8}};

uint64_t ReadBigEndian64(const uint8_t* p)
{
    uint64_t value = 0;
    for (int i = 0; i < 8; ++i)
        value = (value << 8) | p[i];
    return value;
}

int Bits(uint64_t word, int low, int count)
{
    return int((word >> low) & ((1u << count) - 1));
}

uint8_t Clamp255(int value)
{
    return uint8_t(value < 0 ? 0 : value > 255 ? 255 : value);
}

int Extend4(int x)
{
    return x * 17;
}
int Extend5(int x)
{
    return (x << 3) | (x >> 2);
}
int Extend6(int x)
{
    return (x << 2) | (x >> 4);
}
int Extend7(int x)
{
    return (x << 1) | (x >> 6);
}

int SignExtend3(int x)
{
    return x >= 4 ? x - 8 : x;
}

int PixelIndex(uint64_t word, int i)
{
    return int(((word >> (16 + i)) & 1) << 1 | ((word >> i) & 1));
}

void Store(uint8_t* out, size_t rowBytes, int x, int y, int r, int g, int b, int a)
{
    uint8_t* pixel = out + size_t(y) * rowBytes + size_t(x) * 4;
    pixel[0] = Clamp255(r);
    pixel[1] = Clamp255(g);
    pixel[2] = Clamp255(b);
    pixel[3] = uint8_t(a);
}

uint32_t PackColour(int r, int g, int b, int a)
{
    return uint32_t(Clamp255(r)) | (uint32_t(Clamp255(g)) << 8) | (uint32_t(Clamp255(b)) << 16) | (uint32_t(a) << 24);
}

// Writes each pixel's colour from a palette of four per half-block (one palette for the whole
// block when split is false): colours are clamped once per block instead of once per pixel.
void WritePalette(uint64_t word, const uint32_t palette[2][4], bool flip, bool split, uint8_t* out, size_t rowBytes)
{
    for (int y = 0; y < 4; ++y)
    {
        uint8_t* row = out + size_t(y) * rowBytes;
        for (int x = 0; x < 4; ++x)
        {
            const int sub = split ? (flip ? (y >= 2) : (x >= 2)) : 0;
            const uint32_t colour = palette[sub][PixelIndex(word, x * 4 + y)];
            std::memcpy(row + x * 4, &colour, 4);
        }
    }
}

// Individual and differential modes: two half-block base colours and a modifier table each.
void DecodeSubBlocks(uint64_t word, const int base[2][3], bool opaque, uint8_t* out, size_t rowBytes)
{
    const int tables[2] = {Bits(word, 37, 3), Bits(word, 34, 3)};
    uint32_t palette[2][4];
    for (int sub = 0; sub < 2; ++sub)
    {
        for (int index = 0; index < 4; ++index)
        {
            // Without the opaque flag index 2 is transparent black and index 0 keeps the base colour.
            const int modifier = !opaque && index == 0 ? 0 : kModifierTables[tables[sub]][index];
            palette[sub][index] = !opaque && index == 2 ? 0u
                                                        : PackColour(base[sub][0] + modifier, base[sub][1] + modifier,
                                                                     base[sub][2] + modifier, 255);
        }
    }
    WritePalette(word, palette, (word >> 32) & 1, true, out, rowBytes);
}

void DecodePaintColours(uint64_t word, const int paint[4][3], bool opaque, uint8_t* out, size_t rowBytes)
{
    uint32_t palette[2][4];
    for (int index = 0; index < 4; ++index)
        palette[0][index] =
            !opaque && index == 2 ? 0u : PackColour(paint[index][0], paint[index][1], paint[index][2], 255);
    WritePalette(word, palette, false, false, out, rowBytes);
}

void DecodeTMode(uint64_t word, bool opaque, uint8_t* out, size_t rowBytes)
{
    const int c1[3] = {Extend4((Bits(word, 59, 2) << 2) | Bits(word, 56, 2)), Extend4(Bits(word, 52, 4)),
                       Extend4(Bits(word, 48, 4))};
    const int c2[3] = {Extend4(Bits(word, 44, 4)), Extend4(Bits(word, 40, 4)), Extend4(Bits(word, 36, 4))};
    const int d = kDistances[(Bits(word, 34, 2) << 1) | Bits(word, 32, 1)];
    const int paint[4][3] = {{c1[0], c1[1], c1[2]},
                             {c2[0] + d, c2[1] + d, c2[2] + d},
                             {c2[0], c2[1], c2[2]},
                             {c2[0] - d, c2[1] - d, c2[2] - d}};
    DecodePaintColours(word, paint, opaque, out, rowBytes);
}

void DecodeHMode(uint64_t word, bool opaque, uint8_t* out, size_t rowBytes)
{
    const int r1 = Bits(word, 59, 4), g1 = (Bits(word, 56, 3) << 1) | Bits(word, 52, 1);
    const int b1 = (Bits(word, 51, 1) << 3) | Bits(word, 47, 3);
    const int r2 = Bits(word, 43, 4), g2 = Bits(word, 39, 4), b2 = Bits(word, 35, 4);
    // The order of the two colours carries the distance's lowest bit.
    const int order = ((r1 << 8) | (g1 << 4) | b1) >= ((r2 << 8) | (g2 << 4) | b2) ? 1 : 0;
    const int d = kDistances[(Bits(word, 34, 1) << 2) | (Bits(word, 32, 1) << 1) | order];
    const int c1[3] = {Extend4(r1), Extend4(g1), Extend4(b1)};
    const int c2[3] = {Extend4(r2), Extend4(g2), Extend4(b2)};
    const int paint[4][3] = {{c1[0] + d, c1[1] + d, c1[2] + d},
                             {c1[0] - d, c1[1] - d, c1[2] - d},
                             {c2[0] + d, c2[1] + d, c2[2] + d},
                             {c2[0] - d, c2[1] - d, c2[2] - d}};
    DecodePaintColours(word, paint, opaque, out, rowBytes);
}

void DecodePlanar(uint64_t word, uint8_t* out, size_t rowBytes)
{
    const int o[3] = {Extend6(Bits(word, 57, 6)), Extend7((Bits(word, 56, 1) << 6) | Bits(word, 49, 6)),
                      Extend6((Bits(word, 48, 1) << 5) | (Bits(word, 43, 2) << 3) | Bits(word, 39, 3))};
    const int h[3] = {Extend6((Bits(word, 34, 5) << 1) | Bits(word, 32, 1)), Extend7(Bits(word, 25, 7)),
                      Extend6(Bits(word, 19, 6))};
    const int v[3] = {Extend6(Bits(word, 13, 6)), Extend7(Bits(word, 6, 7)), Extend6(Bits(word, 0, 6))};
    for (int y = 0; y < 4; ++y)
    {
        for (int x = 0; x < 4; ++x)
        {
            int c[3];
            for (int i = 0; i < 3; ++i)
                c[i] = (x * (h[i] - o[i]) + y * (v[i] - o[i]) + 4 * o[i] + 2) >> 2;
            Store(out, rowBytes, x, y, c[0], c[1], c[2], 255);
        }
    }
}

// An 11-bit value to the nearest 8-bit one through its 16-bit widening, the way sampling the
// format reads it: unsigned v widens to (v << 5) | (v >> 6) of 65535, signed v to (v << 5) | (v >> 5)
// of 32767. Tables: a division per pixel would halve the decoder's speed.
struct ElevenBitTables
{
    uint8_t fromUnsigned[2048];
    uint8_t fromSigned[1024]; // non-negative values; the negative ones clamp to 0

    constexpr ElevenBitTables() : fromUnsigned(), fromSigned()
    {
        for (uint32_t v = 0; v < 2048; ++v)
            fromUnsigned[v] = uint8_t((((v << 5) | (v >> 6)) * 255 + 32767) / 65535);
        for (uint32_t v = 0; v < 1024; ++v)
            fromSigned[v] = uint8_t((((v << 5) | (v >> 5)) * 255 + 16383) / 32767);
    }
};
constexpr ElevenBitTables kElevenBit;

} // namespace

void DecodeETC2ColourBlock(const uint8_t* block, bool punchThrough, uint8_t* out, size_t rowBytes)
{
    const uint64_t word = ReadBigEndian64(block);
    const bool modeBit = (word >> 33) & 1;
    const bool opaque = punchThrough ? modeBit : true;
    if (!punchThrough && !modeBit)
    {
        const int base[2][3] = {{Extend4(Bits(word, 60, 4)), Extend4(Bits(word, 52, 4)), Extend4(Bits(word, 44, 4))},
                                {Extend4(Bits(word, 56, 4)), Extend4(Bits(word, 48, 4)), Extend4(Bits(word, 40, 4))}};
        DecodeSubBlocks(word, base, true, out, rowBytes);
        return;
    }
    const int r = Bits(word, 59, 5), g = Bits(word, 51, 5), b = Bits(word, 43, 5);
    const int r2 = r + SignExtend3(Bits(word, 56, 3));
    const int g2 = g + SignExtend3(Bits(word, 48, 3));
    const int b2 = b + SignExtend3(Bits(word, 40, 3));
    if (r2 < 0 || r2 > 31)
        DecodeTMode(word, opaque, out, rowBytes);
    else if (g2 < 0 || g2 > 31)
        DecodeHMode(word, opaque, out, rowBytes);
    else if (b2 < 0 || b2 > 31)
        DecodePlanar(word, out, rowBytes);
    else
    {
        const int base[2][3] = {{Extend5(r), Extend5(g), Extend5(b)}, {Extend5(r2), Extend5(g2), Extend5(b2)}};
        DecodeSubBlocks(word, base, opaque, out, rowBytes);
    }
}

void DecodeEACAlphaBlock(const uint8_t* block, uint8_t* out, size_t rowBytes)
{
    const uint64_t word = ReadBigEndian64(block);
    const int base = Bits(word, 56, 8), multiplier = Bits(word, 52, 4);
    const int* modifiers = kEACModifiers[Bits(word, 48, 4)];
    for (int i = 0; i < 16; ++i)
    {
        const int x = i >> 2, y = i & 3;
        out[size_t(y) * rowBytes + size_t(x) * 4 + 3] = Clamp255(base + modifiers[Bits(word, 45 - 3 * i, 3)] * multiplier);
    }
}

void DecodeEACChannelBlock(const uint8_t* block, bool isSigned, int channel, uint8_t* out, size_t rowBytes)
{
    const uint64_t word = ReadBigEndian64(block);
    int base = Bits(word, 56, 8);
    const int multiplier = Bits(word, 52, 4);
    const int* modifiers = kEACModifiers[Bits(word, 48, 4)];
    if (isSigned)
        base = base >= 128 ? (base == 128 ? -127 : base - 256) : base;
    for (int i = 0; i < 16; ++i)
    {
        const int x = i >> 2, y = i & 3;
        const int modifier = modifiers[Bits(word, 45 - 3 * i, 3)];
        // A multiplier of 0 steps by single units instead of eighths.
        const int step = multiplier == 0 ? modifier : modifier * multiplier * 8;
        uint8_t value;
        if (isSigned)
        {
            int v = base * 8 + step;
            v = v < -1023 ? -1023 : v > 1023 ? 1023 : v;
            value = v <= 0 ? 0 : kElevenBit.fromSigned[v];
        }
        else
        {
            int v = base * 8 + 4 + step;
            v = v < 0 ? 0 : v > 2047 ? 2047 : v;
            value = kElevenBit.fromUnsigned[v];
        }
        out[size_t(y) * rowBytes + size_t(x) * 4 + channel] = value;
    }
}

/*
 * Holds the compile-time table that describes each blitter pixel format and the lookups into it.
 * Every row is built by Describe from a kind flag, a pixel size and four channel masks, from which
 * it derives the width and top bit of each channel. Integer formats use real bit masks, while
 * float and half formats use a single bit whose number is the component's position.
 */
#include "Runtime/Textures/BlitterFormat.h"

#include <array>
#include <cstddef>

namespace
{
// An empty mask gives 255, which still fits the byte it is stored in and cannot be confused with
// bit 0, the answer for a mask of 1.
constexpr int HighBit(uint32_t mask)
{
    int bit = 255;
    for (int i = 0; i < 32; ++i)
        if (mask & (1u << i))
            bit = i;
    return bit;
}

// Counts set bits, so an absent channel has width 0.
constexpr int Width(uint32_t mask)
{
    int width = 0;
    for (int i = 0; i < 32; ++i)
        width += (mask >> i) & 1;
    return width;
}

// The flags and the bit count share one word, so a flag must not overlap the counts used here,
// which go up to 128. Widths and top bits are stored in pairs in R, G, B, A order: the green mask
// 0x07E0 of RGB565 gives 6 and 10, and its missing alpha gives 0 and 255.
constexpr BlitterPixelFormat Describe(uint32_t flags, int bits, uint32_t r, uint32_t g, uint32_t b, uint32_t a)
{
    BlitterPixelFormat format{flags | uint32_t(bits), {r, g, b, a}, {}};
    for (int c = 0; c < 4; ++c)
    {
        format.widthAndHighBit[2 * c] = uint8_t(Width(format.masks[c]));
        format.widthAndHighBit[2 * c + 1] = uint8_t(HighBit(format.masks[c]));
    }
    return format;
}

// Float and half channels: the mask's single bit is the component position.
constexpr uint32_t Component(int position)
{
    return 1u << position;
}

constexpr uint32_t kInt = kBlitFlagInteger;
constexpr uint32_t kSingle = kBlitFlagInteger | kBlitFlagSingleChannel;

// Indexed by the numeric format value, so the rows must keep the order of the BlitterFormat
// enumeration. A row left out would not stop compilation: later rows would shift and the last
// would be zero-filled. Masks apply to the pixel read as a little-endian number, so 0xFF is its
// first byte, which is red in RGB24 and blue in BGR24.
constexpr std::array<BlitterPixelFormat, kBlitFormatCount> kFormats = {
    Describe(0, 0, 0, 0, 0, 0),                                                // BlitNone
    Describe(kSingle, 8, 0, 0, 0, 0xFF),                                       // BlitA8
    Describe(kSingle, 8, 0, 0, 0xFF, 0),                                       // BlitL8
    Describe(kInt, 8, 0xE0, 0x1C, 0x03, 0),                                    // BlitRGB332
    Describe(kInt, 16, 0xF800, 0x07E0, 0x001F, 0),                             // BlitRGB565
    Describe(kInt, 24, 0xFF0000, 0xFF00, 0xFF, 0),                             // BlitBGR24
    Describe(kInt, 24, 0xFF, 0xFF00, 0xFF0000, 0),                             // BlitRGB24
    Describe(kInt, 16, 0x7C00, 0x03E0, 0x001F, 0x8000),                        // BlitARGB1555
    Describe(kInt, 16, 0x0F00, 0x00F0, 0x000F, 0xF000),                        // BlitARGB4444
    Describe(kInt, 16, 0xF000, 0x0F00, 0x00F0, 0x000F),                        // BlitRGBA4444
    Describe(kInt, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000),                    // BlitBGRA32
    Describe(kInt, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000),                    // BlitRGBA32
    Describe(kInt, 32, 0xFF00, 0xFF0000, 0xFF000000, 0xFF),                    // BlitARGB32
    Describe(kInt, 32, 0xFF000000, 0xFF0000, 0xFF00, 0xFF),                    // BlitABGR32
    Describe(kInt, 16, 0xFF, 0xFF00, 0, 0),                                    // BlitRG16
    Describe(kInt, 16, 0xFF00, 0xFF, 0, 0),                                    // BlitGR16
    Describe(kBlitFlagFloat, 32, Component(0), 0, 0, 0),                       // BlitR32F
    Describe(kBlitFlagFloat, 64, Component(0), Component(1), 0, 0),            // BlitRG32F
    Describe(kBlitFlagFloat, 96, Component(0), Component(1), Component(2), 0), // BlitRGB32F
    Describe(kBlitFlagFloat, 128, Component(0), Component(1), Component(2), Component(3)), // BlitRGBA32F
    Describe(kBlitFlagFloat, 128, Component(1), Component(2), Component(3), Component(0)), // BlitARGB32F
    Describe(kBlitFlagHalf, 16, Component(0), 0, 0, 0),                                    // BlitR16F
    Describe(kBlitFlagHalf, 32, Component(0), Component(1), 0, 0),                         // BlitRG16F
    Describe(kBlitFlagHalf, 64, Component(0), Component(1), Component(2), Component(3)),   // BlitRGBA16F
};
} // namespace

// An index outside the table, negative ones included, yields the empty first entry, so the
// reference is always valid; it points into static data and needs no release.
const BlitterPixelFormat& GetBlitterPixelFormat(int index)
{
    return index >= 0 && index < kBlitFormatCount ? kFormats[size_t(index)] : kFormats[0];
}

// Uses the checked lookup, so an out-of-range value is treated like BlitNone.
int GetBlitterBytesPerPixel(BlitterFormat format)
{
    return GetBlitterPixelFormat(format).BytesPerPixel();
}

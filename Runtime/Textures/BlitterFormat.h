#pragma once
// The software blitter's own pixel formats and their descriptors. Texture formats map onto them
// (TextureFormatToBlitFormat); the blitter picks its row routines by them.
//
// Descriptor layout, seven 32-bit words:
//
//   word 0      flags (kind) in bits 16-31 | bits per pixel in bits 0-15
//   words 1-4   channel masks R, G, B, A
//   words 5-6   per channel R, G, B, A: one byte mask width in bits, one byte index of the highest
//               set bit (width 0 and index 255 for an absent channel)
//
// Integer masks select bits of the pixel read as one little-endian word of the pixel's size. Float
// and half masks have exactly one bit set: its index is the channel's component position.
//
// Built at compile time; any thread.
#include <cstdint>

enum BlitterFormat : int32_t
{
    kBlitNone = 0,
    kBlitA8 = 1,
    kBlitL8 = 2,
    kBlitRGB332 = 3,
    kBlitRGB565 = 4,
    kBlitBGR24 = 5,
    kBlitRGB24 = 6,
    kBlitARGB1555 = 7,
    kBlitARGB4444 = 8,
    kBlitRGBA4444 = 9,
    kBlitBGRA32 = 10,
    kBlitRGBA32 = 11,
    kBlitARGB32 = 12,
    kBlitABGR32 = 13,
    kBlitRG16 = 14,
    kBlitGR16 = 15,
    kBlitR32F = 16,
    kBlitRG32F = 17,
    kBlitRGB32F = 18,
    kBlitRGBA32F = 19,
    kBlitARGB32F = 20,
    kBlitR16F = 21,
    kBlitRG16F = 22,
    kBlitRGBA16F = 23,
    kBlitFormatCount = 24
};

enum BlitterFormatFlags : uint32_t
{
    kBlitFlagInteger = 1u << 16,
    kBlitFlagSingleChannel = 1u << 17,
    kBlitFlagFloat = 1u << 18,
    kBlitFlagHalf = 1u << 19,
};

enum BlitterChannel
{
    kBlitChannelR = 0,
    kBlitChannelG = 1,
    kBlitChannelB = 2,
    kBlitChannelA = 3
};

struct BlitterPixelFormat
{
    uint32_t flagsAndBits;
    uint32_t masks[4];
    // widthAndHighBit[2c] is channel c's mask width, widthAndHighBit[2c + 1] its highest set bit.
    uint8_t widthAndHighBit[8];

    int BitsPerPixel() const { return int(flagsAndBits & 0xFFFF); }
    int BytesPerPixel() const { return BitsPerPixel() / 8; }
    bool HasChannel(int channel) const { return masks[channel] != 0; }
    int ChannelWidth(int channel) const { return widthAndHighBit[2 * channel]; }
    int ChannelHighBit(int channel) const { return widthAndHighBit[2 * channel + 1]; }
};
static_assert(sizeof(BlitterPixelFormat) == 28, "seven 32-bit words");

// Descriptor of formats 0..23; kBlitNone's for any other index.
const BlitterPixelFormat& GetBlitterPixelFormat(int index);
int GetBlitterBytesPerPixel(BlitterFormat format);
// The float group: formats 16-23 (32-bit floats and halves).
inline bool IsBlitterFloatGroup(BlitterFormat format)
{
    return format >= kBlitR32F && format <= kBlitRGBA16F;
}
inline bool IsBlitterHalfFormat(BlitterFormat format)
{
    return format >= kBlitR16F && format <= kBlitRGBA16F;
}

/*
 * Answers questions about a texture format id from a bytes-per-pixel table and a few id ranges,
 * then builds byte sizes on those answers. ComputeTextureImageSize picks one of four size rules
 * (whole 4 x 4 blocks, bits per pixel, ASTC blocks, bytes per pixel), ComputeMipChainSize sums it
 * over halved levels, and CalculateMipMapCount supplies the level count for a full chain. The same
 * ids appear in several range tests and switches, so a new format has to be added to each one that
 * concerns it. There is no shared mutable state.
 */
#include "Runtime/Textures/TextureFormat.h"

#include <algorithm>

namespace
{
// Indexed 0..59; compressed formats and unused ids have 0.
constexpr int kBytesPerPixel[60] = {
    0, 1, 2, 3, 4, 4, 16, 2, 3, 2,  // 0-9
    0, 0, 0, 2, 4, 2, 4, 8, 4, 8,   // 10-19
    16, 2, 0, 12, 0, 0, 0, 0, 0, 0, // 20-29
};

bool InRange(TextureFormat format, int first, int last)
{
    return format >= first && format <= last;
}

// Shared by the block size and minimum dimension queries, so those two agree on which ids are 4 x
// 4.
bool IsFourByFourBlockFormat(TextureFormat format)
{
    return InRange(format, 10, 12) || InRange(format, 34, 36) || InRange(format, 41, 47);
}

// PVRTC, ETC and EAC levels count bits per pixel over a size raised to the format's minimum
// footprint; the width is raised only through the row term.
size_t BitsPerPixelLevelSize(size_t w, size_t h, size_t minHeight, size_t minWidth, size_t bitsPerPixel)
{
    // A 4 x 4 level at 2 bits with minimums 16 wide and 8 high gives 32 row bits x 8 rows = 256
    // bits, 32 bytes. The + 7 rounds a partial byte up.
    size_t rowBits = w < minWidth ? minWidth * bitsPerPixel : w * bitsPerPixel;
    return (std::max(h, minHeight) * rowBits + 7) / 8;
}
} // namespace

int GetBytesPerPixel(TextureFormat format)
{
    // The range test guards the table index: the id is signed and may be negative or as large as
    // 1000. Entries 30 to 59 are not written out in the table and are therefore zero.
    return InRange(format, 0, 59) ? kBytesPerPixel[format] : 0;
}

int GetImageViewBytesPerPixel(TextureFormat format)
{
    if (!IsImageViewFormat(format))
        return 0;
    // Id 1000 lies past the table's end, so its 4 bytes have to be given here.
    return format == kTexFormat1000 ? 4 : GetBytesPerPixel(format);
}

size_t ComputeRowBytes(int width, TextureFormat format)
{
    // Both factors are widened before multiplying, so the product cannot wrap at 32 bits.
    return width > 0 ? size_t(width) * size_t(GetBytesPerPixel(format)) : 0;
}

bool IsValidTextureFormat(TextureFormat format)
{
    return InRange(format, 1, 22) || InRange(format, 30, 36) || InRange(format, 41, 61);
}

int GetTextureFormatBlockSize(TextureFormat format)
{
    return IsFourByFourBlockFormat(format) ? 4 : 1;
}

int GetMinTextureDimension(TextureFormat format)
{
    // The 2-bit PVRTC formats answer 16 for both sides, although the level size raises only their
    // width to 16 and their height to 8.
    if (format == kTexFormatPVRTC_RGB2 || format == kTexFormatPVRTC_RGBA2)
        return 16;
    if (format == kTexFormatPVRTC_RGB4 || format == kTexFormatPVRTC_RGBA4)
        return 8;
    return IsFourByFourBlockFormat(format) ? 4 : 1;
}

bool TextureFormatHasAlpha(TextureFormat format)
{
    switch (format)
    {
    case 1: case 2: case 4: case 5: case 6: case 9: case 11: case 12: case 13: case 14: case 17: case 20:
    case 31: case 33: case 36: case 46: case 47:
        return true;
    default:
        return InRange(format, 54, 59);
    }
}

bool IsFloatTextureFormat(TextureFormat format)
{
    return format == 6 || format == 18 || format == 19 || format == 20 || format == 23;
}

bool IsImageViewFormat(TextureFormat format)
{
    // Differs from IsValidTextureFormat on purpose-built ids: 23 and 1000 pass here but not there,
    // while 9 and 22 pass there but not here.
    return InRange(format, 1, 8) || InRange(format, 13, 21) || format == 23 || format == kTexFormat1000;
}

BlitterFormat TextureFormatToBlitFormat(TextureFormat format)
{
    // The cases are exactly the ids IsImageViewFormat accepts; keep the two in step when adding a
    // format.
    switch (format)
    {
    case kTexFormatAlpha8: return kBlitA8;
    case kTexFormatARGB4444: return kBlitARGB4444;
    case kTexFormatRGB24: return kBlitRGB24;
    case kTexFormatRGBA32: return kBlitRGBA32;
    case kTexFormatARGB32: return kBlitARGB32;
    case kTexFormatARGBFloat: return kBlitARGB32F;
    case kTexFormatRGB565: return kBlitRGB565;
    case kTexFormatBGR24: return kBlitBGR24;
    case kTexFormatRGBA4444: return kBlitRGBA4444;
    case kTexFormatBGRA32: return kBlitBGRA32;
    case kTexFormatRHalf: return kBlitR16F;
    case kTexFormatRGHalf: return kBlitRG16F;
    case kTexFormatRGBAHalf: return kBlitRGBA16F;
    case kTexFormatRFloat: return kBlitR32F;
    case kTexFormatRGFloat: return kBlitRG32F;
    case kTexFormatRGBAFloat: return kBlitRGBA32F;
    case kTexFormat21: return kBlitGR16;
    case kTexFormatRGBFloat: return kBlitRGB32F;
    case kTexFormat1000: return kBlitABGR32;
    default: return kBlitNone;
    }
}

int GetCompressedBlockBytes(TextureFormat format)
{
    switch (format)
    {
    case 10: case 34: case 35: case 41: case 42: case 45: case 46:
        return 8;
    case 11: case 12: case 36: case 43: case 44: case 47:
        return 16;
    default:
        return 0;
    }
}

size_t ComputeTextureImageSize(int width, int height, TextureFormat format)
{
    // Must come before the casts: -1 as a size_t would be an enormous side.
    if (width < 0 || height < 0)
        return 0;
    const size_t w = size_t(width), h = size_t(height);
    const size_t blocks = ((w + 3) / 4) * ((h + 3) / 4);
    switch (format)
    {
    case kTexFormatDXT1:
    case kTexFormatATC_RGB4:
        return blocks * 8;
    case kTexFormatDXT3:
    case kTexFormatDXT5:
    case kTexFormatATC_RGBA8:
        return blocks * 16;
    case kTexFormatPVRTC_RGB2:
    case kTexFormatPVRTC_RGBA2:
        return BitsPerPixelLevelSize(w, h, 8, 16, 2);
    case kTexFormatPVRTC_RGB4:
    case kTexFormatPVRTC_RGBA4:
        return BitsPerPixelLevelSize(w, h, 8, 8, 4);
    case kTexFormatETC_RGB4: case kTexFormat41: case kTexFormat42: case kTexFormatETC2_RGB: case kTexFormatETC2_RGBA1:
        return BitsPerPixelLevelSize(w, h, 4, 4, 4);
    case kTexFormat43: case kTexFormat44: case kTexFormatETC2_RGBA8:
        return BitsPerPixelLevelSize(w, h, 4, 4, 8);
    case kTexFormat21:
        return w * h * 2;
    default:
        break;
    }
    if (InRange(format, 48, 59))
    {
        static constexpr size_t kEdges[6] = {4, 5, 6, 8, 10, 12};
        // The RGB ids 48-53 and the RGBA ids 54-59 run through the same six edges, hence the
        // modulo. Format 57 gives 9 % 6 = 3, an edge of 8, so 100 x 50 takes 13 x 7 blocks, 1456
        // bytes.
        const size_t n = kEdges[(format - 48) % 6];
        return ((w + n - 1) / n) * ((h + n - 1) / n) * 16;
    }
    return h * w * size_t(GetBytesPerPixel(format));
}

size_t ComputeMipChainSize(int width, int height, TextureFormat format, int mipCount)
{
    if (width <= 0 || height <= 0 || mipCount <= 0)
        return 0;
    size_t total = 0;
    for (int i = 0; i < mipCount; ++i)
    {
        // Shifting an int by 31 or more is undefined; such levels are 1 pixel anyway.
        const int levelWidth = i < 31 ? std::max(width >> i, 1) : 1;
        const int levelHeight = i < 31 ? std::max(height >> i, 1) : 1;
        // Small levels still cost a whole block: an 8 x 8 DXT1 chain of 4 levels is 32 + 8 + 8 + 8
        // = 56 bytes.
        total += ComputeTextureImageSize(levelWidth, levelHeight, format);
    }
    return total;
}

size_t ComputeFullMipChainSize(int width, int height, TextureFormat format)
{
    // The depth of 1 makes the count at least 1 even for a 0 x 0 size; the zero result then comes
    // from ComputeMipChainSize's own check.
    return ComputeMipChainSize(width, height, format, CalculateMipMapCount(width, height, 1));
}

int CalculateMipMapCount(int width, int height, int depth)
{
    const int largest = std::max(width, std::max(height, depth));
    if (largest <= 0)
        return 0;
    // The position of the highest set bit: 256 and 300 both have 23 leading zeros and give 9
    // levels. __builtin_clz is undefined for 0, which the test above keeps out.
    return 32 - __builtin_clz(unsigned(largest));
}

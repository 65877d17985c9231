/*
 * Builds a mip chain inside one buffer, writing every smaller level directly behind the level it
 * is computed from. Width and height are reduced slice by slice with a bilinear blit, or with a
 * dedicated loop for 16-bit alpha. For volumes, two neighbouring slices are reduced separately and
 * then averaged into one. The caller's buffer must hold level 0 on entry and have room for the
 * whole chain, with rows, slices and levels packed without padding.
 */
#include "Runtime/Textures/SoftwareMipMaps.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Core/Utilities/StringUtilities.h"
#include "Runtime/Textures/BlitterPixels.h"

namespace
{
struct Level
{
    uint64_t width, height, depth;
};

Level NextLevel(const Level& level)
{
    // Halving rounds down but stops at 1, so 5x1x1 becomes 2x1x1 and a side that has reached 1
    // stays there while the others shrink.
    return {std::max<uint64_t>(level.width / 2, 1), std::max<uint64_t>(level.height / 2, 1),
            std::max<uint64_t>(level.depth / 2, 1)};
}

bool CanReduce(TextureFormat format)
{
    // Accepted ahead of the blitter checks because ReduceAlpha16 handles it without a blit.
    if (format == kTexFormatAlpha16)
        return true;
    if (!IsImageViewFormat(format) || GetBytesPerPixel(format) == 0)
        return false;
    const BlitterFormat blitFormat = TextureFormatToBlitFormat(format);
    return IsConvertibleBlitterFormat(blitFormat) || blitFormat == kBlitRGBA32F || blitFormat == kBlitARGB32F;
}

BlitterImage Slice(uint8_t* pixels, const Level& level, BlitterFormat format, size_t pixelBytes)
{
    BlitterImage image;
    image.width = level.width;
    image.height = level.height;
    // The pitch is exactly one row of pixels, which matches the packed layout of the chain. The
    // view borrows the memory and does not own it.
    image.pitch = int64_t(level.width * pixelBytes);
    image.format = format;
    image.pixels = pixels;
    return image;
}

// The bilinear 2:1 reduction of the byte path, on 16-bit single-channel values.
void ReduceAlpha16(uint16_t* destination, const Level& to, const uint16_t* source, const Level& from)
{
    const BlitStepping columns = ComputeBlitStepping(from.width, to.width, kBlitBilinear);
    const BlitStepping lines = ComputeBlitStepping(from.height, to.height, kBlitBilinear);
    uint64_t y = lines.start;
    for (uint64_t j = 0; j < to.height; ++j, y += lines.step)
    {
        const uint64_t row = y >> 16;
        const uint16_t* row0 = source + row * from.width;
        // The last row and column act as their own neighbours, so a source side of 1 is not read
        // past its end.
        const uint16_t* row1 = source + (row + 1 < from.height ? row + 1 : row) * from.width;
        const uint32_t fy = uint32_t(y & 0xFFFF) >> 8;
        uint64_t x = columns.start;
        for (uint64_t i = 0; i < to.width; ++i, x += columns.step)
        {
            const uint64_t column = x >> 16;
            const uint64_t next = column + 1 < from.width ? column + 1 : column;
            const uint32_t fx = uint32_t(x & 0xFFFF) >> 8;
            // The weights fx and 256 - fx sum to 256, which the shift divides out: 100 and 200
            // with fx = 128 give (12800 + 25600) >> 8 = 150. The largest sum, 65535 * 256, fits in
            // 32 bits.
            const uint32_t h0 = (row0[column] * (256 - fx) + row0[next] * fx) >> 8;
            const uint32_t h1 = (row1[column] * (256 - fx) + row1[next] * fx) >> 8;
            destination[j * to.width + i] = uint16_t((h0 * (256 - fy) + h1 * fy) >> 8);
        }
    }
}

void ReduceSlice(uint8_t* destination, const Level& to, const uint8_t* source, const Level& from, TextureFormat format,
                 size_t pixelBytes)
{
    if (format == kTexFormatAlpha16)
    {
        ReduceAlpha16(reinterpret_cast<uint16_t*>(destination), to, reinterpret_cast<const uint16_t*>(source), from);
        return;
    }
    const BlitterFormat blitFormat = TextureFormatToBlitFormat(format);
    // Slices of equal size are copied rather than filtered, as when a 1x1x4 volume shrinks in
    // depth alone. The const_cast is there because the image view holds a mutable pointer; this
    // side is passed as the blit's source.
    SoftwareBlit(Slice(destination, to, blitFormat, pixelBytes), Slice(const_cast<uint8_t*>(source), from, blitFormat, pixelBytes),
                 kBlitBilinear);
}
// result = the truncated mean of result and other, channel by channel. Bytes are channels of the byte
// formats; 16-bit values, packed 16-bit fields and floats are averaged as what they are, since a
// byte-wise mean of them mixes bits across channels (or exponent and mantissa).
void AverageSlices(uint8_t* result, const uint8_t* other, size_t bytes, TextureFormat format)
{
    const BlitterFormat blitFormat = TextureFormatToBlitFormat(format);
    if (format == kTexFormatAlpha16 || blitFormat == kBlitRGB565 || blitFormat == kBlitARGB4444 || blitFormat == kBlitRGBA4444)
    {
        const BlitterPixelFormat& descriptor = GetBlitterPixelFormat(blitFormat);
        const uint32_t fieldCount = format == kTexFormatAlpha16 ? 1 : 4;
        for (size_t k = 0; k + 2 <= bytes; k += 2)
        {
            const uint32_t a = Load16(result + k), b = Load16(other + k);
            uint32_t mean = 0;
            for (uint32_t c = 0; c < fieldCount; ++c)
            {
                const uint32_t mask = format == kTexFormatAlpha16 ? 0xFFFF : descriptor.masks[c];
                // Fields are summed apart so that a carry cannot reach a neighbour, and the last
                // mask drops the half bit shifted below the field. With mask 0x0F00, 0x0300 and
                // 0x0400 sum to 0x0700, shift to 0x0380 and leave 0x0300. A zero mask contributes
                // nothing.
                mean |= (((a & mask) + (b & mask)) >> 1) & mask;
            }
            Store16(result + k, mean);
        }
        return;
    }
    if (IsBlitterFloatGroup(blitFormat))
    {
        for (size_t k = 0; k + 4 <= bytes; k += 4)
        {
            float a, b;
            std::memcpy(&a, result + k, 4);
            std::memcpy(&b, other + k, 4);
            const float mean = (a + b) * 0.5f;
            std::memcpy(result + k, &mean, 4);
        }
        return;
    }
    // The sum is formed in 32 bits because two bytes can reach 510; 255 and 254 average to 254.
    for (size_t k = 0; k < bytes; ++k)
        result[k] = uint8_t((uint32_t(result[k]) + other[k]) >> 1);
}
} // namespace

bool GenerateMipMapsSoftware(uint8_t* pixels, int width, int height, int depth, TextureFormat format)
{
    if (!CanReduce(format))
    {
        ErrorString(FormatString("Mip maps of texture format %d cannot be generated on the CPU", format).c_str());
        return false;
    }
    const int mipCount = CalculateMipMapCount(width, height, depth);
    // Must come before the casts to uint64_t below, where a negative size would turn into a huge
    // one. Having nothing to reduce counts as success.
    if (pixels == nullptr || width <= 0 || height <= 0 || depth <= 0)
        return true;
    const size_t pixelBytes = size_t(GetBytesPerPixel(format));
    Level level = {uint64_t(width), uint64_t(height), uint64_t(depth)};
    uint8_t* current = pixels;
    uint8_t* scratch = nullptr;
    for (int i = 1; i < mipCount; ++i)
    {
        const Level next = NextLevel(level);
        const size_t sliceBytes = level.width * level.height * pixelBytes;
        const size_t nextSliceBytes = next.width * next.height * pixelBytes;
        // The next level starts after all slices of this one: at 4 bytes per pixel a 4x4x2 level
        // has 64-byte slices, so its successor begins 128 bytes on.
        uint8_t* following = current + sliceBytes * level.depth;
        if (level.depth < 2)
            ReduceSlice(following, next, current, level, format, pixelBytes);
        else
        {
            // Allocated once, at the first depth reduction. Later levels reuse it, since their
            // slices are never larger than this one.
            if (scratch == nullptr && (scratch = static_cast<uint8_t*>(ZENTU_MALLOC(kMemTexture, nextSliceBytes))) == nullptr)
                return false;
            // Destination slice s comes from source slices 2s and 2s + 1. With an odd depth such
            // as 5, the pairs are 0-1 and 2-3, and slice 4 does not contribute.
            for (uint64_t s = 0; s < next.depth; ++s)
            {
                uint8_t* result = following + s * nextSliceBytes;
                ReduceSlice(result, next, current + 2 * s * sliceBytes, level, format, pixelBytes);
                ReduceSlice(scratch, next, current + (2 * s + 1) * sliceBytes, level, format, pixelBytes);
                AverageSlices(result, scratch, nextSliceBytes, format);
            }
        }
        current = following;
        level = next;
    }
    ZENTU_FREE(kMemTexture, scratch);
    return true;
}

/*
 * Turns raw texture bytes into float or 8-bit colours, one pixel, one bilinear sample or one
 * rectangle at a time. Two per-pixel converters carry the format knowledge and lean on each other:
 * the float one sends byte formats through the 8-bit one, and the 8-bit one sends float and half
 * formats back. Compressed data first becomes 8-bit RGBA in a temporary block-aligned region, from
 * which pixels are picked by image coordinates. The rectangle readers check bounds and format
 * before they touch a pixel, so their inner loops need no error path.
 */
#include "Runtime/Textures/ImagePixels.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Textures/HalfFloat.h"
#include "Runtime/Textures/PVRTCDecompression.h"
#include "Runtime/Textures/TextureDecompression.h"

const char* const kUnsupportedPixelFormatMessage =
    "Unsupported texture format - needs to be ARGB32, RGBA32, BGRA32, RGB24, Alpha8, RGBAFloat, RGBAHalf or one "
    "of supported compressed formats.";

namespace
{
// Assembles the word from bytes, low byte first, so p needs no alignment and the result does not
// depend on the machine's byte order.
uint16_t ReadWord(const uint8_t* p)
{
    return uint16_t(p[0] | (p[1] << 8));
}

float ReadFloat(const uint8_t* p, int index)
{
    // Copied rather than cast because pixel data need not be aligned for a float; index counts
    // floats, not bytes.
    float value;
    std::memcpy(&value, p + index * 4, 4);
    return value;
}

float ReadHalf(const uint8_t* p, int index)
{
    return HalfToFloat(ReadWord(p + index * 2));
}

// NaN reads as 0: the byte must be defined whatever the float holds.
uint8_t FloatToByte(float c)
{
    if (!(c > 0.0f))
        return 0;
    // Capped before the conversion, since a float beyond the range of uint8_t has no defined
    // result. Below the cap the 0.5 rounds to nearest: 0.5 gives 127.5 + 0.5 = 128, and 1.0 gives
    // 255.5, cut to 255.
    if (c > 1.0f)
        return 255;
    return uint8_t(c * 255.0f + 0.5f);
}

// Must list just the float and half formats that ReadPixelFloat handles itself. ReadPixelRGBA32
// ignores that function's result for these, so a format added here without a case there would
// report success with no colour read.
bool IsFloatOrHalfFormat(TextureFormat format)
{
    switch (format)
    {
        case kTexFormatARGBFloat:
        case kTexFormatRHalf:
        case kTexFormatRGHalf:
        case kTexFormatRGBAHalf:
        case kTexFormatRFloat:
        case kTexFormatRGFloat:
        case kTexFormatRGBAFloat:
        case kTexFormatRGBFloat: return true;
        default: return false;
    }
}

// The formats the rectangle readers take without decoding.
bool IsRectangleReadableFormat(TextureFormat format)
{
    // Narrower than the per-pixel converters: ARGB4444, for one, has a case in both of them but is
    // refused for rectangles. Each format listed here must have a path through both converters,
    // because the rectangle loops ignore their return values.
    switch (format)
    {
        case kTexFormatAlpha8:
        case kTexFormatRGB24:
        case kTexFormatRGBA32:
        case kTexFormatARGB32:
        case kTexFormatRGB565:
        case kTexFormatBGRA32:
        case kTexFormatRGBAHalf:
        case kTexFormatRGBAFloat: return true;
        default: return false;
    }
}

const uint8_t* PixelAddress(const uint8_t* data, int width, TextureFormat format, int x, int y)
{
    // Widened to size_t before multiplying, so the byte offset into a large image does not
    // overflow int. x and y must already lie inside the image.
    return data + size_t(y) * ComputeRowBytes(width, format) + size_t(x) * GetBytesPerPixel(format);
}

ColorRGBA ByteColour(const uint8_t* p)
{
    // Reads four bytes in the order R, G, B, A whatever the texture format was; callers pass
    // pixels already brought to that order.
    const float scale = 1.0f / 255.0f;
    return ColorRGBA(p[0] * scale, p[1] * scale, p[2] * scale, p[3] * scale);
}

// Both bounds messages go into one buffer, so only the last failing check is reported.
bool CheckRectangle(int width, int height, int x, int y, int blockWidth, int blockHeight)
{
    if (blockWidth <= 0 || blockHeight <= 0)
    {
        ErrorString("Width and height must be positive");
        return false;
    }
    char message[255];
    message[0] = 0;
    if (x < 0)
        std::snprintf(message, sizeof(message), "Texture rectangle is out of bounds (%d < 0)", x);
    if (y < 0)
        std::snprintf(message, sizeof(message), "Texture rectangle is out of bounds (%d < 0)", y);
    // The sum is taken in 64 bits so that a huge blockWidth cannot wrap to a negative number and
    // pass. With x = 6, blockWidth = 4 and width = 8 the test is 10 > 8 and the rectangle is
    // refused.
    if (int64_t(x) + blockWidth > width)
        std::snprintf(message, sizeof(message), "Texture rectangle is out of bounds (%d + %d > %d)", x, blockWidth,
                      width);
    if (int64_t(y) + blockHeight > height)
        std::snprintf(message, sizeof(message), "Texture rectangle is out of bounds (%d + %d > %d)", y, blockHeight,
                      height);
    // An empty message doubles as the success flag: each failing check above leaves text in the
    // buffer.
    if (message[0] == 0)
        return true;
    ErrorString(message);
    return false;
}

// Decodes the block-aligned rectangle (x0, y0, regionWidth, regionHeight) into rows outputRowBytes apart.
void DecodeAlignedRegion(const uint8_t* data, int width, int height, TextureFormat format, const DecodedBlockSize& block,
                         int x0, int y0, int regionWidth, int regionHeight, uint8_t* output, size_t outputRowBytes)
{
    const size_t levelSize = ComputeTextureImageSize(width, height, format);
    // Rounded up, because a partly covered block at the right edge is still stored whole. A 10
    // pixel wide image with 4 pixel blocks has (10 + 3) / 4 = 3 blocks per row, so the block at x0
    // = 8, y0 = 4 has index 1 * 3 + 2 = 5.
    const size_t blocksX = size_t(width + block.width - 1) / block.width;
    // The divisions here and in the loop drop remainders, so the region's origin and size must be
    // multiples of the block size. The output needs room for whole blocks, even where they reach
    // past the image edge.
    const int count = regionWidth / block.width;
    for (int band = 0; band < regionHeight / block.height; ++band)
    {
        // Block arithmetic, not bits per pixel over the region: the bits-per-pixel size of a band whose
        // width is below one block counts a whole block even for a zero offset.
        const size_t offset = ((size_t(y0) / block.height + band) * blocksX + size_t(x0) / block.width) * block.bytes;
        const uint8_t* blocks = offset < levelSize ? data + offset : nullptr;
        // Each band is told how many bytes remain in the level, not how many it should need, so
        // the decoder can tell where the data ends.
        const size_t available = offset < levelSize ? levelSize - offset : 0;
        DecompressBlockRow(format, blocks, available, count, output + size_t(band) * block.height * outputRowBytes,
                           outputRowBytes);
    }
}

// Walks the rectangle with two different strides: the source steps by the full image row, the
// output by blockWidth, so out is tightly packed. Convert gets the address of one source pixel and
// the colour to fill. Bounds and format must have been checked by the caller.
template <typename Out, typename Convert>
bool ReadRectangle(const uint8_t* data, int width, TextureFormat format, int x, int y, int blockWidth, int blockHeight,
                   Out* out, Convert convert)
{
    const int bytesPerPixel = GetBytesPerPixel(format);
    const size_t rowBytes = ComputeRowBytes(width, format);
    for (int row = 0; row < blockHeight; ++row)
    {
        const uint8_t* pixel = data + size_t(y + row) * rowBytes + size_t(x) * bytesPerPixel;
        Out* target = out + size_t(row) * blockWidth;
        for (int column = 0; column < blockWidth; ++column, pixel += bytesPerPixel)
            convert(pixel, target[column]);
    }
    return true;
}
} // namespace

// Byte formats are read as 8-bit and scaled by 1/255, while packed 16-bit formats are scaled from
// their own bit widths to avoid a detour through 8 bits. Channels a format lacks read as 1, so
// RHalf gives (r, 1, 1, 1).
bool ReadPixelFloat(const uint8_t* p, TextureFormat format, ColorRGBA& out)
{
    switch (format)
    {
        case kTexFormatAlpha8:
        case kTexFormatRGB24:
        case kTexFormatRGBA32:
        case kTexFormatARGB32:
        case kTexFormatBGR24:
        case kTexFormatBGRA32:
        {
            PackedColorRGBA c;
            ReadPixelRGBA32(p, format, c);
            // Relies on r, g, b and a being consecutive bytes in PackedColorRGBA.
            out = ByteColour(&c.r);
            return true;
        }
        case kTexFormatARGB4444:
        case kTexFormatRGBA4444:
        {
            const uint16_t w = ReadWord(p);
            const float scale = 1.0f / 15.0f;
            // Bit positions of each channel in the word, the first row for ARGB4444 and the second
            // for RGBA4444. For ARGB4444 the word 0xF48C gives R = 4/15, G = 8/15, B = 12/15 and A
            // = 1.
            const int shifts[2][4] = {{8, 4, 0, 12}, {12, 8, 4, 0}}; // R, G, B, A
            const int* s = shifts[format == kTexFormatRGBA4444];
            out = ColorRGBA(((w >> s[0]) & 15) * scale, ((w >> s[1]) & 15) * scale, ((w >> s[2]) & 15) * scale,
                            ((w >> s[3]) & 15) * scale);
            return true;
        }
        case kTexFormatRGB565:
        {
            const uint16_t w = ReadWord(p);
            out = ColorRGBA((w >> 11) * (1.0f / 31.0f), ((w >> 5) & 63) * (1.0f / 63.0f), (w & 31) * (1.0f / 31.0f), 1.0f);
            return true;
        }
        case kTexFormatARGBFloat: out = ColorRGBA(ReadFloat(p, 1), ReadFloat(p, 2), ReadFloat(p, 3), ReadFloat(p, 0)); return true;
        case kTexFormatRHalf: out = ColorRGBA(ReadHalf(p, 0), 1.0f, 1.0f, 1.0f); return true;
        case kTexFormatRGHalf: out = ColorRGBA(ReadHalf(p, 0), ReadHalf(p, 1), 1.0f, 1.0f); return true;
        case kTexFormatRGBAHalf: out = ColorRGBA(ReadHalf(p, 0), ReadHalf(p, 1), ReadHalf(p, 2), ReadHalf(p, 3)); return true;
        case kTexFormatRFloat: out = ColorRGBA(ReadFloat(p, 0), 1.0f, 1.0f, 1.0f); return true;
        case kTexFormatRGFloat: out = ColorRGBA(ReadFloat(p, 0), ReadFloat(p, 1), 1.0f, 1.0f); return true;
        case kTexFormatRGBFloat: out = ColorRGBA(ReadFloat(p, 0), ReadFloat(p, 1), ReadFloat(p, 2), 1.0f); return true;
        case kTexFormatRGBAFloat: out = ColorRGBA(ReadFloat(p, 0), ReadFloat(p, 1), ReadFloat(p, 2), ReadFloat(p, 3)); return true;
        default: ErrorString(kUnsupportedPixelFormatMessage); return false;
    }
}

// Integer formats are expanded here directly; float and half formats are read by ReadPixelFloat
// and then rounded. The mutual calls cannot loop, because the formats each function hands over are
// ones the other handles itself.
bool ReadPixelRGBA32(const uint8_t* p, TextureFormat format, PackedColorRGBA& out)
{
    switch (format)
    {
        case kTexFormatAlpha8: out = PackedColorRGBA(255, 255, 255, p[0]); return true;
        case kTexFormatARGB4444:
        {
            const uint16_t w = ReadWord(p);
            // Multiplying by 17 repeats the four bits in both halves of the byte, so 8 becomes 136
            // (0x88) and 15 becomes exactly 255.
            out = PackedColorRGBA(uint8_t(((w >> 8) & 15) * 17), uint8_t(((w >> 4) & 15) * 17), uint8_t((w & 15) * 17),
                                  uint8_t((w >> 12) * 17));
            return true;
        }
        case kTexFormatRGBA4444:
        {
            const uint16_t w = ReadWord(p);
            out = PackedColorRGBA(uint8_t((w >> 12) * 17), uint8_t(((w >> 8) & 15) * 17), uint8_t(((w >> 4) & 15) * 17),
                                  uint8_t((w & 15) * 17));
            return true;
        }
        case kTexFormatRGB24: out = PackedColorRGBA(p[0], p[1], p[2], 255); return true;
        case kTexFormatBGR24: out = PackedColorRGBA(p[2], p[1], p[0], 255); return true;
        case kTexFormatRGBA32: out = PackedColorRGBA(p[0], p[1], p[2], p[3]); return true;
        case kTexFormatARGB32: out = PackedColorRGBA(p[1], p[2], p[3], p[0]); return true;
        case kTexFormatBGRA32: out = PackedColorRGBA(p[2], p[1], p[0], p[3]); return true;
        case kTexFormatRGB565:
        {
            const uint16_t w = ReadWord(p);
            const int r = w >> 11, g = (w >> 5) & 63, b = w & 31;
            // The top bits are repeated in the low ones so that full intensity reaches 255: red 31
            // gives 248 | 7 = 255, where a plain shift would stop at 248. Red 16 gives 128 | 4 =
            // 132.
            out = PackedColorRGBA(uint8_t((r << 3) | (r >> 2)), uint8_t((g << 2) | (g >> 4)), uint8_t((b << 3) | (b >> 2)),
                                  255);
            return true;
        }
        default:
            if (IsFloatOrHalfFormat(format))
            {
                ColorRGBA c;
                ReadPixelFloat(p, format, c);
                out = PackedColorRGBA(FloatToByte(c.r), FloatToByte(c.g), FloatToByte(c.b), FloatToByte(c.a));
                return true;
            }
            ErrorString(kUnsupportedPixelFormatMessage);
            return false;
    }
}

int WrapPixelCoordinate(int coordinate, int size, bool clamp)
{
    if (size <= 0)
        return 0;
    if (clamp)
        return coordinate < 0 ? 0 : coordinate > size - 1 ? size - 1 : coordinate;
    // The remainder takes the sign of the coordinate in C++, so negative results are moved up by
    // one size: -9 with size 4 leaves -1, which becomes 3.
    const int wrapped = coordinate % size;
    return wrapped < 0 ? wrapped + size : wrapped;
}

DecodedImageRegion::~DecodedImageRegion()
{
    ZENTU_FREE(kMemTempAlloc, pixels);
}

bool DecompressImageRegion(const uint8_t* data, int width, int height, TextureFormat format, int x, int y,
                           int regionWidth, int regionHeight, DecodedImageRegion& region)
{
    if (data == nullptr || width <= 0 || height <= 0 || !IsCompressedTextureFormat(format))
    {
        ErrorString(kUnsupportedPixelFormatMessage);
        return false;
    }
    // Drops what an earlier call left in the region, so one object can be filled repeatedly. The
    // pointer is cleared at once, so the destructor cannot free the old buffer again if decoding
    // stops early.
    ZENTU_FREE(kMemTempAlloc, region.pixels);
    region.pixels = nullptr;
    if (IsPVRTCFormat(format))
    {
        // Every PVRTC pixel blends four blocks: the whole image is the region.
        region.pixels = static_cast<uint8_t*>(ZENTU_MALLOC(kMemTempAlloc, size_t(width) * height * 4));
        // With the origin at 0 PixelAt takes image coordinates here just as it does for a partial
        // region.
        region.originX = region.originY = 0;
        region.width = width;
        region.height = height;
        return DecompressPVRTC(format, width, height, data, ComputeTextureImageSize(width, height, format), width,
                               region.pixels);
    }
    DecodedBlockSize block;
    GetDecodedBlockSize(format, block);
    // Rounds down to the block that holds the first pixel. This needs x and y not negative, as the
    // remainder of a negative number would move the origin the wrong way.
    const int x0 = x - x % block.width, y0 = y - y % block.height;
    region.originX = x0;
    region.originY = y0;
    // Measured from the aligned origin and rounded up to whole blocks. For x = 5, regionWidth = 6
    // and 4 pixel blocks, x0 is 4 and the width is (5 + 6 - 4 + 3) / 4 * 4 = 8, covering columns 4
    // to 11.
    region.width = (x + regionWidth - x0 + block.width - 1) / block.width * block.width;
    region.height = (y + regionHeight - y0 + block.height - 1) / block.height * block.height;
    region.pixels = static_cast<uint8_t*>(ZENTU_MALLOC(kMemTempAlloc, size_t(region.width) * region.height * 4));
    DecodeAlignedRegion(data, width, height, format, block, x0, y0, region.width, region.height, region.pixels,
                        size_t(region.width) * 4);
    return true;
}

ColorRGBA GetImagePixel(const uint8_t* data, int width, int height, TextureFormat format, bool clamp, int x, int y)
{
    ColorRGBA result(0.0f, 0.0f, 0.0f, 0.0f);
    if (data == nullptr || width <= 0 || height <= 0)
        return result;
    // Wrapping comes before any address or region is computed, since both DecompressImageRegion
    // and PixelAddress need coordinates inside the image.
    x = WrapPixelCoordinate(x, width, clamp);
    y = WrapPixelCoordinate(y, height, clamp);
    if (IsCompressedTextureFormat(format))
    {
        DecodedImageRegion region;
        if (DecompressImageRegion(data, width, height, format, x, y, 1, 1, region))
            result = ByteColour(region.PixelAt(x, y));
        return result;
    }
    // A pixel size of 0 marks a format with no per-pixel layout; it is refused before an address
    // is formed from it.
    if (GetBytesPerPixel(format) == 0)
    {
        ErrorString(kUnsupportedPixelFormatMessage);
        return result;
    }
    ReadPixelFloat(PixelAddress(data, width, format, x, y), format, result);
    return result;
}

ColorRGBA GetImagePixelBilinear(const uint8_t* data, int width, int height, TextureFormat format, bool clamp, float u,
                                float v)
{
    // With width 8 and u = 0.3125, sx is 2.5: columns 2 and 3 are mixed half and half. At u = 1,
    // sx is 8, which GetImagePixel turns into column 0 when repeating or column 7 when clamping.
    const float sx = width * u, sy = height * v;
    const float fx0 = std::floor(sx), fy0 = std::floor(sy);
    const float fx = sx - fx0, fy = sy - fy0;
    // Far outside any image the coordinate is clamped first, so that the conversion to int is defined.
    const int x0 = fx0 > -1e9f && fx0 < 1e9f ? int(fx0) : 0;
    const int y0 = fy0 > -1e9f && fy0 < 1e9f ? int(fy0) : 0;
    ColorRGBA s[4];
    // Fetching the 2 x 2 square in one call decodes the data once instead of four times. It
    // applies only when the square lies wholly inside, because GetImagePixels rejects
    // out-of-bounds rectangles instead of wrapping them.
    if (IsCompressedTextureFormat(format) && x0 >= 0 && x0 + 1 < width && y0 >= 0 && y0 + 1 < height)
    {
        if (!GetImagePixels(data, width, height, format, x0, y0, 2, 2, s))
            return ColorRGBA(0.0f, 0.0f, 0.0f, 0.0f);
    }
    else
    {
        // Bit 0 of i picks the column and bit 1 the row, the same order in which GetImagePixels
        // fills s, so the blend below serves both branches.
        for (int i = 0; i < 4; ++i)
            s[i] = GetImagePixel(data, width, height, format, clamp, x0 + (i & 1), y0 + (i >> 1));
    }
    auto blend = [&](float c00, float c10, float c01, float c11) {
        return (c00 * (1.0f - fx) + c10 * fx) * (1.0f - fy) + (c01 * (1.0f - fx) + c11 * fx) * fy;
    };
    return ColorRGBA(blend(s[0].r, s[1].r, s[2].r, s[3].r), blend(s[0].g, s[1].g, s[2].g, s[3].g),
                     blend(s[0].b, s[1].b, s[2].b, s[3].b), blend(s[0].a, s[1].a, s[2].a, s[3].a));
}

namespace
{
// The rectangle of a compressed image as 8-bit colours, through Convert (bytes to the output type).
template <typename Out, typename Convert>
bool ReadCompressedRectangle(const uint8_t* data, int width, int height, TextureFormat format, int x, int y,
                             int blockWidth, int blockHeight, Out* out, Convert convert)
{
    DecodedImageRegion region;
    if (!DecompressImageRegion(data, width, height, format, x, y, blockWidth, blockHeight, region))
        return false;
    for (int row = 0; row < blockHeight; ++row)
    {
        // The address is taken anew for each row because the decoded region is usually wider than
        // the request and its rows are region.width pixels apart.
        const uint8_t* from = region.PixelAt(x, y + row);
        Out* target = out + size_t(row) * blockWidth;
        for (int column = 0; column < blockWidth; ++column)
            convert(from + column * 4, target[column]);
    }
    return true;
}
} // namespace

bool GetImagePixels(const uint8_t* data, int width, int height, TextureFormat format, int x, int y, int blockWidth,
                    int blockHeight, ColorRGBA* out)
{
    if (!CheckRectangle(width, height, x, y, blockWidth, blockHeight))
        return false;
    // Tested before IsRectangleReadableFormat, which lists uncompressed formats only and would
    // turn compressed ones away.
    if (IsCompressedTextureFormat(format))
        return ReadCompressedRectangle(data, width, height, format, x, y, blockWidth, blockHeight, out,
                                       [](const uint8_t* p, ColorRGBA& c) { c = ByteColour(p); });
    if (!IsRectangleReadableFormat(format) || data == nullptr)
    {
        ErrorString(kUnsupportedPixelFormatMessage);
        return false;
    }
    // The stored pixel already has the layout of ColorRGBA, four floats in the order R, G, B, A,
    // so its 16 bytes are copied without the format switch.
    if (format == kTexFormatRGBAFloat)
        return ReadRectangle(data, width, format, x, y, blockWidth, blockHeight, out,
                             [](const uint8_t* p, ColorRGBA& c) { std::memcpy(&c, p, 16); });
    return ReadRectangle(data, width, format, x, y, blockWidth, blockHeight, out,
                         [format](const uint8_t* p, ColorRGBA& c) { ReadPixelFloat(p, format, c); });
}

bool GetImagePixels32(const uint8_t* data, int width, int height, TextureFormat format, int x, int y, int blockWidth,
                      int blockHeight, PackedColorRGBA* out)
{
    if (!CheckRectangle(width, height, x, y, blockWidth, blockHeight))
        return false;
    if (IsCompressedTextureFormat(format))
    {
        DecodedBlockSize block;
        // A block-aligned rectangle decodes straight into the caller's colours.
        if (GetDecodedBlockSize(format, block) && x % block.width == 0 && y % block.height == 0 &&
            blockWidth % block.width == 0 && blockHeight % block.height == 0 && data != nullptr)
        {
            // Skips the temporary region and its copy. Whole blocks on both axes are required
            // because the decoder writes full blocks: a 6 pixel wide request with 4 pixel blocks
            // would not fit the caller's rows and takes the path below.
            DecodeAlignedRegion(data, width, height, format, block, x, y, blockWidth, blockHeight,
                                reinterpret_cast<uint8_t*>(out), size_t(blockWidth) * 4);
            return true;
        }
        return ReadCompressedRectangle(data, width, height, format, x, y, blockWidth, blockHeight, out,
                                       [](const uint8_t* p, PackedColorRGBA& c) { std::memcpy(&c, p, 4); });
    }
    if (!IsRectangleReadableFormat(format) || data == nullptr)
    {
        ErrorString(kUnsupportedPixelFormatMessage);
        return false;
    }
    return ReadRectangle(data, width, format, x, y, blockWidth, blockHeight, out,
                         [format](const uint8_t* p, PackedColorRGBA& c) { ReadPixelRGBA32(p, format, c); });
}

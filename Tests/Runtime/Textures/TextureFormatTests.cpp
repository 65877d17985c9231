/*
 * Checks the texture format queries and the size arithmetic against literal expected values. One
 * constant table drives the test that asks each query about each identifier, and the later tests
 * take identifiers outside the table, the bytes of single levels, products past 32 bits, mip
 * counts and whole mip chains. The tests call free functions only and share nothing but that
 * constant table, so they can run in any order.
 */
#include <gtest/gtest.h>

#include "Runtime/Textures/TextureFormat.h"

namespace
{
// Rows are filled by position, so the member order here is the column order of the table. Most
// neighbours are plain integers or bools, and two swapped columns would still compile.
struct FormatRow
{
    TextureFormat id;
    // Zero where a format has no whole byte count per pixel, as in the block formats, and also for
    // identifiers that are not valid formats.
    int bytesPerPixel;
    int blockSize;
    // Non-zero only in rows whose blockSize is 4. Rows 30 to 33 and 48 to 61 expect 0 here and 1
    // for the block size although they are valid, so their image sizes cannot be worked out from
    // these two columns.
    int blockBytes;
    // Equals the block size in the 4 x 4 rows, but rows 30 to 33 need 16 or 8 while their
    // blockSize is 1.
    int minDimension;
    bool alpha;
    bool valid;
    // Independent of valid: row 9 is valid with 2 bytes per pixel yet is no view, while rows 23
    // and 1000 are views without being valid. In each row this is Y exactly when blit is not
    // kBlitNone.
    bool view;
    BlitterFormat blit;
    // Y only for the 32-bit float formats; the 16F rows 15 to 17 expect N.
    bool isFloat;
};

constexpr bool Y = true, N = false;

// Every identifier of the table, written out column by column.
const FormatRow kFormats[] = {
    {0, 0, 1, 0, 1, N, N, N, kBlitNone, N},
    {1, 1, 1, 0, 1, Y, Y, Y, kBlitA8, N},
    {2, 2, 1, 0, 1, Y, Y, Y, kBlitARGB4444, N},
    {3, 3, 1, 0, 1, N, Y, Y, kBlitRGB24, N},
    {4, 4, 1, 0, 1, Y, Y, Y, kBlitRGBA32, N},
    {5, 4, 1, 0, 1, Y, Y, Y, kBlitARGB32, N},
    {6, 16, 1, 0, 1, Y, Y, Y, kBlitARGB32F, Y},
    {7, 2, 1, 0, 1, N, Y, Y, kBlitRGB565, N},
    {8, 3, 1, 0, 1, N, Y, Y, kBlitBGR24, N},
    {9, 2, 1, 0, 1, Y, Y, N, kBlitNone, N},
    {10, 0, 4, 8, 4, N, Y, N, kBlitNone, N},
    {11, 0, 4, 16, 4, Y, Y, N, kBlitNone, N},
    {12, 0, 4, 16, 4, Y, Y, N, kBlitNone, N},
    {13, 2, 1, 0, 1, Y, Y, Y, kBlitRGBA4444, N},
    {14, 4, 1, 0, 1, Y, Y, Y, kBlitBGRA32, N},
    {15, 2, 1, 0, 1, N, Y, Y, kBlitR16F, N},
    {16, 4, 1, 0, 1, N, Y, Y, kBlitRG16F, N},
    {17, 8, 1, 0, 1, Y, Y, Y, kBlitRGBA16F, N},
    {18, 4, 1, 0, 1, N, Y, Y, kBlitR32F, Y},
    {19, 8, 1, 0, 1, N, Y, Y, kBlitRG32F, Y},
    {20, 16, 1, 0, 1, Y, Y, Y, kBlitRGBA32F, Y},
    {21, 2, 1, 0, 1, N, Y, Y, kBlitGR16, N},
    {22, 0, 1, 0, 1, N, Y, N, kBlitNone, N},
    {23, 12, 1, 0, 1, N, N, Y, kBlitRGB32F, Y},
    {24, 0, 1, 0, 1, N, N, N, kBlitNone, N},
    {25, 0, 1, 0, 1, N, N, N, kBlitNone, N},
    {26, 0, 1, 0, 1, N, N, N, kBlitNone, N},
    {27, 0, 1, 0, 1, N, N, N, kBlitNone, N},
    {28, 0, 1, 0, 1, N, N, N, kBlitNone, N},
    {29, 0, 1, 0, 1, N, N, N, kBlitNone, N},
    {30, 0, 1, 0, 16, N, Y, N, kBlitNone, N},
    {31, 0, 1, 0, 16, Y, Y, N, kBlitNone, N},
    {32, 0, 1, 0, 8, N, Y, N, kBlitNone, N},
    {33, 0, 1, 0, 8, Y, Y, N, kBlitNone, N},
    {34, 0, 4, 8, 4, N, Y, N, kBlitNone, N},
    {35, 0, 4, 8, 4, N, Y, N, kBlitNone, N},
    {36, 0, 4, 16, 4, Y, Y, N, kBlitNone, N},
    {37, 0, 1, 0, 1, N, N, N, kBlitNone, N},
    {38, 0, 1, 0, 1, N, N, N, kBlitNone, N},
    {39, 0, 1, 0, 1, N, N, N, kBlitNone, N},
    {40, 0, 1, 0, 1, N, N, N, kBlitNone, N},
    {41, 0, 4, 8, 4, N, Y, N, kBlitNone, N},
    {42, 0, 4, 8, 4, N, Y, N, kBlitNone, N},
    {43, 0, 4, 16, 4, N, Y, N, kBlitNone, N},
    {44, 0, 4, 16, 4, N, Y, N, kBlitNone, N},
    {45, 0, 4, 8, 4, N, Y, N, kBlitNone, N},
    {46, 0, 4, 8, 4, Y, Y, N, kBlitNone, N},
    {47, 0, 4, 16, 4, Y, Y, N, kBlitNone, N},
    {48, 0, 1, 0, 1, N, Y, N, kBlitNone, N},
    {49, 0, 1, 0, 1, N, Y, N, kBlitNone, N},
    {50, 0, 1, 0, 1, N, Y, N, kBlitNone, N},
    {51, 0, 1, 0, 1, N, Y, N, kBlitNone, N},
    {52, 0, 1, 0, 1, N, Y, N, kBlitNone, N},
    {53, 0, 1, 0, 1, N, Y, N, kBlitNone, N},
    {54, 0, 1, 0, 1, Y, Y, N, kBlitNone, N},
    {55, 0, 1, 0, 1, Y, Y, N, kBlitNone, N},
    {56, 0, 1, 0, 1, Y, Y, N, kBlitNone, N},
    {57, 0, 1, 0, 1, Y, Y, N, kBlitNone, N},
    {58, 0, 1, 0, 1, Y, Y, N, kBlitNone, N},
    {59, 0, 1, 0, 1, Y, Y, N, kBlitNone, N},
    {60, 0, 1, 0, 1, N, Y, N, kBlitNone, N},
    {61, 0, 1, 0, 1, N, Y, N, kBlitNone, N},
    {1000, 0, 1, 0, 1, N, N, Y, kBlitABGR32, N},
};

TEST(TextureFormat, EveryColumnOfTheTable)
{
    for (const FormatRow& row : kFormats)
    {
        // The loop runs many checks on the same source lines, so a failure needs the identifier to
        // tell which row it came from.
        SCOPED_TRACE(testing::Message() << "format " << row.id);
        EXPECT_EQ(GetBytesPerPixel(row.id), row.bytesPerPixel);
        EXPECT_EQ(GetTextureFormatBlockSize(row.id), row.blockSize);
        EXPECT_EQ(GetCompressedBlockBytes(row.id), row.blockBytes);
        EXPECT_EQ(GetMinTextureDimension(row.id), row.minDimension);
        EXPECT_EQ(TextureFormatHasAlpha(row.id), row.alpha);
        EXPECT_EQ(IsValidTextureFormat(row.id), row.valid);
        EXPECT_EQ(IsImageViewFormat(row.id), row.view);
        EXPECT_EQ(TextureFormatToBlitFormat(row.id), row.blit);
        EXPECT_EQ(IsFloatTextureFormat(row.id), row.isFloat);
        // An odd width shows that rows are not padded: format 3 gives 7 * 3 = 21 bytes, not 24.
        // Formats with 0 bytes per pixel expect 0.
        EXPECT_EQ(ComputeRowBytes(7, row.id), size_t(7 * row.bytesPerPixel));
        // A view lays a format out as the blitter does.
        if (row.view)
            EXPECT_EQ(GetImageViewBytesPerPixel(row.id), GetBlitterBytesPerPixel(row.blit));
        else
            EXPECT_EQ(GetImageViewBytesPerPixel(row.id), 0);
    }
}

TEST(TextureFormat, IdentifiersOutsideTheTableAreNothing)
{
    // Values next to the ends of the table's ranges, where an off-by-one would show: -1 and 62
    // around 0 to 61, 999 and 1001 around 1000, then the extremes of the integer type.
    for (TextureFormat id : {-1, 62, 100, 999, 1001, INT32_MAX, INT32_MIN})
    {
        SCOPED_TRACE(id);
        EXPECT_EQ(GetBytesPerPixel(id), 0);
        EXPECT_FALSE(IsValidTextureFormat(id));
        EXPECT_FALSE(IsImageViewFormat(id));
        EXPECT_EQ(TextureFormatToBlitFormat(id), kBlitNone);
        EXPECT_EQ(ComputeTextureImageSize(16, 16, id), 0u);
    }
}

struct SizeCase
{
    int width, height;
    TextureFormat format;
    size_t bytes;
};

TEST(TextureFormat, ImageLevelSizes)
{
    // Three roundings are told apart here. Block formats round up to whole blocks: DXT5 at 5 x 5
    // takes 2 x 2 blocks of 16 bytes, 64, and ASTC 8x8 at 10 x 7 takes 2 x 1 blocks, 32. The ETC
    // kinds raise small sides to 4 and then count bits: 6 x 6 at 4 bits is 18 bytes, while 1 x 1
    // becomes 4 x 4 and takes 8. Uncompressed formats multiply plainly, 3 x 3 x 3 = 27. Formats
    // without a known size and negative sides give 0.
    const SizeCase cases[] = {
        {1, 1, kTexFormatPVRTC_RGB2, 32},   // raised to 16 x 8 at 2 bits
        {16, 8, kTexFormatPVRTC_RGBA2, 32},
        {32, 32, kTexFormatPVRTC_RGB2, 256},
        {8, 8, kTexFormatPVRTC_RGB4, 32},
        {1, 1, kTexFormatPVRTC_RGBA4, 32},
        {16, 16, kTexFormatPVRTC_RGB4, 128},
        {2, 2, kTexFormatDXT1, 8},
        {5, 5, kTexFormatDXT5, 64},
        {5, 5, kTexFormatATC_RGB4, 32},
        {4, 4, kTexFormatATC_RGBA8, 16},
        {6, 6, kTexFormatETC_RGB4, 18}, // bits per pixel over 6 x 6, not whole blocks (32)
        {1, 1, kTexFormatETC2_RGB, 8},
        {6, 6, kTexFormat41, 18},
        {6, 6, kTexFormatETC2_RGBA1, 18},
        {6, 6, kTexFormatETC2_RGBA8, 36},
        {2, 2, kTexFormat43, 16},
        {5, 5, kTexFormatASTC_RGB_4x4, 64},
        {5, 5, kTexFormatASTC_RGBA_5x5, 16},
        {13, 13, kTexFormatASTC_RGB_12x12, 64},
        {10, 7, kTexFormatASTC_RGBA_8x8, 32},
        {11, 11, kTexFormatASTC_RGB_10x10, 64},
        {7, 6, kTexFormatASTC_RGBA_6x6, 32},
        {3, 3, kTexFormatRGB24, 27},
        {7, 5, kTexFormat21, 70},
        {3, 2, kTexFormatAlpha16, 12},
        {2, 2, kTexFormatRGBFloat, 48},
        {64, 64, kTexFormat22, 0},
        {64, 64, kTexFormat60, 0},
        {64, 64, kTexFormat61, 0},
        {64, 64, kTexFormat1000, 0},
        {-4, 4, kTexFormatRGBA32, 0},
        {4, -4, kTexFormatDXT1, 0},
    };
    for (const SizeCase& c : cases)
        EXPECT_EQ(ComputeTextureImageSize(c.width, c.height, c.format), c.bytes)
            << c.width << " x " << c.height << " format " << c.format;
}

TEST(TextureFormat, SizesDoNotWrapAt32Bits)
{
    // 2^14 * 2^14 pixels of 16 bytes make 2^32, which would be 0 in 32-bit arithmetic.
    EXPECT_EQ(ComputeTextureImageSize(16384, 16384, kTexFormatRGBAFloat), size_t(4) << 30);
    // 16384 x 16384 blocks of 16 bytes again reach 2^32.
    EXPECT_EQ(ComputeTextureImageSize(65536, 65536, kTexFormatDXT5), size_t(4) << 30);
    // The second level, 8192 x 8192 x 16, adds 2^30 to the first level's 2^32, so the sum has to
    // be kept in 64 bits too.
    EXPECT_EQ(ComputeMipChainSize(16384, 16384, kTexFormatRGBAFloat, 2), (size_t(5) << 30));
    EXPECT_EQ(ComputeRowBytes(INT32_MAX, kTexFormatRGBAFloat), size_t(INT32_MAX) * 16);
}

TEST(TextureFormat, MipMapCounts)
{
    EXPECT_EQ(CalculateMipMapCount(1, 1, 1), 1);
    // The largest side decides: 256 halves eight times down to 1, which makes nine levels.
    EXPECT_EQ(CalculateMipMapCount(256, 128, 1), 9);
    EXPECT_EQ(CalculateMipMapCount(0, 0, 0), 0);
    // The third dimension counts as well, and sides that are not powers of two round down: 300,
    // 150, 75, 37, 18, 9, 4, 2, 1.
    EXPECT_EQ(CalculateMipMapCount(1, 1, 300), 9);
    EXPECT_EQ(CalculateMipMapCount(255, 1, 1), 8);
    EXPECT_EQ(CalculateMipMapCount(INT32_MAX, 1, 1), 31);
    // With no positive side there are no levels, not even a 1 x 1 one.
    EXPECT_EQ(CalculateMipMapCount(-8, 0, 0), 0);
}

TEST(TextureFormat, MipChainSizes)
{
    EXPECT_EQ(ComputeMipChainSize(4, 4, kTexFormatRGBA32, 3), 64u + 16u + 4u);
    // An empty side makes the whole chain empty; it must not be raised to 1 as the sides of the
    // smaller levels are.
    EXPECT_EQ(ComputeMipChainSize(4, 0, kTexFormatRGBA32, 3), 0u);
    EXPECT_EQ(ComputeMipChainSize(0, 4, kTexFormatRGBA32, 3), 0u);
    EXPECT_EQ(ComputeMipChainSize(4, 4, kTexFormatRGBA32, 0), 0u);
    EXPECT_EQ(ComputeMipChainSize(4, 4, kTexFormatRGBA32, -1), 0u);
    // 8 x 2: 8x2, 4x1, 2x1, 1x1 levels of 2 bytes per pixel.
    EXPECT_EQ(ComputeFullMipChainSize(8, 2, kTexFormatRGB565), 32u + 8u + 4u + 2u);
    // DXT1 levels below 4 x 4 still take a whole block.
    EXPECT_EQ(ComputeFullMipChainSize(8, 8, kTexFormatDXT1), 32u + 8u + 8u + 8u);
    // PVRTC levels keep their minimum footprint.
    EXPECT_EQ(ComputeFullMipChainSize(16, 16, kTexFormatPVRTC_RGB4), 128u + 32u + 32u + 32u + 32u);
    // Counts beyond 31 levels add 1 x 1 levels instead of shifting by 32 or more.
    EXPECT_EQ(ComputeMipChainSize(1, 1, kTexFormatRGBA32, 40), 160u);
}
} // namespace

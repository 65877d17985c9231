// The SIMD rows against the scalar reference rows, on the same random images: every blit must give
// the same bytes whichever row set runs it.
#include <gtest/gtest.h>

#include "Runtime/Textures/BlitterRows.h"
#include "Runtime/Textures/PixelSimd.h"
#include "Runtime/Textures/SoftwareMipMaps.h"
#include "Tests/Runtime/Textures/BlitterTestSupport.h"

namespace
{
// One blit's source and destination size in pixels.
struct SizePair
{
    uint64_t sourceWidth, sourceHeight, destinationWidth, destinationHeight;
};

// Widths around the four-pixel vectors and their tails, 2:1 shrinks, odd ratios and enlargements.
const SizePair kSizes[] = {
    {1, 1, 1, 1},   {3, 2, 3, 2},   {4, 4, 4, 4},     {17, 5, 17, 5},   {64, 64, 32, 32}, {65, 33, 32, 16},
    {37, 29, 11, 7}, {5, 3, 23, 19}, {2, 2, 1, 1},    {1, 9, 7, 3},     {100, 3, 99, 6},  {7, 1, 3, 1},
    {256, 2, 128, 1}, {9, 9, 10, 8}, {33, 47, 33, 12}, {14, 6, 7, 3},   {18, 2, 9, 1},    {40, 8, 20, 5},
};

// Runs each size pair through three row sets from one random source and compares the whole
// destination buffers. The padding bytes at the row ends are compared too: they start as 0xCD in
// all three images, so a row set that writes past its row's end differs from the reference.
void ExpectSameBytes(BlitterFormat sourceFormat, BlitterFormat destinationFormat, BlitMode mode, int64_t padding)
{
    // The seed comes from the formats and the mode, so a failing combination gets the same images
    // on every run.
    std::mt19937 random(uint32_t(sourceFormat * 100 + destinationFormat * 10 + mode));
    for (const SizePair& size : kSizes)
    {
        SCOPED_TRACE(testing::Message() << sourceFormat << " -> " << destinationFormat << " mode " << mode << ", "
                                        << size.sourceWidth << "x" << size.sourceHeight << " -> " << size.destinationWidth
                                        << "x" << size.destinationHeight);
        TestImage source(size.sourceWidth, size.sourceHeight, sourceFormat, 0, padding);
        source.Randomise(random);
        if (IsBlitterFloatGroup(sourceFormat))
        {
            // Random floats, not random bit patterns: NaNs would make equal results compare unequal.
            std::uniform_real_distribution<float> values(-0.5f, 1.5f);
            // Replaces the pixel bytes of each row with floats, four to a pixel of 16 bytes, and
            // leaves the padding as it was. The values reach below 0 and above 1, so a row set
            // that clamps differently would show.
            for (uint64_t y = 0; y < size.sourceHeight; ++y)
                for (uint64_t x = 0; x < size.sourceWidth * 4; ++x)
                {
                    const float v = values(random);
                    std::memcpy(source.image.Row(y) + x * 4, &v, 4);
                }
        }
        TestImage reference(size.destinationWidth, size.destinationHeight, destinationFormat, 0xCD, padding);
        TestImage native = reference, scalarLanes = reference;
        // Copying a TestImage copies the pixel pointer as well, which still points into the
        // reference's bytes. Without these two lines all three blits would write into the
        // reference buffer.
        native.image.pixels = native.bytes.data();
        scalarLanes.image.pixels = scalarLanes.bytes.data();
        // A refused blit must stop the test here: it could leave all three images at their 0xCD
        // fill, and they would then compare equal with nothing drawn.
        ASSERT_TRUE(SoftwareBlitWithRows(GetScalarBlitterRows(), reference.image, source.image, mode));
        ASSERT_TRUE(SoftwareBlitWithRows(GetNativeBlitterRows(), native.image, source.image, mode));
        ASSERT_TRUE(SoftwareBlitWithRows(GetScalarBackendBlitterRows(), scalarLanes.image, source.image, mode));
        EXPECT_EQ(native.bytes, reference.bytes) << simd::NativePixelBackend::kName;
        EXPECT_EQ(scalarLanes.bytes, reference.bytes);
    }
}

TEST(BlitterSimd, ConversionsGiveTheScalarBytes)
{
    ExpectSameBytes(kBlitRGBA32, kBlitBGRA32, kBlitCopy, 0);
    // With 3 bytes of padding a row of 3 pixels takes 15 bytes, so later rows start at addresses
    // that are not multiples of four.
    ExpectSameBytes(kBlitBGRA32, kBlitRGBA32, kBlitCopy, 3);
    ExpectSameBytes(kBlitRGBA32, kBlitRGB565, kBlitCopy, 0);
    ExpectSameBytes(kBlitRGBA32, kBlitRGB565, kBlitCopy, 6);
}

TEST(BlitterSimd, BilinearRowsGiveTheScalarBytes)
{
    for (BlitterFormat format : {kBlitRGBA32, kBlitBGRA32, kBlitARGB32, kBlitABGR32})
        ExpectSameBytes(format, format, kBlitBilinear, 0);
    ExpectSameBytes(kBlitRGBA32, kBlitRGBA32, kBlitBilinear, 12);
    // Through the working format: scaled in RGBA32 and narrowed, or converted and then scaled.
    ExpectSameBytes(kBlitRGBA32, kBlitRGB565, kBlitBilinear, 0);
    ExpectSameBytes(kBlitRGB24, kBlitBGRA32, kBlitBilinear, 0);
    ExpectSameBytes(kBlitRGBA32, kBlitRGBA32, kBlitNearest, 4);
}

TEST(BlitterSimd, FloatBilinearRowsGiveTheScalarBits)
{
    ExpectSameBytes(kBlitRGBA32F, kBlitRGBA32F, kBlitBilinear, 0);
    // The padding of 16 bytes is one whole float pixel.
    ExpectSameBytes(kBlitARGB32F, kBlitARGB32F, kBlitBilinear, 16);
}

TEST(BlitterSimd, NativeRowsAreTheSimdKernels)
{
#if ZENTU_HAS_PIXEL_SIMD
    // If the native table held the scalar functions, the byte comparisons would pass by comparing
    // code with itself. Different function pointers rule that out for these two entries.
    EXPECT_NE(GetNativeBlitterRows().bilinear[kBlitRGBA32], GetScalarBlitterRows().bilinear[kBlitRGBA32]);
    EXPECT_NE(GetNativeBlitterRows().convert[kBlitRGBA32][kBlitBGRA32], GetScalarBlitterRows().convert[kBlitRGBA32][kBlitBGRA32]);
#else
    GTEST_SKIP() << "no SIMD lanes on this machine";
#endif
}
} // namespace

namespace
{
// The software mip chain (native rows, with the 2:1 fast path) against levels built one by one with
// the scalar reference rows.
TEST(BlitterSimd, MipChainGivesTheScalarBytes)
{
    // 64 halves evenly down to 1, 40 reaches an odd level at 5 (20, 10, 5, 2, 1), and 17 is odd
    // from the start (8, 4, 2, 1).
    for (int size : {64, 40, 17})
    {
        SCOPED_TRACE(size);
        std::mt19937 random{uint32_t(size)};
        std::vector<uint8_t> chain(ComputeFullMipChainSize(size, size, kTexFormatRGBA32));
        TestImage level{uint64_t(size), uint64_t(size), kBlitRGBA32};
        level.Randomise(random);
        std::memcpy(chain.data(), level.bytes.data(), level.bytes.size());
        // The generator reads level 0 from the start of the chain and writes the smaller levels
        // behind it in the same buffer, so level 0 has to be copied in first.
        ASSERT_TRUE(GenerateMipMapsSoftware(chain.data(), size, size, 1, kTexFormatRGBA32));
        size_t offset = level.bytes.size();
        // The levels lie one after another without gaps: for size 40 the first one checked starts
        // at byte 40 * 40 * 4 = 6400. The loop ends when 1 / 2 gives 0.
        for (uint64_t s = uint64_t(size) / 2; s >= 1; s /= 2)
        {
            TestImage next(s, s, kBlitRGBA32);
            ASSERT_TRUE(SoftwareBlitWithRows(GetScalarBlitterRows(), next.image, level.image, kBlitBilinear));
            ASSERT_EQ(std::memcmp(chain.data() + offset, next.bytes.data(), next.bytes.size()), 0) << s;
            offset += next.bytes.size();
            level = next;
            // The assignment also copied next's pixel pointer, and next's bytes are freed at the
            // end of this pass. The level must point at its own bytes before it serves as the next
            // source.
            level.image.pixels = level.bytes.data();
        }
    }
}
} // namespace

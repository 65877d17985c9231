/*
 * Pins down the exact bytes that the software blitter writes for format conversion, scaling,
 * clearing, flipping and placed copies. Images come from TestImage, which owns the bytes and
 * exposes a BlitterImage view for the calls. Expected values are written out by hand or built from
 * simpler blits, so the conversion tests are the ground on which the scaling tests stand.
 * Destinations are often filled with a marker value first, to show which bytes a call wrote or
 * left alone. Random input uses fixed seeds so that a failure repeats.
 */
#include <gtest/gtest.h>

#include "Runtime/Textures/BlitterRows.h"
#include "Tests/Runtime/Textures/BlitterTestSupport.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
TEST(SoftwareBlitter, DescriptorsDescribeTheirMasks)
{
    const BlitterPixelFormat& rgb565 = GetBlitterPixelFormat(kBlitRGB565);
    EXPECT_EQ(rgb565.BitsPerPixel(), 16);
    EXPECT_EQ(rgb565.ChannelWidth(kBlitChannelG), 6);
    // Green covers bits 5 to 10 of the 16-bit word, so its width is 6 and its highest bit is 10.
    EXPECT_EQ(rgb565.ChannelHighBit(kBlitChannelG), 10);
    EXPECT_EQ(rgb565.ChannelWidth(kBlitChannelA), 0);
    // A channel that the format lacks reports width 0 and high bit 255, which cannot be mistaken
    // for a real bit position.
    EXPECT_EQ(rgb565.ChannelHighBit(kBlitChannelA), 255);
    const BlitterPixelFormat& argbFloat = GetBlitterPixelFormat(kBlitARGB32F);
    // For a float format the masks are not bit ranges within the pixel: A and R, each 4 bytes
    // wide, have just 1 and 2.
    EXPECT_EQ(argbFloat.masks[kBlitChannelA], 1u);
    EXPECT_EQ(argbFloat.masks[kBlitChannelR], 2u);
    EXPECT_EQ(argbFloat.BytesPerPixel(), 16);
    EXPECT_EQ(GetBlitterPixelFormat(kBlitRGBA16F).BytesPerPixel(), 8);
    EXPECT_EQ(GetBlitterPixelFormat(kBlitRGB32F).BytesPerPixel(), 12);
    // An unknown format yields a descriptor with zero bits per pixel, so callers can detect it by
    // size.
    EXPECT_EQ(GetBlitterPixelFormat(99).BitsPerPixel(), 0);
}

TEST(SoftwareBlitter, WideningReplicatesTopBits)
{
    // Every 4-, 5- and 6-bit value through BGRA32.
    for (uint32_t x = 0; x < 16; ++x)
    {
        TestImage from(1, 1, kBlitARGB4444), to(1, 1, kBlitBGRA32);
        // The same nibble in all four channels makes the result independent of channel order.
        // Repeating a nibble is multiplying by 17: 0xA becomes 0xAA, or 170.
        const uint16_t word = uint16_t(x << 12 | x << 8 | x << 4 | x);
        std::memcpy(from.bytes.data(), &word, 2);
        SoftwareBlit(to.image, from.image, kBlitCopy);
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(to.bytes[size_t(c)], x * 17);
    }
    for (uint32_t x = 0; x < 64; ++x)
    {
        TestImage from(1, 1, kBlitRGB565), to(1, 1, kBlitBGRA32);
        // Green takes the full 6 bits while red and blue take the low 5, so those run through
        // their range twice. For x = 33 blue is 1 and widens to 8, and green widens to 132 | 2 =
        // 134.
        const uint16_t word = uint16_t((x & 31) << 11 | x << 5 | (x & 31));
        std::memcpy(from.bytes.data(), &word, 2);
        SoftwareBlit(to.image, from.image, kBlitCopy);
        EXPECT_EQ(to.bytes[0], ((x & 31) << 3) | ((x & 31) >> 2)); // B, 5 bits
        EXPECT_EQ(to.bytes[1], (x << 2) | (x >> 4));               // G, 6 bits
        EXPECT_EQ(to.bytes[3], 255);                               // no alpha: opaque
    }
    // Full intensity must stay full: 31 widens to 248 | 7 = 255, which a plain shift would leave
    // at 248.
    TestImage white565(1, 1, kBlitRGB565, 0xFF), wide(1, 1, kBlitBGRA32);
    SoftwareBlit(wide.image, white565.image, kBlitCopy);
    EXPECT_EQ(wide.bytes, std::vector<uint8_t>(4, 0xFF));
}

TEST(SoftwareBlitter, NarrowingTruncates)
{
    // Blue 0x87, green 0x65 and red 0x43 lose their low bits: 0x87 >> 3 is 0x10, although 135 / 8
    // is 16.875, and 0x65 >> 2 is 0x19.
    TestImage from(1, 1, kBlitBGRA32, {0x87, 0x65, 0x43, 0xFF}), to(1, 1, kBlitRGB565);
    SoftwareBlit(to.image, from.image, kBlitCopy);
    EXPECT_EQ(to.Word16(0, 0) >> 11, 0x08u);
    EXPECT_EQ((to.Word16(0, 0) >> 5) & 0x3F, 0x19u);
    EXPECT_EQ(to.Word16(0, 0) & 0x1F, 0x10u);

    TestImage to4444(1, 1, kBlitRGBA4444);
    SoftwareBlit(to4444.image, from.image, kBlitCopy);
    // The top nibbles in the order R, G, B, A: 4, 6, 8, F.
    EXPECT_EQ(to4444.Word16(0, 0), 0x468Fu);
}

TEST(SoftwareBlitter, DirectConversionsWidenAsTheTwoStepsDo)
{
    // ARGB4444 -> RGB565 widens 4 to 5 bits as (x << 1) | (x >> 3) and 4 to 6 bits as (x << 2) | (x >> 2).
    TestImage from(1, 1, kBlitARGB4444), to(1, 1, kBlitRGB565);
    // A is F, R is 8, G is C and B is 3. Red becomes 17, green 51 and blue 6, the same as widening
    // to 8 bits first: 0x88 >> 3 is also 17.
    const uint16_t word = 0xF8C3;
    std::memcpy(from.bytes.data(), &word, 2);
    SoftwareBlit(to.image, from.image, kBlitCopy);
    EXPECT_EQ(to.Word16(0, 0) >> 11, (8u << 1) | (8u >> 3));
    EXPECT_EQ((to.Word16(0, 0) >> 5) & 0x3F, (0xCu << 2) | (0xCu >> 2));
    EXPECT_EQ(to.Word16(0, 0) & 0x1F, (3u << 1) | (3u >> 3));
}

TEST(SoftwareBlitter, EveryPairGivesTheTwoStepResultThroughBGRA32)
{
    std::mt19937 random(7);
    for (BlitterFormat source : kConvertibleFormats)
        for (BlitterFormat destination : kConvertibleFormats)
        {
            // Within one format a blit is a copy (L8 -> BGRA32 -> L8 would not give L back).
            if (source == destination)
                continue;
            SCOPED_TRACE(testing::Message() << source << " -> " << destination);
            // A width of 37 leaves a remainder for loops that handle 2, 4 or 8 pixels at a time,
            // and three rows exercise the step from row to row.
            TestImage from(37, 3, source), direct(37, 3, destination), bgra(37, 3, kBlitBGRA32), twoStep(37, 3, destination);
            from.Randomise(random);
            ASSERT_TRUE(SoftwareBlit(direct.image, from.image, kBlitCopy));
            ASSERT_TRUE(SoftwareBlit(bgra.image, from.image, kBlitCopy));
            ASSERT_TRUE(SoftwareBlit(twoStep.image, bgra.image, kBlitCopy));
            // Direct converters may take shortcuts but have to match the path through BGRA32 bit
            // for bit.
            EXPECT_EQ(direct.bytes, twoStep.bytes);
        }
}

TEST(SoftwareBlitter, AlphaAndLuminanceRules)
{
    // The 0x55 fill shows that the colour bytes are really written as zero and not just left
    // alone.
    TestImage alpha(1, 1, kBlitA8, {0x80}), rgba(1, 1, kBlitRGBA32, 0x55);
    SoftwareBlit(rgba.image, alpha.image, kBlitCopy);
    EXPECT_EQ(rgba.bytes, (std::vector<uint8_t>{0, 0, 0, 0x80}));

    TestImage white(1, 1, kBlitBGRA32, 0xFF), luminance(1, 1, kBlitL8);
    SoftwareBlit(luminance.image, white.image, kBlitCopy);
    // White comes out as 254, so an L8 value of 255 taken through BGRA32 and back loses one.
    EXPECT_EQ(luminance.bytes[0], 254); // 76 + 149 + 29 in single precision
    EXPECT_EQ(BlitterLuminance(255, 0, 0), 76);
    EXPECT_EQ(BlitterLuminance(0, 255, 0), 149);
    EXPECT_EQ(BlitterLuminance(0, 0, 255), 29);

    // A source without alpha gives an opaque A8.
    TestImage rgb(1, 1, kBlitRGB24, {1, 2, 3}), a8(1, 1, kBlitA8);
    SoftwareBlit(a8.image, rgb.image, kBlitCopy);
    EXPECT_EQ(a8.bytes[0], 255);

    // L8 spreads into every colour channel, narrowed by truncation.
    TestImage grey(1, 1, kBlitL8, {0xB7}), to565(1, 1, kBlitRGB565), to4444(1, 1, kBlitARGB4444);
    SoftwareBlit(to565.image, grey.image, kBlitCopy);
    EXPECT_EQ(to565.Word16(0, 0), (0xB7u >> 3) << 11 | (0xB7u >> 2) << 5 | (0xB7u >> 3));
    SoftwareBlit(to4444.image, grey.image, kBlitCopy);
    EXPECT_EQ(to4444.Word16(0, 0), 0xFBBBu);
}

TEST(SoftwareBlitter, CopiesTheCommonRegionOnly)
{
    // The source is wider and the destination is taller, so the common region is 2 x 3. An
    // unscaled copy trims to it and does not stretch.
    TestImage from(3, 3, kBlitRGBA32, 7), copy(2, 4, kBlitRGBA32, 1);
    SoftwareBlit(copy.image, from.image, kBlitCopy);
    for (uint64_t y = 0; y < 3; ++y)
        EXPECT_EQ(copy.Pixel(1, y)[0], 7);
    EXPECT_EQ(copy.Pixel(0, 3)[0], 1); // the fourth row is not in the source
}

TEST(SoftwareBlitter, BilinearShrinkTruncatesTheAverage)
{
    // One white pixel among three empty ones averages 255 / 4 = 63.75, which is cut to 63.
    TestImage from(2, 2, kBlitRGBA32, {255, 255, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), to(1, 1, kBlitRGBA32);
    SoftwareBlit(to.image, from.image, kBlitBilinear);
    EXPECT_EQ(to.bytes, std::vector<uint8_t>(4, 63));
}

TEST(SoftwareBlitter, BilinearEnlargeSitsOnTheEndPixels)
{
    // The step is 65536 / 2 = 32768, so the samples lie at 0, one half and exactly 1. The middle
    // value 127.5 is cut to 127, and the last reaches 255.
    TestImage from(2, 1, kBlitA8, {0, 255}), to(3, 1, kBlitA8);
    SoftwareBlit(to.image, from.image, kBlitBilinear);
    EXPECT_EQ(to.bytes, (std::vector<uint8_t>{0, 127, 255}));
}

// Enlarging 2 to 4 samples at 16.16 positions 0, 21845, 43690, 65535: the fractions keep 8, 5 or 4
// bits by family, and each pass truncates.
TEST(SoftwareBlitter, FractionBitsByFormatFamily)
{
    // With 8 fraction bits 21845 becomes 85, and 255 * 85 / 256 is 84.67, cut to 84. The last
    // position is 65535 and not 65536, so its fraction is 255 and the end value falls one short at
    // 254.
    TestImage bytes(2, 1, kBlitL8, {0, 255}), bytesOut(4, 1, kBlitL8);
    SoftwareBlit(bytesOut.image, bytes.image, kBlitBilinear);
    EXPECT_EQ(bytesOut.bytes, (std::vector<uint8_t>{0, 84, 169, 254}));

    // The second word is 0xF800, red 31. With 5 bits the fractions are 0, 10, 21 and 31 out of 32;
    // for example 31 * 10 / 32 = 9.69 gives 9.
    TestImage packed565(2, 1, kBlitRGB565, {0, 0, 0x00, 0xF8}), out565(4, 1, kBlitRGB565);
    SoftwareBlit(out565.image, packed565.image, kBlitBilinear);
    const uint32_t reds565[4] = {0, 9, 20, 30};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(out565.Word16(uint64_t(i), 0), reds565[i] << 11) << i;

    // The second word is 0xF000, red 15. With 4 bits the fractions are 0, 5, 10 and 15 out of 16;
    // for example 15 * 10 / 16 = 9.4 gives 9.
    TestImage packed4444(2, 1, kBlitRGBA4444, {0, 0, 0x00, 0xF0}), out4444(4, 1, kBlitRGBA4444);
    SoftwareBlit(out4444.image, packed4444.image, kBlitBilinear);
    const uint32_t reds4444[4] = {0, 4, 9, 14};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(out4444.Word16(uint64_t(i), 0), reds4444[i] << 12) << i;
}

TEST(SoftwareBlitter, BilinearTruncatesTwice)
{
    // Rows (1, 0) and (1, 2): the exact mean is 1, but the first row truncates to 0 and the result to 0.
    TestImage bytes(2, 2, kBlitA8, {1, 0, 1, 2}), byteOut(1, 1, kBlitA8);
    SoftwareBlit(byteOut.image, bytes.image, kBlitBilinear);
    EXPECT_EQ(byteOut.bytes[0], 0);

    // Little-endian words 1, 0, 1, 2 place the values of the byte case in the lowest field, so the
    // packed path must lose the same halves.
    TestImage packed565(2, 2, kBlitRGB565, {1, 0, 0, 0, 1, 0, 2, 0}), out565(1, 1, kBlitRGB565);
    SoftwareBlit(out565.image, packed565.image, kBlitBilinear);
    EXPECT_EQ(out565.Word16(0, 0), 0u);

    TestImage packed4444(2, 2, kBlitARGB4444, {1, 0, 0, 0, 1, 0, 2, 0}), out4444(1, 1, kBlitARGB4444);
    SoftwareBlit(out4444.image, packed4444.image, kBlitBilinear);
    EXPECT_EQ(out4444.Word16(0, 0), 0u);
}

TEST(SoftwareBlitter, NearestTakesTheCentreSample)
{
    TestImage from(4, 4, kBlitA8), to(2, 2, kBlitA8);
    for (uint8_t i = 0; i < 16; ++i)
        from.bytes[i] = i; // value = y * 4 + x
    // Shrinking by two puts the sample centres at 1 and 3 on each axis, which selects 1 * 4 + 1 =
    // 5, then 7, 13 and 15.
    SoftwareBlit(to.image, from.image, kBlitNearest);
    EXPECT_EQ(to.bytes, (std::vector<uint8_t>{5, 7, 13, 15}));

    // In 16.16 the step 2 / 5 is cut to 26214 and starts at half of it, 13107. The third sample
    // lands on 65535, just short of pixel 1, so the first pixel appears three times and the second
    // twice. The bytes are also swapped from RGB to BGR.
    TestImage wide(2, 1, kBlitRGB24, {1, 2, 3, 4, 5, 6}), narrowBgr(5, 1, kBlitBGR24);
    SoftwareBlit(narrowBgr.image, wide.image, kBlitNearest);
    EXPECT_EQ(narrowBgr.bytes, (std::vector<uint8_t>{3, 2, 1, 3, 2, 1, 3, 2, 1, 6, 5, 4, 6, 5, 4}));
}

// Scaling between two formats runs in the first preferred format of the pair; the result is the
// working-format scale and a conversion, in the order the rule gives.
TEST(SoftwareBlitter, ScalingBetweenFormatsRunsInTheWorkingFormat)
{
    std::mt19937 random(3);
    struct Case
    {
        BlitterFormat source, destination, working;
        bool convertFirst; // source converted into the working format before scaling
    };
    // The working format is one of the two in the pair. When it is the destination's, conversion
    // comes first; when it is the source's, scaling comes first. The order shows in the result
    // because both steps truncate.
    const Case cases[] = {
        {kBlitRGBA32, kBlitRGB565, kBlitRGBA32, false},
        {kBlitRGB565, kBlitRGBA32, kBlitRGBA32, true},
        {kBlitRGB565, kBlitARGB4444, kBlitRGB565, false},
        {kBlitRGBA4444, kBlitA8, kBlitRGBA4444, false},
        {kBlitL8, kBlitA8, kBlitA8, true},
        {kBlitRGB24, kBlitBGR24, kBlitBGR24, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.source << " -> " << c.destination);
        // The width shrinks from 13 to 6 while the height grows from 9 to 17, so one blit covers
        // both directions.
        TestImage from(13, 9, c.source), to(6, 17, c.destination), expected(6, 17, c.destination);
        from.Randomise(random);
        ASSERT_TRUE(SoftwareBlit(to.image, from.image, kBlitBilinear));
        // Rebuilds the result from two public blits, each of which does just one thing: a
        // conversion at equal size or a scale within one format.
        if (c.convertFirst)
        {
            TestImage converted(13, 9, c.working);
            SoftwareBlit(converted.image, from.image, kBlitCopy);
            SoftwareBlit(expected.image, converted.image, kBlitBilinear);
        }
        else
        {
            TestImage scaled(6, 17, c.working);
            SoftwareBlit(scaled.image, from.image, kBlitBilinear);
            SoftwareBlit(expected.image, scaled.image, kBlitCopy);
        }
        EXPECT_EQ(to.bytes, expected.bytes);
    }
}

TEST(SoftwareBlitter, FormatsWithoutRowConvertersAreRefused)
{
    // These formats can be described and cleared, but a blit that has to convert or scale them
    // returns false and must leave the destination as it was.
    for (BlitterFormat odd : {kBlitARGB1555, kBlitRGB332, kBlitRG16, kBlitGR16})
    {
        SCOPED_TRACE(odd);
        TestImage from(4, 4, odd, 0x5A), rgba(4, 4, kBlitRGBA32, 0x11), same(4, 4, odd, 0x11);
        EXPECT_FALSE(SoftwareBlit(rgba.image, from.image, kBlitCopy));
        EXPECT_EQ(rgba.bytes, std::vector<uint8_t>(rgba.bytes.size(), 0x11));
        EXPECT_FALSE(SoftwareBlit(from.image, rgba.image, kBlitCopy));
        EXPECT_EQ(from.bytes, std::vector<uint8_t>(from.bytes.size(), 0x5A));
        // Source and destination share the format here, and scaling is still refused with both
        // filters.
        TestImage half(2, 2, odd, 0x11);
        EXPECT_FALSE(SoftwareBlit(half.image, from.image, kBlitNearest));
        EXPECT_FALSE(SoftwareBlit(half.image, from.image, kBlitBilinear));
        EXPECT_EQ(half.bytes, std::vector<uint8_t>(half.bytes.size(), 0x11));
        // Copies within the format are plain copies.
        EXPECT_TRUE(SoftwareBlit(same.image, from.image, kBlitCopy));
        EXPECT_EQ(same.bytes, from.bytes);
        // A float destination gets the same refusal, with its marker bytes untouched.
        TestImage floats(4, 4, kBlitRGBA32F, 0x11);
        EXPECT_FALSE(SoftwareBlit(floats.image, from.image, kBlitCopy));
        EXPECT_EQ(floats.bytes, std::vector<uint8_t>(floats.bytes.size(), 0x11));
    }
}

TEST(SoftwareBlitter, EmptyImagesDoNothing)
{
    // A source of zero width counts as a success with nothing to do, so callers need not test for
    // empty images first.
    TestImage to(2, 2, kBlitRGBA32, 9), from(0, 2, kBlitRGBA32);
    EXPECT_TRUE(SoftwareBlit(to.image, from.image, kBlitBilinear));
    // Copies only the view, so clearing its pointer leaves the image behind it usable as the
    // source.
    BlitterImage none = to.image;
    none.pixels = nullptr;
    EXPECT_TRUE(SoftwareBlit(none, to.image, kBlitCopy));
    EXPECT_EQ(to.bytes, std::vector<uint8_t>(16, 9));
}

TEST(SoftwareBlitter, BlitsWithPaddedAndNegativePitches)
{
    TestImage from(3, 2, kBlitRGBA32, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24});
    TestImage to(3, 2, kBlitBGRA32, 0, 5);
    // A view whose rows run downwards: row 0 is the last row in memory.
    BlitterImage flipped = from.image;
    // A row is 3 * 4 = 12 bytes. The view starts at the second row, and the negative pitch makes
    // row 1 step back to byte 0. It borrows the bytes of from, which must outlive it.
    flipped.pixels = from.bytes.data() + 12;
    flipped.pitch = -12;
    SoftwareBlit(to.image, flipped, kBlitCopy);
    // The first pixel of the second row in memory is 13, 14, 15, 16 as RGBA, so its blue, 15,
    // comes first in BGRA.
    EXPECT_EQ(to.Pixel(0, 0)[0], 15); // B of the source's second row
    // Row 1 of the view is the first row in memory, whose last pixel has red 9, the third byte in
    // BGRA.
    EXPECT_EQ(to.Pixel(2, 1)[2], 9);
}

TEST(SoftwareBlitter, ClearPlacesTopBitsIntoTheMasks)
{
    const uint8_t colour[4] = {255, 128, 0, 0x9C};
    struct Case
    {
        BlitterFormat format;
        int flags;
        uint32_t before, after;
    };
    // Each field gets the top bits of its channel. In RGB565 red gives 0xF800 and green 128 >> 2 =
    // 32 gives 0x0400, together 0xFC00. Channels that the flags leave out keep their old bits, and
    // a flag for a channel that the format lacks changes nothing, as with alpha on RGB565.
    const Case cases[] = {
        {kBlitRGB565, kClearColor | kClearAlpha, 0x1234, 0xFC00},
        {kBlitRGB565, kClearAlpha, 0x1234, 0x1234},
        {kBlitARGB4444, kClearColor, 0x1234, 0x1F80},
        {kBlitARGB4444, kClearAlpha, 0x1234, 0x9234},
        {kBlitRGBA4444, kClearColor | kClearAlpha, 0x0000, 0xF809},
        {kBlitARGB1555, kClearColor | kClearAlpha, 0x0000, 0xFE00},
        {kBlitRGB332, kClearColor, 0x00, 0xF0},
        {kBlitA8, kClearAlpha, 0x11, 0x9C},
        {kBlitA8, kClearColor, 0x11, 0x11},
        {kBlitL8, kClearColor, 0x11, 151}, // 76 + 75 + 0
        {kBlitL8, kClearAlpha, 0x11, 0x11},
        {kBlitRGBA32, kClearAlpha, 0x01020304, 0x9C020304},
        {kBlitARGB32, kClearColor, 0x01020304, 0x0080FF04},
        {kBlitRGB24, kClearColor, 0x010203, 0x0080FF},
        {kBlitRG16, kClearColor, 0x1234, 0x80FF},
        {kBlitGR16, kClearColor, 0x1234, 0xFF80},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "format " << c.format << " flags " << c.flags);
        const int bytes = GetBlitterBytesPerPixel(c.format);
        TestImage image(3, 2, c.format);
        for (uint64_t y = 0; y < 2; ++y)
            for (uint64_t x = 0; x < 3; ++x)
                std::memcpy(image.Pixel(x, y), &c.before, size_t(bytes));
        ClearBlitterImage(image.image, colour, c.flags);
        for (uint64_t y = 0; y < 2; ++y)
            for (uint64_t x = 0; x < 3; ++x)
            {
                // Zeroed first because only the pixel's own bytes are copied in; for formats of 1
                // to 3 bytes the upper part would otherwise be undefined.
                uint32_t value = 0;
                std::memcpy(&value, image.Pixel(x, y), size_t(bytes));
                EXPECT_EQ(value, c.after) << x << ", " << y;
            }
    }
}

TEST(SoftwareBlitter, ClearingFloatImagesIsRefused)
{
    // Started before the loop so that the message is captured. It is looked for once at the end,
    // so the test does not show that each format logs it.
    ConsoleCapture console;
    for (BlitterFormat format : {kBlitRGBA32F, kBlitR16F, kBlitRGB32F})
    {
        TestImage image(2, 2, format, 0x3C);
        const uint8_t colour[4] = {1, 2, 3, 4};
        ClearBlitterImage(image.image, colour, kClearColor | kClearAlpha);
        EXPECT_EQ(image.bytes, std::vector<uint8_t>(image.bytes.size(), 0x3C));
    }
    EXPECT_NE(console.Text().find("Clearing float images not supported in player"), std::string::npos);
}

TEST(SoftwareBlitter, FlipSwapsRowsOfEveryPixelSize)
{
    // The formats have 1, 2, 3, 4, 8 and 12 bytes per pixel.
    for (BlitterFormat format : {kBlitA8, kBlitRGB565, kBlitRGB24, kBlitRGBA32, kBlitRGBA16F, kBlitRGB32F})
    {
        std::mt19937 random(format);
        // Five rows leave a middle one that has to stay in place, and the padding makes the pitch
        // differ from the row size.
        TestImage image(3, 5, format, 0, 3), original(3, 5, format, 0, 3);
        image.Randomise(random);
        original.bytes = image.bytes;
        FlipBlitterImage(image.image);
        // Only pixel bytes are compared, so the test says nothing about what happens to the
        // padding.
        const size_t rowBytes = 3 * size_t(GetBlitterBytesPerPixel(format));
        for (uint64_t y = 0; y < 5; ++y)
            EXPECT_EQ(std::memcmp(image.image.Row(y), original.image.Row(4 - y), rowBytes), 0) << format;
    }
}

TEST(SoftwareBlitter, BlitAtPositionCopiesTheOverlap)
{
    TestImage to(4, 1, kBlitA8), from(4, 1, kBlitA8, {1, 2, 3, 4});
    // At x = -2 the first two source pixels fall off the left edge. 3 and 4 land at the start, and
    // the rest of the row keeps its zeros.
    BlitAtPosition(to.image, -2, 0, from.image);
    EXPECT_EQ(to.bytes, (std::vector<uint8_t>{3, 4, 0, 0}));

    TestImage converted(4, 2, kBlitRGBA32), source(2, 2, kBlitA8, {10, 20, 30, 40});
    // Only the source's top left pixel, 10, fits at (3, 1), the last pixel of the image. It is
    // converted on the way, so the value arrives in the alpha byte, and the neighbours to the left
    // and above must stay zero.
    BlitAtPosition(converted.image, 3, 1, source.image);
    EXPECT_EQ(converted.Pixel(3, 1)[3], 10);
    EXPECT_EQ(converted.Pixel(2, 1)[3], 0);
    EXPECT_EQ(converted.Pixel(3, 0)[3], 0);
}
} // namespace

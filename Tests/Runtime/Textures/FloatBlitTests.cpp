/*
 * Checks the rounding of floats to 16-bit halves, then software blits in which at least one side
 * has floating-point channels. The blit tests build on the rounding cases: 1.00048828125 must come
 * out as 0x3C01 in both. Each blit fills a small image, runs SoftwareBlit and reads the
 * destination back as floats, words or bytes. Where a blit is refused, the console text is checked
 * as well as the result.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Runtime/Core/Math/HalfConversion.h"
#include "Runtime/Textures/HalfFloat.h"
#include "Tests/Runtime/Textures/BlitterTestSupport.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
// Lets floats be compared by bit pattern, which also tells 0 from -0. Copying the bytes avoids the
// undefined behaviour of reading a float through an integer pointer.
uint32_t Bits(float f)
{
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

// A half has ten mantissa bits, so the step above 1 is 2^-10 and 1 + 2^-11 = 1.00048828125 lies
// exactly between two halves.
TEST(HalfFloat, RoundsToNearestWithTiesAway)
{
    EXPECT_EQ(FloatToHalfRounded(1.00048828125f), 0x3C01); // a tie between 0x3C00 and 0x3C01
    EXPECT_EQ(FloatToHalf(1.00048828125f), 0x3C00);        // the math library truncates
    EXPECT_EQ(FloatToHalfRounded(1.0f), 0x3C00);
    EXPECT_EQ(FloatToHalfRounded(-2.0f), 0xC000);
    EXPECT_EQ(FloatToHalfRounded(0.1f), 0x2E66);
    EXPECT_EQ(FloatToHalfRounded(65504.0f), 0x7BFF);
    // Halves near the top are 32 apart, so the tie above 65504 is 65520, and 65519 still rounds
    // down.
    EXPECT_EQ(FloatToHalfRounded(65519.0f), 0x7BFF);
    EXPECT_EQ(FloatToHalfRounded(65520.0f), 0x7C00); // the tie above the largest half rounds away
    EXPECT_EQ(FloatToHalfRounded(1.0e9f), 0x7C00);
    EXPECT_EQ(FloatToHalfRounded(-1.0e9f), 0xFC00);
    EXPECT_EQ(FloatToHalfRounded(std::numeric_limits<float>::infinity()), 0x7C00);
    // Zero loses its sign, whereas -2^-25 below rounds to 0x8001 and keeps it.
    EXPECT_EQ(FloatToHalfRounded(-0.0f), 0x0000);
    // The smallest normal half's rounding carry moves into the exponent.
    EXPECT_EQ(FloatToHalfRounded(std::ldexp(2.0f - std::ldexp(1.0f, -12), -15)), 0x0400);
    // Subnormals: 2^-24 is the smallest; 2^-25 is a tie and rounds away; 2^-26 is below.
    EXPECT_EQ(FloatToHalfRounded(std::ldexp(1.0f, -24)), 0x0001);
    EXPECT_EQ(FloatToHalfRounded(std::ldexp(1.0f, -25)), 0x0001);
    EXPECT_EQ(FloatToHalfRounded(-std::ldexp(1.0f, -25)), 0x8001);
    EXPECT_EQ(FloatToHalfRounded(std::ldexp(1.0f, -26)), 0x0000);
    // Subnormal halves count in units of 2^-24, and 3 x 2^-16 is 768 of them, or 0x300.
    EXPECT_EQ(FloatToHalfRounded(std::ldexp(3.0f, -16)), 0x0300);
    const uint16_t nan = FloatToHalfRounded(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(nan & 0x7C00, 0x7C00);
    EXPECT_NE(nan & 0x3FF, 0);
    // A NaN whose payload sits below the top ten mantissa bits stays NaN.
    uint32_t lowPayload = 0x7F800001;
    float lowNan;
    std::memcpy(&lowNan, &lowPayload, 4);
    // Dropping the low 13 mantissa bits would leave zero, which with a full exponent means
    // infinity.
    EXPECT_NE(FloatToHalfRounded(lowNan) & 0x3FF, 0);
}

TEST(HalfFloat, EveryHalfSurvivesTheRoundTrip)
{
    for (uint32_t h = 0; h < 65536; ++h)
    {
        const float f = HalfToFloat(uint16_t(h));
        if (std::isnan(f))
        {
            // A NaN compares unequal even to itself, so only its exponent is checked and its
            // payload may change.
            EXPECT_EQ(FloatToHalfRounded(f) & 0x7C00, 0x7C00);
            continue;
        }
        const uint16_t expected = h == 0x8000 ? 0 : uint16_t(h); // -0 gives +0
        ASSERT_EQ(FloatToHalfRounded(f), expected) << h;
    }
    EXPECT_EQ(HalfToFloat(0x3C00), 1.0f);
    EXPECT_EQ(HalfToFloat(0x0001), std::ldexp(1.0f, -24));
}

TEST(FloatBlit, IntegerChannelsBecomeScaledFloats)
{
    TestImage from(2, 1, kBlitRGB24, {0, 128, 255, 1, 2, 3}), to(2, 1, kBlitRGBA32F);
    ASSERT_TRUE(SoftwareBlit(to.image, from.image, kBlitCopy));
    // The comparison is exact, so the channel must be the byte times this constant in single
    // precision; a result one bit off fails.
    EXPECT_EQ(Bits(to.Float(0, 0, 1)), Bits(128.0f * 0.003921569f));
    EXPECT_EQ(to.Float(0, 0, 0), 0.0f);
    EXPECT_EQ(to.Float(0, 0, 2), 1.0f);
    EXPECT_EQ(to.Float(0, 0, 3), 1.0f); // no alpha in the source: 255
    EXPECT_EQ(Bits(to.Float(1, 0, 2)), Bits(3.0f * 0.003921569f));

    // A8 reads as black with its alpha; ARGB32F puts alpha first.
    TestImage alpha(1, 1, kBlitA8, {51}), argb(1, 1, kBlitARGB32F);
    SoftwareBlit(argb.image, alpha.image, kBlitCopy);
    EXPECT_EQ(Bits(argb.Float(0, 0, 0)), Bits(51.0f * 0.003921569f));
    EXPECT_EQ(argb.Float(0, 0, 1), 0.0f);

    TestImage halves(1, 1, kBlitRGBA16F);
    TestImage grey(1, 1, kBlitL8, {255});
    SoftwareBlit(halves.image, grey.image, kBlitCopy);
    // Grey 255 fills the three colours and the missing alpha also gives 255, so all four halves
    // are 1.0, stored low byte first.
    for (size_t c = 0; c < 4; ++c)
        EXPECT_EQ(halves.bytes[2 * c] | halves.bytes[2 * c + 1] << 8, 0x3C00);
}

TEST(FloatBlit, FloatChannelsRoundIntoBytes)
{
    const float values[4] = {0.5f, -1.0f, 2.0f, std::numeric_limits<float>::quiet_NaN()};
    TestImage from(1, 1, kBlitRGBA32F), to(1, 1, kBlitRGBA32);
    // -1 and 2 lie outside the byte range and clamp to 0 and 255.
    std::memcpy(from.bytes.data(), values, 16);
    ASSERT_TRUE(SoftwareBlit(to.image, from.image, kBlitCopy));
    EXPECT_EQ(to.bytes, (std::vector<uint8_t>{128, 0, 255, 0})); // trunc(0.5 x 255 + 0.5); NaN gives 0

    // Channels the source lacks give 255; narrow destinations go through BGRA32.
    TestImage red(1, 1, kBlitR16F), rgba(1, 1, kBlitRGBA32), rgb565(1, 1, kBlitRGB565);
    const uint16_t quarter = 0x3400; // 0.25
    std::memcpy(red.bytes.data(), &quarter, 2);
    SoftwareBlit(rgba.image, red.image, kBlitCopy);
    // 0.25 x 255 + 0.5 = 64.25, which truncates to 64.
    EXPECT_EQ(rgba.bytes, (std::vector<uint8_t>{64, 255, 255, 255}));
    SoftwareBlit(rgb565.image, red.image, kBlitCopy);
    // Red 64 keeps its top five bits, giving 8, while green and blue are full: 0x47FF.
    EXPECT_EQ(rgb565.Word16(0, 0), (64u >> 3) << 11 | 0x07E0u | 0x1Fu);
}

// The blits form a chain, each reading the previous result, so a channel put in the wrong place
// shows up further on.
TEST(FloatBlit, ChannelsMatchByNameAndMissingOnesAreOne)
{
    const float rg[2] = {0.25f, 1.00048828125f};
    TestImage from(1, 1, kBlitRG32F), halves(1, 1, kBlitRGBA16F), argb(1, 1, kBlitARGB32F), red(1, 1, kBlitR32F);
    std::memcpy(from.bytes.data(), rg, 8);
    ASSERT_TRUE(SoftwareBlit(halves.image, from.image, kBlitCopy));
    const uint16_t* h = reinterpret_cast<const uint16_t*>(halves.bytes.data());
    EXPECT_EQ(h[0], 0x3400);
    EXPECT_EQ(h[1], 0x3C01); // rounded, not truncated
    EXPECT_EQ(h[2], 0x3C00);
    EXPECT_EQ(h[3], 0x3C00);

    SoftwareBlit(argb.image, halves.image, kBlitCopy);
    EXPECT_EQ(argb.Float(0, 0, 0), 1.0f); // A
    EXPECT_EQ(argb.Float(0, 0, 1), 0.25f);
    // The value rounded to half is what arrives, 1.0009765625, not the original 1.00048828125.
    EXPECT_EQ(argb.Float(0, 0, 2), HalfToFloat(0x3C01));

    SoftwareBlit(red.image, argb.image, kBlitCopy);
    // Red sits second in ARGB32F; copying by position would give the alpha, 1.0.
    EXPECT_EQ(red.Float(0, 0, 0), 0.25f);
}

TEST(FloatBlit, ScalesOnlyRGBAFloatImages)
{
    const float pixels[8] = {0, 0, 0, 0, 1, 1, 1, 1};
    TestImage from(2, 1, kBlitRGBA32F), to(3, 1, kBlitRGBA32F);
    std::memcpy(from.bytes.data(), pixels, 32);
    ASSERT_TRUE(SoftwareBlit(to.image, from.image, kBlitNearest)); // bilinear as well
    // The middle of three pixels falls halfway between the two sources, so 0.5 shows interpolation
    // although nearest was asked for.
    EXPECT_EQ(to.Float(1, 0, 0), 0.5f);
    EXPECT_EQ(to.Float(2, 0, 3), 1.0f);

    // Integer sides are converted before or after the float scale.
    TestImage bytes(2, 1, kBlitRGBA32, {0, 0, 0, 0, 255, 255, 255, 255}), floats(3, 1, kBlitRGBA32F), back(3, 1, kBlitRGBA32);
    ASSERT_TRUE(SoftwareBlit(floats.image, bytes.image, kBlitBilinear));
    EXPECT_EQ(floats.Float(1, 0, 0), 0.5f);
    ASSERT_TRUE(SoftwareBlit(back.image, from.image, kBlitBilinear));
    // The scaled 0.5 becomes 0.5 x 255 + 0.5 = 128 on conversion to bytes.
    EXPECT_EQ(back.Pixel(1, 0)[0], 128);

    ConsoleCapture console;
    TestImage halves(4, 4, kBlitRGBA16F, 0x11), halfOut(2, 2, kBlitRGBA16F, 0x22);
    // Both sides share a format here, yet halves are refused for scaling.
    EXPECT_FALSE(SoftwareBlit(halfOut.image, halves.image, kBlitBilinear));
    EXPECT_NE(console.Text().find("Bilinear floating-point blitter is only supported for RGBA float formats"), std::string::npos);
    // The fill value must survive, showing that a refused blit writes nothing.
    EXPECT_EQ(halfOut.bytes, std::vector<uint8_t>(halfOut.bytes.size(), 0x22));

    console.Clear();
    TestImage floatOut(2, 2, kBlitRGBA32F, 0x22);
    EXPECT_FALSE(SoftwareBlit(floatOut.image, halves.image, kBlitBilinear));
    EXPECT_NE(console.Text().find("Bilinear floating-point blitter is not supported for different pixel formats"), std::string::npos);
    EXPECT_EQ(floatOut.bytes, std::vector<uint8_t>(floatOut.bytes.size(), 0x22));

    // The text searched for next is part of the previous message, so without clearing it would be
    // found even if nothing new was logged.
    console.Clear();
    TestImage argbOut(2, 2, kBlitARGB32F, 0x22), rgbaIn(4, 4, kBlitRGBA32F);
    // The formats differ only in channel order, and that is enough to refuse scaling.
    EXPECT_FALSE(SoftwareBlit(argbOut.image, rgbaIn.image, kBlitBilinear));
    EXPECT_NE(console.Text().find("not supported for different pixel formats"), std::string::npos);
}
} // namespace

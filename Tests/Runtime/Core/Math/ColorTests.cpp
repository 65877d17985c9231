/*
 * Checks colour parsing, the active colour space, the packed colour word, gradients and the
 * conversion of floats to 16-bit halves. The gradient tests fill the key arrays of a GradientNEW,
 * bake them into an OptimizedGradient with one merged list of times, and then inspect or evaluate
 * that list. Key times run from 0 to 65535, while Evaluate takes a float from 0 to 1. The colour
 * space provider is shared by the whole process, so its test has to remove the one it installs.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/Core/Math/Gradient.h"
#include "Runtime/Core/Math/HalfConversion.h"
#include "Runtime/Core/Math/HtmlColor.h"

TEST(HtmlColor, ParsesDigitsAndNames)
{
    struct Case
    {
        const char* text;
        bool parsed;
        PackedColorRGBA color;
    };
    const PackedColorRGBA white(255, 255, 255, 255);
    // Short forms double each digit, so the alpha 8 in #F008 becomes 0x88 = 136; without alpha
    // digits the colour is opaque. Names ignore case but must match in full, so a trailing space
    // is refused.
    const Case cases[] = {
        {"#f00", true, {255, 0, 0, 255}},
        {"#F008", true, {255, 0, 0, 136}},
        {"#00ff0080", true, {0, 255, 0, 128}},
        {"#12AbeF", true, {0x12, 0xAB, 0xEF, 255}},
        {"#12345", false, white},
        {"#1234567890", false, white},
        {"#ggg", false, white},
        {"#12345g", false, white},
        {"#", false, white},
        {"", false, white},
        {"Grey", true, {128, 128, 128, 255}},
        {"GREY", true, {128, 128, 128, 255}},
        {"gray", false, white},
        {"darkBlue", true, {0, 0, 160, 255}},
        {"magenta", true, {255, 0, 255, 255}},
        {"red ", false, white},
    };
    for (const Case& c : cases)
    {
        // Starts with a colour that no case expects, which proves that a failed parse overwrites
        // the output with opaque white.
        PackedColorRGBA out(1, 2, 3, 4);
        EXPECT_EQ(ParseHtmlColor(c.text, &out), c.parsed) << c.text;
        EXPECT_EQ(out, c.color) << c.text;
    }
}

TEST(ColorSpace, ComesFromTheInstalledProvider)
{
    // Holds only while no provider is installed, so code that leaves one behind earlier in the
    // same process would break this line.
    EXPECT_EQ(GetActiveColorSpace(), kUninitializedColorSpace);
    SetActiveColorSpaceProvider([] { return int(kLinearColorSpace); });
    EXPECT_EQ(GetActiveColorSpace(), kLinearColorSpace);
    SetActiveColorSpaceProvider(nullptr);
    EXPECT_EQ(GetActiveColorSpace(), kUninitializedColorSpace);
}

TEST(PackedColor, WordLayoutIsAlphaHighRedLow)
{
    // Four different bytes show any swap. The baked gradient colours are words that FromUInt32
    // unpacks below.
    EXPECT_EQ(PackedColorRGBA(0x11, 0x22, 0x33, 0x44).GetUInt32(), 0x44332211u);
}

TEST(Gradient, DefaultIsOpaqueWhite)
{
    GradientNEW gradient;
    EXPECT_EQ(gradient.m_NumColorKeys, 2);
    EXPECT_EQ(gradient.m_NumAlphaKeys, 2);
    EXPECT_EQ(gradient.m_Key[1], PackedColorRGBA(255, 255, 255, 255));
    // Entries beyond the two keys in use are zero, not white.
    EXPECT_EQ(gradient.m_Key[2], PackedColorRGBA(0, 0, 0, 0));
    EXPECT_EQ(gradient.m_ColorTime[1], 65535);

    OptimizedGradient baked;
    OptimizedGradient::Bake(gradient, &baked);
    EXPECT_EQ(baked.keyCount, 2);
    EXPECT_EQ(baked.times[0], 0u);
    EXPECT_EQ(baked.times[1], 65535u);
    EXPECT_EQ(baked.colors[0], 0xFFFFFFFFu);
    EXPECT_EQ(baked.colors[1], 0xFFFFFFFFu);
    // The factor for the span that ends at key 1 is 0x1000000 / 65535, which is 256 in whole
    // numbers, plus 1.
    EXPECT_EQ(baked.reciprocals[1], 257u);
}

TEST(Gradient, RepairsKeyCountsReadFromFiles)
{
    GradientNEW gradient;
    gradient.m_Key[0] = PackedColorRGBA(10, 20, 30, 40);
    gradient.m_Key[1] = PackedColorRGBA(99, 99, 99, 99);
    gradient.m_ColorTime[0] = 500;
    gradient.m_NumColorKeys = 1;
    gradient.m_NumAlphaKeys = 0;
    // With a single key, its colour is copied to the second slot and the times are set to the full
    // range, so the old 500 becomes 0. A count of zero is raised to two in the same way.
    gradient.ValidateKeyCounts();
    EXPECT_EQ(gradient.m_NumColorKeys, 2);
    EXPECT_EQ(gradient.m_NumAlphaKeys, 2);
    EXPECT_EQ(gradient.m_Key[1], PackedColorRGBA(10, 20, 30, 40));
    EXPECT_EQ(gradient.m_ColorTime[0], 0);
    EXPECT_EQ(gradient.m_ColorTime[1], 65535);
    EXPECT_EQ(gradient.m_AlphaTime[1], 65535);

    // Counts above the eight keys are cut to eight, and baking never reads past them.
    gradient.m_NumColorKeys = 200;
    gradient.m_NumAlphaKeys = 255;
    OptimizedGradient baked;
    OptimizedGradient::Bake(gradient, &baked);
    // Eight colour and eight alpha times can give at most 16 different entries. Baking comes
    // before the repair here, so it has to limit the counts itself.
    EXPECT_LE(baked.keyCount, 16);
    gradient.ValidateKeyCounts();
    EXPECT_EQ(gradient.m_NumColorKeys, 8);
    EXPECT_EQ(gradient.m_NumAlphaKeys, 8);
}

TEST(Gradient, BakesEveryKeyTimeOnceWithSampledColours)
{
    GradientNEW gradient;
    gradient.m_Key[0] = PackedColorRGBA(0, 0, 0, 255);
    // One key array holds both tracks: red, green and blue use the colour times, and the alpha
    // byte uses the alpha times. This entry's colour is reached at 65535 but its alpha already at
    // 32768.
    gradient.m_Key[1] = PackedColorRGBA(200, 100, 50, 0);
    gradient.m_ColorTime[0] = 0;
    gradient.m_ColorTime[1] = 65535;
    // Alpha keys at 0 and 32768: the colour key at 0 and the alpha key at 0 share one baked entry.
    gradient.m_AlphaTime[0] = 0;
    gradient.m_AlphaTime[1] = 32768;

    OptimizedGradient baked;
    OptimizedGradient::Bake(gradient, &baked);
    ASSERT_EQ(baked.keyCount, 3);
    EXPECT_EQ(baked.times[0], 0u);
    EXPECT_EQ(baked.times[1], 32768u);
    EXPECT_EQ(baked.times[2], 65535u);

    PackedColorRGBA start = PackedColorRGBA::FromUInt32(baked.colors[0]);
    PackedColorRGBA middle = PackedColorRGBA::FromUInt32(baked.colors[1]);
    PackedColorRGBA end = PackedColorRGBA::FromUInt32(baked.colors[2]);
    EXPECT_EQ(start, PackedColorRGBA(0, 0, 0, 255));
    // Halfway along the colour keys; the alpha has reached its second key.
    EXPECT_NEAR(middle.r, 100, 1);
    EXPECT_NEAR(middle.g, 50, 1);
    EXPECT_NEAR(middle.b, 25, 1);
    EXPECT_EQ(middle.a, 0);
    EXPECT_EQ(end, PackedColorRGBA(200, 100, 50, 0));
    // 0x1000000 / 32768 = 512, so the factor is 513. The next span is one unit shorter and also
    // rounds down to 512.
    EXPECT_EQ(baked.reciprocals[1], 0x1000000u / 32768u + 1u);
    EXPECT_EQ(baked.reciprocals[2], 0x1000000u / (65535u - 32768u) + 1u);

    EXPECT_EQ(baked.Evaluate(0.0f), start);
    EXPECT_EQ(baked.Evaluate(1.0f), end);
    EXPECT_EQ(baked.Evaluate(-3.0f), start);
    // NaN fails every ordered comparison, so it needs defined handling; like values below 0 it
    // yields the first key.
    EXPECT_EQ(baked.Evaluate(std::numeric_limits<float>::quiet_NaN()), start);
    // Time 0.25 is a quarter of the way along the colour keys, 200 / 4 = 50, but halfway to the
    // alpha key at 32768, so alpha is about 128.
    PackedColorRGBA quarter = baked.Evaluate(0.25f);
    EXPECT_NEAR(quarter.r, 50, 1);
    EXPECT_NEAR(quarter.a, 128, 1);
}

TEST(HalfConversion, TruncatesAndSaturates)
{
    struct Case
    {
        float value;
        uint16_t half;
    };
    // 65520 would round to infinity, but cutting off the extra bits leaves 65504, 0x7BFF. Values
    // too large, such as 1e6, become infinity, and 1e-8 is below the smallest half, 2^-24, so it
    // becomes 0. Between 2^-24 and 2^-14 the results are denormal: 2^-15 is 512 steps of 2^-24, or
    // 0x0200.
    const Case cases[] = {
        {1.0f, 0x3C00},
        {65520.0f, 0x7BFF},
        {1e-8f, 0x0000},
        {-2.0f, 0xC000},
        {0.5f, 0x3800},
        {1e6f, 0x7C00},
        {-std::numeric_limits<float>::infinity(), 0xFC00},
        {std::ldexp(1.0f, -15), 0x0200},
        {std::ldexp(1.0f, -24), 0x0001},
        {-0.0f, 0x8000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FloatToHalf(c.value), c.half) << c.value;
    // The mask covers the exponent and the top mantissa bit, which mark a quiet NaN. The sign and
    // remaining bits may be anything.
    EXPECT_EQ(FloatToHalf(std::numeric_limits<float>::quiet_NaN()) & 0x7E00, 0x7E00);

    HalfConversionTable table;
    EXPECT_FALSE(table.built);
    // The table starts unbuilt and is filled here, before its first conversion.
    table.Build();
    EXPECT_TRUE(table.built);
    EXPECT_EQ(table.Convert(1.0f), 0x3C00);
}

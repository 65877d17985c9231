/*
 * Checks the decode multipliers and exponents chosen for a texture's usage mode and colour space,
 * then how an intensity scales them, and last the table-driven conversion from float to half. The
 * colour tests compare all four components through ExpectValues.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Runtime/Textures/TextureColorValues.h"

namespace
{
void ExpectValues(const TextureDecodeValues& v, float x, float y, float z, float w)
{
    EXPECT_FLOAT_EQ(v.x, x);
    EXPECT_FLOAT_EQ(v.y, y);
    EXPECT_FLOAT_EQ(v.z, z);
    EXPECT_FLOAT_EQ(v.w, w);
}
} // namespace

TEST(TextureColorValues, HDRDecodeValuesByUsageMode)
{
    struct Case
    {
        int usage;
        bool linear;
        float x, y, z;
    };
    // Modes 2 and 5 give 5 with exponent 1 in gamma space, but 5^2.2 with exponent 2.2 in linear
    // space. Modes outside the known ones, including -1, fall back to a multiplier of 1.
    const Case cases[] = {{1, false, 2.0f, 0.01f, 0},     {7, true, 2.0f, 0.01f, 0},  {2, false, 5.0f, 1.0f, 0},
                          {5, true, 34.493244f, 2.2f, 0}, {2, true, 34.493244f, 2.2f, 0}, {4, true, 2.0f, 0.01f, -1.0f},
                          {0, true, 1.0f, 0.01f, 0},      {3, false, 1.0f, 0.01f, 0}, {-1, false, 1.0f, 0.01f, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.usage);
        ExpectValues(GetTextureHDRDecodeValues(c.usage, c.linear), c.x, c.y, c.z, 0);
    }
    EXPECT_NEAR(std::pow(5.0f, 2.2f), 34.493244f, 1e-4f);
}

TEST(TextureColorValues, IntensityScalesTheMultiplier)
{
    ExpectValues(ConvertColorValueForColorSpace(0, false, 0.5f), 0.5f, 0.01f, 0, 0);
    // In linear space mode 0 sends the intensity through the sRGB curve: 0.5 becomes about 0.214,
    // while 0.02 lies on the curve's straight part and is divided by 12.92.
    ExpectValues(ConvertColorValueForColorSpace(0, true, 0.5f), std::pow((0.5f + 0.055f) / 1.055f, 2.4f), 0.01f, 0, 0);
    ExpectValues(ConvertColorValueForColorSpace(0, true, 0.02f), 0.02f / 12.92f, 0.01f, 0, 0);
    ExpectValues(ConvertColorValueForColorSpace(1, true, 3.0f), 6.0f, 0.01f, 0, 0);
    ExpectValues(ConvertColorValueForColorSpace(5, false, 2.0f), 10.0f, 1.0f, 0, 0);
    // The intensity is raised to 2.2 as well, so 2 multiplies by about 4.59. Modes 4 and 6 below
    // ignore it.
    ExpectValues(ConvertColorValueForColorSpace(2, true, 2.0f), 34.493244f * std::pow(2.0f, 2.2f), 2.2f, 0, 0);
    ExpectValues(ConvertColorValueForColorSpace(4, true, 3.0f), 2.0f, 0.01f, -1.0f, 0);
    ExpectValues(ConvertColorValueForColorSpace(6, true, 3.0f), 1.0f, 0.01f, 0, 0);
}

TEST(TextureColorValues, FloatToHalfTruncatesThroughTheSharedTable)
{
    HalfConversionTable tables;
    // Clearing the flag makes the first conversion build the table, which is checked after the
    // loop.
    tables.built = false;
    struct Case
    {
        float value;
        uint16_t half;
    };
    // The rows cover the range ends: 65536 is too large and becomes infinity, 2^-24 is the
    // smallest half above zero, and 2^-26 drops to zero.
    const Case cases[] = {{1.0f, 0x3C00},
                          {1.00048828f, 0x3C00}, // half an ulp: truncated
                          {1.0009765625f, 0x3C01},
                          {65536.0f, 0x7C00},
                          {-2.0f, 0xC000},
                          {std::ldexp(1.0f, -24), 0x0001},
                          {std::ldexp(1.0f, -26), 0x0000},
                          {std::numeric_limits<float>::infinity(), 0x7C00}};
    for (const Case& c : cases)
        EXPECT_EQ(ConvertFloatToHalf(tables, c.value), c.half) << c.value;
    EXPECT_TRUE(tables.built);
    EXPECT_EQ(ConvertFloatToHalf(tables, 0.5f), GetHalfConversionTable().Convert(0.5f));
}

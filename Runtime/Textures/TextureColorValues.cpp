/*
 * Turns a texture's usage mode into the multiplier and exponent a shader decodes with, optionally
 * scaled by an intensity, and converts floats to half precision through tables the caller owns.
 */
#include "Runtime/Textures/TextureColorValues.h"

#include <cmath>

namespace
{
// 5 raised to 2.2: the linear-space multiplier of the 5x HDR encodings.
constexpr float kLinearHDRMultiplier = 34.493244f;

// Follows the sRGB curve below 1 and a plain 2.2 power from 1 upward; both give 1 at 1, so the two
// join there without a jump.
float GammaToLinear(float value)
{
    if (value <= 0.04045f)
        return value / 12.92f;
    if (value < 1.0f)
        return std::pow((value + 0.055f) / 1.055f, 2.4f);
    return std::pow(value, 2.2f);
}
} // namespace

TextureDecodeValues GetTextureHDRDecodeValues(int usageMode, bool linear)
{
    switch (usageMode)
    {
        case 1:
        case 7: return {2.0f, 0.01f, 0.0f, 0.0f};
        case 2:
        case 5: return linear ? TextureDecodeValues{kLinearHDRMultiplier, 2.2f, 0.0f, 0.0f}
                              : TextureDecodeValues{5.0f, 1.0f, 0.0f, 0.0f};
        case 4: return {2.0f, 0.01f, -1.0f, 0.0f};
        default: return {1.0f, 0.01f, 0.0f, 0.0f};
    }
}

TextureDecodeValues ConvertColorValueForColorSpace(int usageMode, bool linear, float intensity)
{
    TextureDecodeValues values = GetTextureHDRDecodeValues(usageMode, linear);
    switch (usageMode)
    {
        case 0: values.x = linear ? GammaToLinear(intensity) : intensity; break;
        case 1:
        case 7: values.x = 2.0f * intensity; break;
        case 2:
        // For intensity 2, gamma space gives 10 and linear space 34.49 * 2^2.2, about 158.5, which
        // is 10^2.2.
        case 5: values.x = linear ? kLinearHDRMultiplier * GammaToLinear(intensity) : 5.0f * intensity; break;
        default: break;
    }
    return values;
}

uint16_t ConvertFloatToHalf(HalfConversionTable& tables, float value)
{
    if (!tables.built)
        tables.Build();
    return tables.Convert(value);
}

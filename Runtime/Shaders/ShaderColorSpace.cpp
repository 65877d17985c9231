/*
 * Converts single channel values between gamma and linear space with the piecewise sRGB curve,
 * switching to a plain power curve from 1 upwards.
 */
#include "Runtime/Shaders/ShaderColorSpace.h"

#include <cmath>

#include "Runtime/Core/Math/ColorSpace.h"

float GammaToLinearValue(float value)
{
    if (value <= 0.04045f)
        return value / 12.92f;
    if (value < 1.0f)
        return std::pow((value + 0.055f) / 1.055f, 2.4f);
    return std::pow(value, 2.2f);
}

float LinearToGammaValue(float value)
{
    // Negative input becomes 0, whereas GammaToLinearValue keeps its sign.
    if (value <= 0.0f)
        return 0.0f;
    if (value <= 0.0031308f)
        return 12.92f * value;
    if (value < 1.0f)
        return 1.055f * std::pow(value, 0.41666f) - 0.055f;
    return std::pow(value, 0.45454547f);
}

bool ColorPropertiesAreLinear()
{
    return GetActiveColorSpace() == kLinearColorSpace;
}

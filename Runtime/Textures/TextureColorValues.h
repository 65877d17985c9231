#pragma once
// Small numeric conversions that texture users need: the HDR decode values a shader reads beside a
// texture (published as the property's name followed by "_HDR"), the same values scaled by an
// intensity (reflection probes), and the truncating table-driven float-to-half conversion that
// half-precision shader constants are written with.
//
// Pure functions of their arguments, any thread; ConvertFloatToHalf fills the caller's table on
// first use without a lock (the render code calls it on the main thread).
#include <cstdint>

#include "Runtime/Core/Math/HalfConversion.h"

// Shaders decode a colour as x * alpha^y; z and w carry the usage mode's other terms.
struct TextureDecodeValues
{
    float x, y, z, w;
};

// usageMode: the texture's usage mode; linear: the active colour space is linear and the texture's
// colour-space flag is set. Modes 1 and 7 give (2, 0.01, 0, 0); 2 and 5 (5, 1, 0, 0) in gamma space
// and (5^2.2, 2.2, 0, 0) in linear space; 4 (2, 0.01, -1, 0); every other (1, 0.01, 0, 0).
TextureDecodeValues GetTextureHDRDecodeValues(int usageMode, bool linear);
// The values above with the multiplier scaled by intensity (taken to linear space where the
// multiplier is); modes 4 and above other than 5 and 7 keep the unscaled values.
TextureDecodeValues ConvertColorValueForColorSpace(int usageMode, bool linear, float intensity);

// Truncates the mantissa (1.00048828125 gives 0x3C00); builds tables on first use.
uint16_t ConvertFloatToHalf(HalfConversionTable& tables, float value);

#pragma once
// Half-float conversions of the blitter. Halves widen to floats exactly through a 65,536-entry table.
// Floats narrow to halves rounding to nearest with ties away from zero (1.00048828125 gives 0x3C01),
// unlike the truncating FloatToHalf of the math library: blits of colours must not lose the upper
// half step. Subnormal halves are produced from floats of exponent 102-112, smaller values become +0,
// ±0 gives +0, overflow gives ±infinity, NaN stays NaN.
//
// Tables are built once on first use (thread-safe); any thread.
#include <cstdint>

float HalfToFloat(uint16_t half);
uint16_t FloatToHalfRounded(float value);

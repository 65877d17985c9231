#pragma once
// Private to the blitter: the bilinear row of the 128-bit float formats over the four-wide float
// layer, one pixel per vector. One multiply and one add per lane and step, never fused, so the scalar
// and the native backends give the same bits.
#include <cstring>

#include "Runtime/Core/Math/Simd.h"
#include "Runtime/Textures/BlitterRows.h"

template <class B>
void FloatBilinearRow(uint8_t* destination, const ScaleRowSource& source, size_t count)
{
    typedef typename B::float4 float4;
    const float fy = float(source.fractionY) / 65536.0f;
    const float4 weightY1 = B::Splat(fy);
    const float4 weightY0 = B::Splat(1.0f - fy);
    const float* row0 = reinterpret_cast<const float*>(source.row0);
    const float* row1 = reinterpret_cast<const float*>(source.row1);
    float* out = reinterpret_cast<float*>(destination);
    const uint64_t last = source.width - 1;
    uint64_t x = source.start;
    for (size_t i = 0; i < count; ++i, x += source.step)
    {
        const uint64_t column = x >> 16;
        const uint64_t next = column < last ? column + 1 : last;
        const float fx = float(uint32_t(x & 0xFFFF)) / 65536.0f;
        const float4 weightX1 = B::Splat(fx);
        const float4 weightX0 = B::Splat(1.0f - fx);
        const float4 top = B::Add(B::Mul(B::Load(row0 + column * 4), weightX0), B::Mul(B::Load(row0 + next * 4), weightX1));
        const float4 bottom = B::Add(B::Mul(B::Load(row1 + column * 4), weightX0), B::Mul(B::Load(row1 + next * 4), weightX1));
        B::Store(out + i * 4, B::Add(B::Mul(top, weightY0), B::Mul(bottom, weightY1)));
    }
}

// The SIMD rows: the hot conversions and the four-byte bilinear scaler over the integer lanes of
// PixelSimd.h, and the 128-bit float scaler over the float layer. Each gives the scalar reference
// row's bytes exactly (integer lanes; float lanes without fused operations).
#include "Runtime/Textures/BlitterFloatKernel.h"
#include "Runtime/Textures/BlitterPixels.h"
#include "Runtime/Textures/PixelSimd.h"

namespace
{
// RGBA32 <-> BGRA32: bytes 0 and 2 of every pixel change places; four pixels per vector.
template <class B>
void SwapRedBlueRow(uint8_t* destination, const uint8_t* source, size_t count)
{
    const typename B::int128 keep = B::Splat32(0xFF00FF00u), low = B::Splat32(0xFFu), high = B::Splat32(0xFF0000u);
    size_t i = 0;
    for (; i + 4 <= count; i += 4)
    {
        const typename B::int128 v = B::Load(source + i * 4);
        B::Store(destination + i * 4,
                 B::Or(B::And(v, keep), B::Or(B::And(B::template ShiftRight32<16>(v), low), B::And(B::template ShiftLeft32<16>(v), high))));
    }
    ConvertRowScalar<kBlitRGBA32, kBlitBGRA32>(destination + i * 4, source + i * 4, count - i);
}

// RGBA32 -> RGB565, truncating each channel; four pixels per vector.
template <class B>
void RGBA32ToRGB565Row(uint8_t* destination, const uint8_t* source, size_t count)
{
    const typename B::int128 red = B::Splat32(0xF8u), green = B::Splat32(0x7E0u), blue = B::Splat32(0x1Fu);
    size_t i = 0;
    for (; i + 4 <= count; i += 4)
    {
        const typename B::int128 v = B::Load(source + i * 4);
        const typename B::int128 r = B::template ShiftLeft32<8>(B::And(v, red));
        const typename B::int128 g = B::And(B::template ShiftRight32<5>(v), green);
        const typename B::int128 b = B::And(B::template ShiftRight32<19>(v), blue);
        B::StoreLow16Of32(destination + i * 2, B::Or(r, B::Or(g, b)));
    }
    ConvertRowScalar<kBlitRGBA32, kBlitRGB565>(destination + i * 2, source + i * 4, count - i);
}

// The exact 2:1 case of the bilinear row: every horizontal and vertical fraction is one half, so each
// pass is a truncating byte average of neighbours, four destination pixels per step. Returns how many
// pixels it wrote (a multiple of four; the caller's general loop does the rest).
template <class B>
size_t BilinearFourByteHalvingRow(uint8_t* destination, const ScaleRowSource& source, size_t count)
{
    if (source.step != 0x20000 || (source.start & 0xFFFF) != 0x8000 || (source.fractionY >> 8) != 128)
        return 0;
    const uint64_t first = source.start >> 16;
    // The right neighbour of the last pixel written must be a real column, not the clamped edge.
    const size_t groups = count / 4;
    if (groups == 0 || first + groups * 8 > source.width)
        return 0;
    const uint8_t* row0 = source.row0 + first * 4;
    const uint8_t* row1 = source.row1 + first * 4;
    for (size_t g = 0; g < groups; ++g)
    {
        const typename B::int128 a0 = B::Load(row0 + g * 32), a1 = B::Load(row0 + g * 32 + 16);
        const typename B::int128 b0 = B::Load(row1 + g * 32), b1 = B::Load(row1 + g * 32 + 16);
        const typename B::int128 top = B::FloorAverage8(B::Even32(a0, a1), B::Odd32(a0, a1));
        const typename B::int128 bottom = B::FloorAverage8(B::Even32(b0, b1), B::Odd32(b0, b1));
        B::Store(destination + g * 16, B::FloorAverage8(top, bottom));
    }
    return groups * 4;
}

// Bilinear over four-byte pixels with 8-bit fractions, two destination pixels per vector: the eight
// 16-bit lanes hold both pixels' channels, and every product stays below 65536 (255 x 256).
template <class B>
void BilinearFourByteRow(uint8_t* destination, const ScaleRowSource& source, size_t count)
{
    typedef typename B::int128 int128;
    const uint32_t fy = source.fractionY >> 8;
    const int128 weightY0 = B::Splat16x2(256 - fy, 256 - fy), weightY1 = B::Splat16x2(fy, fy);
    const uint8_t* row0 = source.row0;
    const uint8_t* row1 = source.row1;
    const uint64_t last = source.width - 1;
    size_t i = BilinearFourByteHalvingRow<B>(destination, source, count);
    uint64_t x = source.start + i * source.step;

    // Pairs whose right neighbours are real columns: one 8-byte load holds a pixel and its neighbour.
    // The 16-bit fractions live in the lanes and wrap exactly as the positions' low halves do.
    int128 fraction = B::Splat16x2(uint32_t(x & 0xFFFF), uint32_t((x + source.step) & 0xFFFF));
    const uint32_t advance = uint32_t((2 * source.step) & 0xFFFF);
    const int128 fractionStep = B::Splat16x2(advance, advance), one = B::Splat16x2(256, 256);
    for (; i + 2 <= count; i += 2)
    {
        const uint64_t x1 = x + source.step;
        const uint64_t c0 = x >> 16, c1 = x1 >> 16;
        if (c1 >= last)
            break;
        const int128 right = B::template ShiftRight16<8>(fraction);
        const int128 left = B::Sub16(one, right);
        const int128 weights0 = B::InterleaveLow64(left, right), weights1 = B::InterleaveHigh64(left, right);
        const int128 p0 = B::Mul16(B::LoadWiden8(row0 + c0 * 4), weights0), p1 = B::Mul16(B::LoadWiden8(row0 + c1 * 4), weights1);
        const int128 q0 = B::Mul16(B::LoadWiden8(row1 + c0 * 4), weights0), q1 = B::Mul16(B::LoadWiden8(row1 + c1 * 4), weights1);
        const int128 top = B::template ShiftRight16<8>(B::Add16(B::InterleaveLow64(p0, p1), B::InterleaveHigh64(p0, p1)));
        const int128 bottom = B::template ShiftRight16<8>(B::Add16(B::InterleaveLow64(q0, q1), B::InterleaveHigh64(q0, q1)));
        B::StoreNarrow16(destination + i * 4, B::template ShiftRight16<8>(B::Add16(B::Mul16(top, weightY0), B::Mul16(bottom, weightY1))));
        fraction = B::Add16(fraction, fractionStep);
        x = x1 + source.step;
    }
    for (; i + 2 <= count; i += 2)
    {
        const uint64_t x1 = x + source.step;
        const uint64_t c0 = x >> 16, c1 = x1 >> 16;
        const uint64_t n0 = c0 < last ? c0 + 1 : last, n1 = c1 < last ? c1 + 1 : last;
        const uint32_t fx0 = uint32_t(x & 0xFFFF) >> 8, fx1 = uint32_t(x1 & 0xFFFF) >> 8;
        const int128 weightX0 = B::Splat16x2(256 - fx0, 256 - fx1), weightX1 = B::Splat16x2(fx0, fx1);
        const int128 top = B::template ShiftRight16<8>(B::Add16(B::Mul16(B::LoadWiden4x2(row0 + c0 * 4, row0 + c1 * 4), weightX0),
                                                                 B::Mul16(B::LoadWiden4x2(row0 + n0 * 4, row0 + n1 * 4), weightX1)));
        const int128 bottom = B::template ShiftRight16<8>(B::Add16(B::Mul16(B::LoadWiden4x2(row1 + c0 * 4, row1 + c1 * 4), weightX0),
                                                                    B::Mul16(B::LoadWiden4x2(row1 + n0 * 4, row1 + n1 * 4), weightX1)));
        B::StoreNarrow16(destination + i * 4, B::template ShiftRight16<8>(B::Add16(B::Mul16(top, weightY0), B::Mul16(bottom, weightY1))));
        x = x1 + source.step;
    }
    if (i < count)
    {
        const uint64_t column = x >> 16;
        const uint64_t next = column < last ? column + 1 : last;
        const uint32_t fx = uint32_t(x & 0xFFFF) >> 8;
        for (int c = 0; c < 4; ++c)
        {
            const uint32_t h0 = (row0[column * 4 + c] * (256 - fx) + row0[next * 4 + c] * fx) >> 8;
            const uint32_t h1 = (row1[column * 4 + c] * (256 - fx) + row1[next * 4 + c] * fx) >> 8;
            destination[i * 4 + c] = uint8_t((h0 * (256 - fy) + h1 * fy) >> 8);
        }
    }
}

template <class B>
BlitterRows BuildRows()
{
    BlitterRows rows = GetScalarBlitterRows();
    rows.convert[kBlitRGBA32][kBlitBGRA32] = &SwapRedBlueRow<B>;
    rows.convert[kBlitBGRA32][kBlitRGBA32] = &SwapRedBlueRow<B>;
    rows.convert[kBlitRGBA32][kBlitRGB565] = &RGBA32ToRGB565Row<B>;
    for (BlitterFormat format : {kBlitBGRA32, kBlitRGBA32, kBlitARGB32, kBlitABGR32})
        rows.bilinear[format] = &BilinearFourByteRow<B>;
    return rows;
}
} // namespace

const BlitterRows& GetNativeBlitterRows()
{
#if ZENTU_HAS_PIXEL_SIMD
    static const BlitterRows rows = [] {
        BlitterRows native = BuildRows<simd::NativePixelBackend>();
        native.bilinearFloat4 = &FloatBilinearRow<simd::NativeBackend>;
        return native;
    }();
    return rows;
#else
    return GetScalarBlitterRows();
#endif
}

const BlitterRows& GetScalarBackendBlitterRows()
{
    static const BlitterRows rows = BuildRows<simd::ScalarPixelBackend>();
    return rows;
}

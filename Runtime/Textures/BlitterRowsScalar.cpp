// The scalar reference rows. Built without the auto-vectoriser (see CMakeLists.txt): they are what the
// SIMD rows are checked against.
#include <cstring>

#include "Runtime/Textures/BlitterFloatKernel.h"
#include "Runtime/Textures/BlitterPixels.h"

namespace
{
// Copies whole pixels from row0 without blending, so one routine serves every format of the same
// size; row1 and fractionY go unread. There is no clamp: start and step must keep x >> 16 inside
// the row. Shrinking 4 pixels to 2 gives step 131072 and start 65536, which picks columns 1 and 3.
template <int kBytes>
void NearestRow(uint8_t* destination, const ScaleRowSource& source, size_t count)
{
    uint64_t x = source.start;
    for (size_t i = 0; i < count; ++i, x += source.step)
        std::memcpy(destination + i * kBytes, source.row0 + (x >> 16) * kBytes, kBytes);
}

// Bilinear over every byte of a pixel of kBytes bytes, 8-bit fractions.
template <int kBytes>
void BilinearBytesRow(uint8_t* destination, const ScaleRowSource& source, size_t count)
{
    // Only the top 8 bits of the fraction count: 0x8000 becomes 128. The two weights, 256 - fy and
    // fy, sum to 256, so a blend of bytes stays within 0..255 after the shift.
    const uint32_t fy = source.fractionY >> 8;
    // The width must be at least 1; zero would wrap to a huge value and disable the clamp of next.
    const uint64_t last = source.width - 1;
    uint64_t x = source.start;
    for (size_t i = 0; i < count; ++i, x += source.step)
    {
        const uint64_t column = x >> 16;
        const uint64_t next = column < last ? column + 1 : last;
        const uint32_t fx = uint32_t(x & 0xFFFF) >> 8;
        for (int c = 0; c < kBytes; ++c)
        {
            // The horizontal blend is cut to 8 bits before the vertical one. 10 and 21 at fx 128
            // give 3968 >> 8 = 15, not 15.5 carried on. The SIMD rows truncate at the same points,
            // so rounding here would break the byte match.
            const uint32_t h0 = (source.row0[column * kBytes + c] * (256 - fx) + source.row0[next * kBytes + c] * fx) >> 8;
            const uint32_t h1 = (source.row1[column * kBytes + c] * (256 - fx) + source.row1[next * kBytes + c] * fx) >> 8;
            destination[i * kBytes + c] = uint8_t((h0 * (256 - fy) + h1 * fy) >> 8);
        }
    }
}

// Bilinear over the fields of a 16-bit packed pixel, with fractions of kFractionBits bits.
template <int kFractionBits, uint32_t... kFieldMasks>
void BilinearPackedRow(uint8_t* destination, const ScaleRowSource& source, size_t count)
{
    // The weights are out of K: 32 for 5 fraction bits, where a half is 16, and 16 for 4 bits,
    // where a half is 8.
    constexpr uint32_t K = 1u << kFractionBits;
    const uint32_t fy = source.fractionY >> (16 - kFractionBits);
    const uint64_t last = source.width - 1;
    uint64_t x = source.start;
    for (size_t i = 0; i < count; ++i, x += source.step)
    {
        const uint64_t column = x >> 16;
        const uint64_t next = column < last ? column + 1 : last;
        const uint32_t fx = uint32_t(x & 0xFFFF) >> (16 - kFractionBits);
        const uint32_t a = Load16(source.row0 + column * 2), b = Load16(source.row0 + next * 2);
        const uint32_t c = Load16(source.row1 + column * 2), d = Load16(source.row1 + next * 2);
        uint32_t result = 0;
        for (uint32_t mask : {kFieldMasks...})
        {
            // The count of trailing zeros is undefined for 0, so no field mask may be empty. For
            // 0x07E0 the shift is 5.
            const int shift = __builtin_ctz(mask);
            // Each field is moved down to bit 0 and blended alone, so nothing carries into its
            // neighbour. Green 63 beside 0 at fx 16 gives 63 x 16 / 32 = 31. As the weights sum to
            // K, the result still fits the field.
            const uint32_t h0 = (((a & mask) >> shift) * (K - fx) + ((b & mask) >> shift) * fx) / K;
            const uint32_t h1 = (((c & mask) >> shift) * (K - fx) + ((d & mask) >> shift) * fx) / K;
            result |= ((h0 * (K - fy) + h1 * fy) / K) << shift;
        }
        Store16(destination + i * 2, result);
    }
}

template <BlitterFormat S, BlitterFormat D>
void Direct(BlitterRows& rows)
{
    rows.convert[S][D] = &ConvertRowScalar<S, D>;
}

// Registers both directions together, because a two-step conversion needs F as its source in one
// step and as its destination in the other.
template <BlitterFormat F>
void ToAndFromBGRA32(BlitterRows& rows)
{
    Direct<F, kBlitBGRA32>(rows);
    Direct<kBlitBGRA32, F>(rows);
}

BlitterRows BuildScalarRows()
{
    // Slots not filled below must be null, since null is how a missing direct converter or scaler
    // is recognised.
    BlitterRows rows = {};
    ToAndFromBGRA32<kBlitA8>(rows);
    ToAndFromBGRA32<kBlitL8>(rows);
    ToAndFromBGRA32<kBlitRGB565>(rows);
    ToAndFromBGRA32<kBlitBGR24>(rows);
    ToAndFromBGRA32<kBlitARGB4444>(rows);
    ToAndFromBGRA32<kBlitRGB24>(rows);
    ToAndFromBGRA32<kBlitRGBA32>(rows);
    ToAndFromBGRA32<kBlitRGBA4444>(rows);
    ToAndFromBGRA32<kBlitARGB32>(rows);
    ToAndFromBGRA32<kBlitABGR32>(rows);
    Direct<kBlitL8, kBlitRGB565>(rows);
    Direct<kBlitL8, kBlitBGR24>(rows);
    Direct<kBlitL8, kBlitARGB4444>(rows);
    Direct<kBlitRGB565, kBlitL8>(rows);
    Direct<kBlitRGB565, kBlitBGR24>(rows);
    Direct<kBlitRGB565, kBlitARGB4444>(rows);
    Direct<kBlitRGB565, kBlitRGB24>(rows);
    Direct<kBlitBGR24, kBlitL8>(rows);
    Direct<kBlitBGR24, kBlitRGB565>(rows);
    Direct<kBlitBGR24, kBlitARGB4444>(rows);
    Direct<kBlitARGB4444, kBlitL8>(rows);
    Direct<kBlitARGB4444, kBlitRGB565>(rows);
    Direct<kBlitARGB4444, kBlitBGR24>(rows);
    Direct<kBlitARGB4444, kBlitRGBA32>(rows);
    Direct<kBlitRGBA4444, kBlitRGBA32>(rows);
    Direct<kBlitARGB32, kBlitRGBA32>(rows);
    Direct<kBlitABGR32, kBlitRGBA32>(rows);
    // Not a listed pair, but the commonest narrowing of decoded images: one pass instead of two.
    Direct<kBlitRGBA32, kBlitRGB565>(rows);

    // The byte scaler treats all bytes of a pixel alike, so channel order is irrelevant and
    // formats of one size share an instance.
    rows.bilinear[kBlitA8] = rows.bilinear[kBlitL8] = &BilinearBytesRow<1>;
    rows.bilinear[kBlitBGR24] = rows.bilinear[kBlitRGB24] = &BilinearBytesRow<3>;
    rows.bilinear[kBlitBGRA32] = rows.bilinear[kBlitRGBA32] = &BilinearBytesRow<4>;
    rows.bilinear[kBlitARGB32] = rows.bilinear[kBlitABGR32] = &BilinearBytesRow<4>;
    rows.bilinear[kBlitRGB565] = &BilinearPackedRow<5, 0xF800, 0x07E0, 0x001F>;
    rows.bilinear[kBlitARGB4444] = rows.bilinear[kBlitRGBA4444] = &BilinearPackedRow<4, 0xF000, 0x0F00, 0x00F0, 0x000F>;

    rows.nearest[1] = &NearestRow<1>;
    rows.nearest[2] = &NearestRow<2>;
    rows.nearest[3] = &NearestRow<3>;
    rows.nearest[4] = &NearestRow<4>;
    rows.bilinearFloat4 = &FloatBilinearRow<simd::ScalarBackend>;
    return rows;
}
} // namespace

const BlitterRows& GetScalarBlitterRows()
{
    static const BlitterRows rows = BuildScalarRows();
    return rows;
}

// Each product is truncated before the sum, so the total cannot overflow a byte: white is 76 + 149
// + 29 = 254.
uint8_t BlitterLuminance(uint8_t r, uint8_t g, uint8_t b)
{
    struct LuminanceTable
    {
        uint8_t entries[256][3];
        LuminanceTable()
        {
            for (int i = 0; i < 256; ++i)
            {
                entries[i][0] = uint8_t(float(i) * 0.299f);
                entries[i][1] = uint8_t(float(i) * 0.587f);
                entries[i][2] = uint8_t(float(i) * 0.114f);
            }
        }
    };
    static const LuminanceTable table;
    return uint8_t(table.entries[r][0] + table.entries[g][1] + table.entries[b][2]);
}

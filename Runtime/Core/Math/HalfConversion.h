#pragma once
// Float to half conversion by table, for colours and texels written as 16-bit floats. The table holds,
// for each of the 256 float exponents, the half's exponent bits (base) and how far the mantissa moves
// right (shift). Mantissas are truncated, overflow gives infinity, NaN keeps its top mantissa bits.
#include <cstdint>
#include <cstring>

struct HalfConversionTable
{
    uint16_t base[256];
    uint8_t shift[256];
    bool built = false;

    // Fills base and shift and sets built.
    void Build();

    uint16_t Convert(float f) const
    {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        uint32_t exponent = (bits >> 23) & 0xFF;
        return uint16_t(base[exponent] | ((bits >> 16) & 0x8000) | ((bits & 0x7FFFFF) >> shift[exponent]));
    }
};

// A table built once for the whole process, on the first call (thread-safe); later calls cost nothing.
const HalfConversionTable& GetHalfConversionTable();
inline uint16_t FloatToHalf(float f)
{
    return GetHalfConversionTable().Convert(f);
}

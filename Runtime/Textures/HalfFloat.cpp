#include "Runtime/Textures/HalfFloat.h"

#include <cstring>

namespace
{
uint32_t HalfToFloatBits(uint32_t half)
{
    const uint32_t sign = (half & 0x8000) << 16;
    uint32_t exponent = (half >> 10) & 0x1F;
    uint32_t mantissa = half & 0x3FF;
    if (exponent == 0x1F)
        return sign | 0x7F800000 | (mantissa << 13);
    if (exponent == 0)
    {
        if (mantissa == 0)
            return sign;
        // Subnormal: normalise into a float exponent.
        exponent = 113;
        while ((mantissa & 0x400) == 0)
        {
            mantissa <<= 1;
            --exponent;
        }
        return sign | (exponent << 23) | ((mantissa & 0x3FF) << 13);
    }
    return sign | ((exponent + 112) << 23) | (mantissa << 13);
}

struct HalfTables
{
    float toFloat[65536];
    // Indexed by a float's sign-and-exponent (top 9 bits): the half's sign and exponent bits, non-zero
    // only for float exponents 113-141, where the rounding carry cannot overflow the half range.
    uint16_t signAndExponent[512];

    HalfTables()
    {
        for (uint32_t h = 0; h < 65536; ++h)
        {
            const uint32_t bits = HalfToFloatBits(h);
            std::memcpy(&toFloat[h], &bits, 4);
        }
        for (uint32_t i = 0; i < 512; ++i)
        {
            const uint32_t exponent = i & 0xFF;
            const uint32_t sign = (i & 0x100) << 7;
            signAndExponent[i] = exponent >= 113 && exponent <= 141 ? uint16_t(sign | ((exponent - 112) << 10)) : 0;
        }
    }
};

const HalfTables& GetHalfTables()
{
    static const HalfTables tables;
    return tables;
}

uint16_t FullFloatToHalf(uint32_t bits)
{
    const uint32_t sign = (bits >> 16) & 0x8000;
    const uint32_t exponent = (bits >> 23) & 0xFF;
    const uint32_t mantissa = bits & 0x7FFFFF;
    if (exponent == 0xFF)
    {
        if (mantissa == 0)
            return uint16_t(sign | 0x7C00);
        // A NaN whose payload lies below the top ten bits would read back as infinity: keep it quiet NaN.
        const uint32_t top = mantissa >> 13;
        return uint16_t(sign | 0x7C00 | (top != 0 ? top : 0x200));
    }
    if (exponent >= 142)
    {
        // 142 is the top half exponent; a rounding carry out of it reaches infinity on its own.
        if (exponent > 142)
            return uint16_t(sign | 0x7C00);
        return uint16_t(sign | ((30u << 10) + ((mantissa + 0x1000) >> 13)));
    }
    if (exponent >= 102 && exponent <= 112)
    {
        const uint32_t shift = 126 - exponent;
        const uint32_t value = ((mantissa | 0x800000) + (1u << (shift - 1))) >> shift;
        return uint16_t(sign | value);
    }
    return 0;
}
} // namespace

float HalfToFloat(uint16_t half)
{
    return GetHalfTables().toFloat[half];
}

uint16_t FloatToHalfRounded(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    const uint16_t signAndExponent = GetHalfTables().signAndExponent[bits >> 23];
    if (signAndExponent != 0)
        return uint16_t(signAndExponent + (((bits & 0x7FFFFF) + 0x1000) >> 13));
    return FullFloatToHalf(bits);
}

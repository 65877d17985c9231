#include "Runtime/Core/Math/HalfConversion.h"

void HalfConversionTable::Build()
{
    for (int i = 0; i < 256; ++i)
    {
        int e = i - 127;
        if (e < -24)
        {
            // Too small even for a denormal half: zero.
            base[i] = 0;
            shift[i] = 24;
        }
        else if (e < -14)
        {
            // Denormal halves: the implicit one moves into the mantissa.
            base[i] = uint16_t(0x0400 >> (-e - 14));
            shift[i] = uint8_t(-e - 1);
        }
        else if (e <= 15)
        {
            base[i] = uint16_t((e + 15) << 10);
            shift[i] = 13;
        }
        else if (e < 128)
        {
            // Overflow: infinity.
            base[i] = 0x7C00;
            shift[i] = 24;
        }
        else
        {
            // Infinity and NaN keep the top mantissa bits.
            base[i] = 0x7C00;
            shift[i] = 13;
        }
    }
    built = true;
}

const HalfConversionTable& GetHalfConversionTable()
{
    static const HalfConversionTable table = [] {
        HalfConversionTable t;
        t.Build();
        return t;
    }();
    return table;
}

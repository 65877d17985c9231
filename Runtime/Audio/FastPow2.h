#pragma once
// 2^x by a second-order polynomial on the fraction, x clamped to [-127, 127] (-127 and NaN give 0), within
// 0.6 % of the exact power: the audio code's power function where a block or a frame would otherwise
// call a library power (decibel conversions, smoothing coefficients). Inline, so that loops over
// arrays of values vectorise.
#include <cstdint>
#include <cstring>

inline float FastPow2(float x)
{
    // At -127 the power bits are 0 (a NaN is taken as -127); above 127 it would overflow the exponent bits.
    // The comparisons compile to min and max. The floor and its integer come from the float unit alone:
    // adding 1.5 x 2^23 rounds to a whole number in the low mantissa bits (int conversions and a library
    // floor each cost more than the whole polynomial).
    x = x >= -127.0f ? x : -127.0f;
    x = x <= 127.0f ? x : 127.0f;
    constexpr float kRound = 12582912.0f;
    float whole = (x + kRound) - kRound;
    whole -= whole > x ? 1.0f : 0.0f;
    const float f = x - whole;
    const float biased = whole + (kRound + 127.0f);
    uint32_t biasedBits;
    std::memcpy(&biasedBits, &biased, sizeof(biasedBits));
    const uint32_t powerBits = (biasedBits & 0x3FFFFFu) << 23;
    float power;
    std::memcpy(&power, &powerBits, sizeof(power));
    return power * (1.0f + 0.6822701f * f + 0.31772992f * f * f);
}

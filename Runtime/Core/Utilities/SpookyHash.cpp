#include "Runtime/Core/Utilities/SpookyHash.h"

#include <cstring>

namespace
{
// An odd constant with irregular bits; it fills the state words the seeds do not.
constexpr uint64_t kConstant = 0xdeadbeefdeadbeefull;
constexpr size_t kStateWords = 12;
constexpr size_t kBlockSize = kStateWords * 8; // 96
constexpr size_t kShortLimit = 2 * kBlockSize; // 192

inline uint64_t Rotate(uint64_t x, int k)
{
    return (x << k) | (x >> (64 - k));
}

// Words are assembled from bytes so that the hash is the same on every machine and no unaligned
// load is made; compilers turn this into a plain load on little-endian targets.
inline uint64_t Load64(const uint8_t* p)
{
    uint64_t value = 0;
    for (int i = 7; i >= 0; --i)
        value = value << 8 | p[i];
    return value;
}

inline uint32_t Load32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

struct LongState
{
    uint64_t h[kStateWords];
};

void Mix(const uint8_t* block, LongState& state)
{
    uint64_t* s = state.h;
    static constexpr int kRotations[kStateWords] = {11, 32, 43, 31, 17, 28, 39, 57, 55, 54, 22, 46};
    for (size_t i = 0; i < kStateWords; ++i)
    {
        s[i] += Load64(block + 8 * i);
        s[(i + 2) % kStateWords] ^= s[(i + 10) % kStateWords];
        s[(i + 11) % kStateWords] ^= s[i];
        s[i] = Rotate(s[i], kRotations[i]);
        s[(i + 11) % kStateWords] += s[(i + 1) % kStateWords];
    }
}

void EndPartial(LongState& state)
{
    uint64_t* h = state.h;
    static constexpr int kRotations[kStateWords] = {44, 15, 34, 21, 38, 33, 10, 13, 38, 53, 42, 54};
    for (size_t i = 0; i < kStateWords; ++i)
    {
        h[(i + 11) % kStateWords] += h[(i + 1) % kStateWords];
        h[(i + 2) % kStateWords] ^= h[(i + 11) % kStateWords];
        h[(i + 1) % kStateWords] = Rotate(h[(i + 1) % kStateWords], kRotations[i]);
    }
}

void End(const uint8_t* block, LongState& state)
{
    for (size_t i = 0; i < kStateWords; ++i)
        state.h[i] += Load64(block + 8 * i);
    EndPartial(state);
    EndPartial(state);
    EndPartial(state);
}

inline void ShortMix(uint64_t& h0, uint64_t& h1, uint64_t& h2, uint64_t& h3)
{
    h2 = Rotate(h2, 50); h2 += h3; h0 ^= h2;
    h3 = Rotate(h3, 52); h3 += h0; h1 ^= h3;
    h0 = Rotate(h0, 30); h0 += h1; h2 ^= h0;
    h1 = Rotate(h1, 41); h1 += h2; h3 ^= h1;
    h2 = Rotate(h2, 54); h2 += h3; h0 ^= h2;
    h3 = Rotate(h3, 48); h3 += h0; h1 ^= h3;
    h0 = Rotate(h0, 38); h0 += h1; h2 ^= h0;
    h1 = Rotate(h1, 37); h1 += h2; h3 ^= h1;
    h2 = Rotate(h2, 62); h2 += h3; h0 ^= h2;
    h3 = Rotate(h3, 34); h3 += h0; h1 ^= h3;
    h0 = Rotate(h0, 5);  h0 += h1; h2 ^= h0;
    h1 = Rotate(h1, 36); h1 += h2; h3 ^= h1;
}

inline void ShortEnd(uint64_t& h0, uint64_t& h1, uint64_t& h2, uint64_t& h3)
{
    h3 ^= h2; h2 = Rotate(h2, 15); h3 += h2;
    h0 ^= h3; h3 = Rotate(h3, 52); h0 += h3;
    h1 ^= h0; h0 = Rotate(h0, 26); h1 += h0;
    h2 ^= h1; h1 = Rotate(h1, 51); h2 += h1;
    h3 ^= h2; h2 = Rotate(h2, 28); h3 += h2;
    h0 ^= h3; h3 = Rotate(h3, 9);  h0 += h3;
    h1 ^= h0; h0 = Rotate(h0, 47); h1 += h0;
    h2 ^= h1; h1 = Rotate(h1, 54); h2 += h1;
    h3 ^= h2; h2 = Rotate(h2, 32); h3 += h2;
    h0 ^= h3; h3 = Rotate(h3, 25); h0 += h3;
    h1 ^= h0; h0 = Rotate(h0, 63); h1 += h0;
}

void ShortHash(const uint8_t* p, size_t length, uint64_t* hash1, uint64_t* hash2)
{
    size_t remainder = length % 32;
    uint64_t a = *hash1;
    uint64_t b = *hash2;
    uint64_t c = kConstant;
    uint64_t d = kConstant;

    if (length > 15)
    {
        const uint8_t* end = p + (length / 32) * 32;
        for (; p < end; p += 32)
        {
            c += Load64(p);
            d += Load64(p + 8);
            ShortMix(a, b, c, d);
            a += Load64(p + 16);
            b += Load64(p + 24);
        }
        if (remainder >= 16)
        {
            c += Load64(p);
            d += Load64(p + 8);
            ShortMix(a, b, c, d);
            p += 16;
            remainder -= 16;
        }
    }

    d += uint64_t(length) << 56;
    switch (remainder)
    {
    case 15:
        d += uint64_t(p[14]) << 48;
        [[fallthrough]];
    case 14:
        d += uint64_t(p[13]) << 40;
        [[fallthrough]];
    case 13:
        d += uint64_t(p[12]) << 32;
        [[fallthrough]];
    case 12:
        d += Load32(p + 8);
        c += Load64(p);
        break;
    case 11:
        d += uint64_t(p[10]) << 16;
        [[fallthrough]];
    case 10:
        d += uint64_t(p[9]) << 8;
        [[fallthrough]];
    case 9:
        d += uint64_t(p[8]);
        [[fallthrough]];
    case 8:
        c += Load64(p);
        break;
    case 7:
        c += uint64_t(p[6]) << 48;
        [[fallthrough]];
    case 6:
        c += uint64_t(p[5]) << 40;
        [[fallthrough]];
    case 5:
        c += uint64_t(p[4]) << 32;
        [[fallthrough]];
    case 4:
        c += Load32(p);
        break;
    case 3:
        c += uint64_t(p[2]) << 16;
        [[fallthrough]];
    case 2:
        c += uint64_t(p[1]) << 8;
        [[fallthrough]];
    case 1:
        c += uint64_t(p[0]);
        break;
    case 0:
        c += kConstant;
        d += kConstant;
    }
    ShortEnd(a, b, c, d);
    *hash1 = a;
    *hash2 = b;
}
} // namespace

void SpookyHash128(const void* bytes, size_t length, uint64_t* hash1, uint64_t* hash2)
{
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    if (length < kShortLimit)
    {
        ShortHash(p, length, hash1, hash2);
        return;
    }

    LongState state;
    for (size_t i = 0; i < kStateWords; ++i)
        state.h[i] = i % 3 == 0 ? *hash1 : i % 3 == 1 ? *hash2 : kConstant;

    const uint8_t* end = p + (length / kBlockSize) * kBlockSize;
    for (; p < end; p += kBlockSize)
        Mix(p, state);

    // The last partial block, zero-padded, with its length in the final byte.
    uint8_t last[kBlockSize] = {};
    size_t remainder = length % kBlockSize;
    std::memcpy(last, end, remainder);
    last[kBlockSize - 1] = uint8_t(remainder);
    End(last, state);

    *hash1 = state.h[0];
    *hash2 = state.h[1];
}

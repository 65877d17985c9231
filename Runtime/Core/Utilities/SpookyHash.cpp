/*
 * Turns a byte range and two 64-bit seeds into two 64-bit results by adds, xors and rotations.
 * SpookyHash128 sends lengths below kShortLimit to ShortHash, which keeps four state words and
 * finishes with ShortEnd; longer input goes through Mix block by block and ends in EndPartial.
 * Both routes write the caller's two words only after the last input byte is read. The rotation
 * counts, the order of the steps and the fill constant all shape the result, so changing one of
 * them changes the hashes produced.
 */
#include "Runtime/Core/Utilities/SpookyHash.h"

#include <bit>
#include <cstring>

namespace
{
// An odd constant with irregular bits; it fills the state words the seeds do not.
constexpr uint64_t kConstant = 0xdeadbeefdeadbeefull;
constexpr size_t kStateWords = 12;
constexpr size_t kBlockSize = kStateWords * 8; // 96
// Staying below 256 also lets a short message's length fit in one byte, which the shift by 56 in
// ShortHash relies on.
constexpr size_t kShortLimit = 2 * kBlockSize; // 192

// k must lie between 1 and 63: with 0 the right shift would be by 64, which is undefined. The
// callers here pass constants from 5 to 63.
inline uint64_t Rotate(uint64_t x, int k)
{
    return (x << k) | (x >> (64 - k));
}

// Little-endian words at any alignment, so the hash is the same on every machine.
inline uint64_t Load64(const uint8_t* p)
{
    uint64_t value;
    // Copying instead of casting the pointer avoids misaligned access and aliasing rules;
    // compilers usually reduce it to one load.
    std::memcpy(&value, p, sizeof(value));
    if constexpr (std::endian::native == std::endian::big)
        value = __builtin_bswap64(value);
    return value;
}

inline uint32_t Load32(const uint8_t* p)
{
    uint32_t value;
    std::memcpy(&value, p, sizeof(value));
    if constexpr (std::endian::native == std::endian::big)
        value = __builtin_bswap32(value);
    return value;
}

// One row per state word, like the algorithm's own tables.
// clang-format off

// One 96-byte block into the twelve state words. Written out in full: the compiler keeps the state
// in registers only when every index is a constant.
inline void Mix(const uint8_t* block, uint64_t& s0, uint64_t& s1, uint64_t& s2, uint64_t& s3, uint64_t& s4,
                uint64_t& s5, uint64_t& s6, uint64_t& s7, uint64_t& s8, uint64_t& s9, uint64_t& s10, uint64_t& s11)
{
    // Row i adds input word i to s[i]; the other steps follow one pattern, with indices modulo 12:
    // s[i+2] ^= s[i+10], s[i+11] ^= s[i], rotate s[i], s[i+11] += s[i+1]. A row reads words that
    // the row before it changed, so rows cannot be swapped.
    s0 += Load64(block + 0); s2 ^= s10; s11 ^= s0; s0 = Rotate(s0, 11); s11 += s1;
    s1 += Load64(block + 8); s3 ^= s11; s0 ^= s1; s1 = Rotate(s1, 32); s0 += s2;
    s2 += Load64(block + 16); s4 ^= s0; s1 ^= s2; s2 = Rotate(s2, 43); s1 += s3;
    s3 += Load64(block + 24); s5 ^= s1; s2 ^= s3; s3 = Rotate(s3, 31); s2 += s4;
    s4 += Load64(block + 32); s6 ^= s2; s3 ^= s4; s4 = Rotate(s4, 17); s3 += s5;
    s5 += Load64(block + 40); s7 ^= s3; s4 ^= s5; s5 = Rotate(s5, 28); s4 += s6;
    s6 += Load64(block + 48); s8 ^= s4; s5 ^= s6; s6 = Rotate(s6, 39); s5 += s7;
    s7 += Load64(block + 56); s9 ^= s5; s6 ^= s7; s7 = Rotate(s7, 57); s6 += s8;
    s8 += Load64(block + 64); s10 ^= s6; s7 ^= s8; s8 = Rotate(s8, 55); s7 += s9;
    s9 += Load64(block + 72); s11 ^= s7; s8 ^= s9; s9 = Rotate(s9, 54); s8 += s10;
    s10 += Load64(block + 80); s0 ^= s8; s9 ^= s10; s10 = Rotate(s10, 22); s9 += s11;
    s11 += Load64(block + 88); s1 ^= s9; s10 ^= s11; s11 = Rotate(s11, 46); s10 += s0;
}

// Takes no input and only stirs the state. The caller repeats it so that h0 and h1, the only words
// returned, come to depend on all twelve.
inline void EndPartial(uint64_t& h0, uint64_t& h1, uint64_t& h2, uint64_t& h3, uint64_t& h4, uint64_t& h5,
                       uint64_t& h6, uint64_t& h7, uint64_t& h8, uint64_t& h9, uint64_t& h10, uint64_t& h11)
{
    h11 += h1; h2 ^= h11; h1 = Rotate(h1, 44);
    h0 += h2; h3 ^= h0; h2 = Rotate(h2, 15);
    h1 += h3; h4 ^= h1; h3 = Rotate(h3, 34);
    h2 += h4; h5 ^= h2; h4 = Rotate(h4, 21);
    h3 += h5; h6 ^= h3; h5 = Rotate(h5, 38);
    h4 += h6; h7 ^= h4; h6 = Rotate(h6, 33);
    h5 += h7; h8 ^= h5; h7 = Rotate(h7, 10);
    h6 += h8; h9 ^= h6; h8 = Rotate(h8, 13);
    h7 += h9; h10 ^= h7; h9 = Rotate(h9, 38);
    h8 += h10; h11 ^= h8; h10 = Rotate(h10, 53);
    h9 += h11; h0 ^= h9; h11 = Rotate(h11, 42);
    h10 += h0; h1 ^= h10; h0 = Rotate(h0, 54);
}

// Stirs the four words without input. Each rotation, add and xor can be undone, so two different
// states never become equal here.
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

// Final stir of the short path; its last two rows finish h0 and h1, the words that ShortHash
// returns.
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

// clang-format on

void ShortHash(const uint8_t* p, size_t length, uint64_t* hash1, uint64_t* hash2)
{
    // For 50 bytes the remainder is 18: the loop takes 32 bytes, the 16-byte step takes 16 more
    // and leaves 2, and case 2 adds those to c.
    size_t remainder = length % 32;
    uint64_t a = *hash1;
    uint64_t b = *hash2;
    uint64_t c = kConstant;
    uint64_t d = kConstant;

    if (length > 15)
    {
        // For 16 to 31 bytes end equals p, so the loop is skipped and only the 16-byte step runs.
        const uint8_t* end = p + (length / 32) * 32;
        for (; p < end; p += 32)
        {
            c += Load64(p);
            d += Load64(p + 8);
            ShortMix(a, b, c, d);
            // These two words go in after the mixing; the next ShortMix or ShortEnd spreads them.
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

    // The length, at most 191, goes into the top byte, and the tail bytes added to d stay below
    // bit 56. It separates a tail from the same tail with zero bytes appended.
    d += uint64_t(length) << 56;
    // Adds the last 0 to 15 bytes in little-endian order, bytes 0 to 7 to c and 8 to 14 to d.
    // Cases fall through from the highest byte down to a load that covers the rest, so nothing
    // past the message is read.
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
    // Without a tail, empty input included, the constant goes in instead and p is not read.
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

    uint64_t h0 = *hash1, h3 = *hash1, h6 = *hash1, h9 = *hash1;
    uint64_t h1 = *hash2, h4 = *hash2, h7 = *hash2, h10 = *hash2;
    uint64_t h2 = kConstant, h5 = kConstant, h8 = kConstant, h11 = kConstant;

    // The loop stops with p equal to end, where the tail starts. For 200 bytes it takes two blocks
    // and leaves 8 bytes.
    const uint8_t* end = p + (length / kBlockSize) * kBlockSize;
    for (; p < end; p += kBlockSize)
        Mix(p, h0, h1, h2, h3, h4, h5, h6, h7, h8, h9, h10, h11);

    // The last partial block, zero-padded, with its length in the final byte, is added in and
    // mixed three times.
    uint8_t last[kBlockSize] = {};
    size_t remainder = length % kBlockSize;
    std::memcpy(last, end, remainder);
    // The remainder is at most 95, so message data never reaches this last byte.
    last[kBlockSize - 1] = uint8_t(remainder);
    uint64_t* h[kStateWords] = {&h0, &h1, &h2, &h3, &h4, &h5, &h6, &h7, &h8, &h9, &h10, &h11};
    for (size_t i = 0; i < kStateWords; ++i)
        *h[i] += Load64(last + 8 * i);
    for (int round = 0; round < 3; ++round)
        EndPartial(h0, h1, h2, h3, h4, h5, h6, h7, h8, h9, h10, h11);

    *hash1 = h0;
    *hash2 = h1;
}

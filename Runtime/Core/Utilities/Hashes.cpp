/*
 * Computes a CRC through zlib and three multiplicative hashes directly. The two Murmur functions
 * consume whole blocks first, then the one to three or one to seven bytes left over, and finish
 * with shifts and multiplications that spread the last input over the whole result. No state is
 * kept between calls; a CRC over several ranges is carried by the caller.
 */
#include "Runtime/Core/Utilities/Hashes.h"

#include <zlib.h>

namespace
{
// Blocks are read byte by byte in little-endian order so the values are the same on every machine
// and no unaligned load is made; the compiler turns this into one load on little-endian targets.
inline uint32_t LoadLittleEndian32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline uint64_t LoadLittleEndian64(const uint8_t* p)
{
    return uint64_t(LoadLittleEndian32(p)) | uint64_t(LoadLittleEndian32(p + 4)) << 32;
}

constexpr uint32_t kMurmur2Multiplier = 0x5bd1e995;

// One round for a 4-byte block; MurmurHash2A also passes the tail and the length through it.
inline void Murmur2Mix(uint32_t& h, uint32_t k)
{
    k *= kMurmur2Multiplier;
    k ^= k >> 24;
    k *= kMurmur2Multiplier;
    h *= kMurmur2Multiplier;
    h ^= k;
}
} // namespace

// The value from Crc32Begin, 0xFFFFFFFF, is complemented to 0, zlib's own starting value; the
// result is complemented back so that the next update can continue from it.
uint32_t Crc32Update(uint32_t crc, const void* bytes, size_t length)
{
    // zlib's crc32 takes and returns the finished (complemented) value; ours carries the register.
    return ~uint32_t(crc32_z(~crc, static_cast<const Bytef*>(bytes), length));
}

uint32_t FnvHashCString(const char* text)
{
    uint32_t h = 2166136261u;
    // Sign extension is part of the result: byte 0xE9 enters the XOR as 0xFFFFFFE9. The text must
    // be non-null and zero-terminated.
    for (const signed char* p = reinterpret_cast<const signed char*>(text); *p; ++p)
        h = (h ^ uint32_t(int32_t(*p))) * 16777619u;
    h += h << 13;
    h ^= h >> 7;
    h += h << 3;
    h ^= h >> 17;
    h += h << 5;
    return h;
}

uint32_t MurmurHash2A(const void* bytes, size_t length, uint32_t seed)
{
    const uint8_t* data = static_cast<const uint8_t*>(bytes);
    uint32_t h = seed;
    size_t remaining = length;
    for (; remaining >= 4; remaining -= 4, data += 4)
        Murmur2Mix(h, LoadLittleEndian32(data));

    // Gathers the leftover bytes in little-endian order: 01 02 03 becomes 0x030201. With none left
    // the tail is 0 and is still mixed in, which multiplies h once more.
    uint32_t tail = 0;
    switch (remaining)
    {
    case 3:
        tail ^= uint32_t(data[2]) << 16;
        [[fallthrough]];
    case 2:
        tail ^= uint32_t(data[1]) << 8;
        [[fallthrough]];
    case 1:
        tail ^= data[0];
    }
    Murmur2Mix(h, tail);
    Murmur2Mix(h, uint32_t(length));

    h ^= h >> 13;
    h *= kMurmur2Multiplier;
    h ^= h >> 15;
    return h;
}

uint64_t MurmurHash64A(const void* bytes, size_t length, uint64_t seed)
{
    const uint64_t m = 0xc6a4a7935bd1e995ull;
    const int r = 47;
    const uint8_t* data = static_cast<const uint8_t*>(bytes);
    // The length enters here, before the blocks, unlike in MurmurHash2A, where it is mixed in
    // last.
    uint64_t h = seed ^ (uint64_t(length) * m);

    size_t remaining = length;
    for (; remaining >= 8; remaining -= 8, data += 8)
    {
        uint64_t k = LoadLittleEndian64(data);
        k *= m;
        k ^= k >> r;
        k *= m;
        h ^= k;
        h *= m;
    }

    // Each case falls through to the lower bytes, and case 1 multiplies once for them all. When
    // the length is a multiple of 8, this step changes nothing.
    switch (remaining)
    {
    case 7:
        h ^= uint64_t(data[6]) << 48;
        [[fallthrough]];
    case 6:
        h ^= uint64_t(data[5]) << 40;
        [[fallthrough]];
    case 5:
        h ^= uint64_t(data[4]) << 32;
        [[fallthrough]];
    case 4:
        h ^= uint64_t(data[3]) << 24;
        [[fallthrough]];
    case 3:
        h ^= uint64_t(data[2]) << 16;
        [[fallthrough]];
    case 2:
        h ^= uint64_t(data[1]) << 8;
        [[fallthrough]];
    case 1:
        h ^= uint64_t(data[0]);
        h *= m;
    }

    h ^= h >> r;
    h *= m;
    h ^= h >> r;
    return h;
}

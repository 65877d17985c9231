#pragma once
// Checksums and hash functions of the engine, each fixed by the data or the users that depend on its
// values: change none of them. None takes a secret, so none resists deliberate collisions. Pure and
// callable from any thread. The 128-bit SpookyHash is in SpookyHash.h.
#include <cstddef>
#include <cstdint>

// The standard reflected CRC-32 (the one of zlib and ISO-HDLC). A range may be fed in several
// updates: Crc32Finish(Crc32Update(Crc32Update(Crc32Begin(), a), b)) is the CRC of a followed by b.
// Used for web-archive checks, mesh data and shader data.
inline uint32_t Crc32Begin()
{
    return 0xFFFFFFFFu;
}
uint32_t Crc32Update(uint32_t crc, const void* bytes, size_t length);
inline uint32_t Crc32Finish(uint32_t crc)
{
    return ~crc;
}

// FNV-1 over the bytes taken as signed characters, with a final mixing step; the input manager keys
// axis names by it. Bytes above 127 hash as their sign-extended values.
uint32_t FnvHashCString(const char* text);

// MurmurHash2A, the incremental variant (tail and length mixed in as further blocks); 4-byte blocks
// read little-endian on every machine. Shader and property names use seed 0x9747B28C, the script
// cache 0xD00DD00D.
uint32_t MurmurHash2A(const void* bytes, size_t length, uint32_t seed);
// MurmurHash64A; 8-byte blocks read little-endian on every machine. The particle collision cache.
uint64_t MurmurHash64A(const void* bytes, size_t length, uint64_t seed);

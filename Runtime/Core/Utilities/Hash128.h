#pragma once
// A 128-bit hash value: two 64-bit words in native byte order, all zero when made. Written as text
// it is 32 lower-case hexadecimal digits, the 16 bytes in memory order, each byte high nibble first
// (the global-illumination integration and asset loading rely on that form).
#include <cstdint>

#include "Runtime/Core/Memory/EngineString.h"

struct Hash128
{
    uint64_t u64[2] = {0, 0};

    bool operator==(const Hash128& other) const = default;
};

EngineString Hash128ToHexString(const Hash128& hash);

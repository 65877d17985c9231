#pragma once
// Unique identifiers: 16 random bytes from the system's UUID generator, held as four 32-bit words in
// native (little-endian) order. The download cache names its temporary folders with them. Callable
// from any thread.
#include <cstdint>

#include "Runtime/Core/Memory/EngineString.h"

struct GUID
{
    uint32_t data[4] = {0, 0, 0, 0};

    bool operator==(const GUID& other) const = default;
};

// A new random (version 4) UUID.
GUID GenerateGUID();
// 32 lower-case hexadecimal digits: each of the four words in order, its eight nibbles from the least
// significant to the most significant. For the bytes in memory order this is each byte's low nibble,
// then its high nibble: not the form of Hash128ToHexString, and stored names depend on the difference.
EngineString GUIDToString(const GUID& guid);

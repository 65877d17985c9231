/*
 * Formats a hash by copying its words out as bytes, which keeps memory order.
 */
#include "Runtime/Core/Utilities/Hash128.h"

#include <cstring>

#include "Runtime/Core/Utilities/StringUtilities.h"

EngineString Hash128ToHexString(const Hash128& hash)
{
    uint8_t bytes[sizeof(hash.u64)];
    std::memcpy(bytes, hash.u64, sizeof(bytes));
    return BytesToHexString(bytes, sizeof(bytes));
}

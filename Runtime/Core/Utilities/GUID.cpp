/*
 * Draws random identifiers from libuuid and writes them as text, word by word.
 */
#include "Runtime/Core/Utilities/GUID.h"

#include <uuid/uuid.h>

#include <cstring>

GUID GenerateGUID()
{
    uuid_t uuid;
    uuid_generate_random(uuid);
    GUID guid;
    static_assert(sizeof(uuid) == sizeof(guid.data));
    std::memcpy(guid.data, uuid, sizeof(guid.data));
    return guid;
}

EngineString GUIDToString(const GUID& guid)
{
    static const char kDigits[] = "0123456789abcdef";
    EngineString text(32, '0');
    for (int word = 0; word < 4; ++word)
    {
        // Takes the lowest nibble first, so the word 0x12345678 is written as "87654321".
        for (int nibble = 0; nibble < 8; ++nibble)
            text[size_t(word * 8 + nibble)] = kDigits[(guid.data[word] >> (4 * nibble)) & 0xF];
    }
    return text;
}

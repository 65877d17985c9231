/*
 * Turns a managed UTF-16 property name into a zero-terminated UTF-8 string and passes it to the
 * installed name table, whose answer is the ID.
 */
#include "Runtime/Shaders/ShaderPropertyID.h"

#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/Core/Utilities/TextConversion.h"

namespace
{
ShaderPropertyNameTable s_Table = nullptr;
} // namespace

void SetShaderPropertyNameTable(ShaderPropertyNameTable table)
{
    s_Table = table;
}

int ShaderPropertyNameToID(const uint16_t* units, int32_t length)
{
    if (units == nullptr || s_Table == nullptr)
        return -1;
    // A negative length counts as zero, so the buffer still has room for the terminator.
    int32_t count = length > 0 ? length : 0;
    // Up to four bytes per unit, and the terminating zero.
    dynamic_array<char> utf8(size_t(count) * 4 + 1, kMemTempAlloc);
    int written = 0;
    UTF16ToUTF8(units, count, utf8.data(), &written);
    utf8[size_t(written)] = 0;
    return s_Table(utf8.data());
}

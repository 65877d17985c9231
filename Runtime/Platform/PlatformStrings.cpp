/*
 * Checks text for well-formed UTF-8 one sequence at a time, and lets the conversions return an
 * empty string when that check fails.
 */
#include "Runtime/Platform/PlatformStrings.h"

#include <cstdint>
#include <cstring>

#include "Runtime/Core/Utilities/TextConversion.h"

namespace
{
// The byte count of the sequence a lead byte opens, 0 for a byte that cannot open one.
int SequenceLength(uint8_t lead)
{
    if (lead < 0x80)
        return 1;
    // 0xC0 and 0xC1 could only open overlong forms, and leads above 0xF4 would pass U+10FFFF, so
    // both get 0.
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}
} // namespace

bool IsValidUTF8(const char* text, size_t length)
{
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text);
    for (size_t at = 0; at < length;)
    {
        int sequence = SequenceLength(bytes[at]);
        // The remaining length is tested before the sequence is examined, so a character cut off
        // at the end is refused without reading past it.
        if (sequence == 0 || size_t(sequence) > length - at || !IsWellFormedUTF8Sequence(bytes + at, sequence))
            return false;
        at += size_t(sequence);
    }
    return true;
}

EngineString StdStringFromNSString(const PlatformString* string)
{
    if (string == nullptr || !IsValidUTF8(string->data(), string->size()))
        return EngineString();
    return EngineString(string->data(), string->size());
}

PlatformString NSStringFromUTF8(const char* text)
{
    if (text == nullptr)
        return PlatformString();
    size_t length = std::strlen(text);
    return IsValidUTF8(text, length) ? PlatformString(text, length) : PlatformString();
}

PlatformString NSStringFromStdString(const EngineString& text)
{
    // Going through c_str() ends the text at its first zero byte.
    return NSStringFromUTF8(text.c_str());
}

void ToLowerASCIIInPlace(EngineString& text)
{
    for (char& c : text)
    {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
}

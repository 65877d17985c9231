#pragma once
// Letter case for the GUI's names (key descriptions, skin style names): the invariant simple mapping,
// the same on every machine whatever the user's locale, so "I" always lowers to "i".
#include <cstdint>

#include "Platform/ManagedRuntime/String.h"

namespace ZentuEngine
{
// Latin-1, Latin Extended-A, Greek and Cyrillic capitals map to their small letters; every other
// unit maps to itself.
inline char16_t InvariantLower(char16_t c)
{
    if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
        return char16_t(c + 32);
    if (c == 0x130)
        return u'i';
    if (c >= 0x100 && c <= 0x17F && c != 0x138 && c != 0x149 && c != 0x17F)
    {
        // Pairs start on even code points up to U+0137 and from U+014A, on odd ones in between.
        const bool evenPairs = c < 0x139 || c >= 0x14A;
        if (c == 0x178)
            return 0xFF;
        if (c >= 0x179)
            return (c & 1) ? char16_t(c + 1) : c;
        return ((c & 1) == 0) == evenPairs ? char16_t(c + 1) : c;
    }
    if ((c >= 0x391 && c <= 0x3A9 && c != 0x3A2) || (c >= 0x410 && c <= 0x42F))
        return char16_t(c + 32);
    if (c >= 0x400 && c <= 0x40F)
        return char16_t(c + 80);
    return c;
}

// A new string of the lowered units; null stays null.
inline System::String* ToLowerInvariant(System::String* text)
{
    if (text == nullptr)
        return nullptr;
    System::String* lowered = zm::NewStringOfLength(text->Length());
    for (int32_t i = 0; i < text->Length(); ++i)
        lowered->Chars()[i] = InvariantLower(text->Chars()[i]);
    return lowered;
}

// Ordinal comparison of the lowered units.
inline bool EqualsIgnoringCase(System::String* a, System::String* b)
{
    if (a == nullptr || b == nullptr)
        return a == b;
    if (a->Length() != b->Length())
        return false;
    for (int32_t i = 0; i < a->Length(); ++i)
        if (InvariantLower(a->Chars()[i]) != InvariantLower(b->Chars()[i]))
            return false;
    return true;
}
} // namespace ZentuEngine

#pragma once
// Conversions between the engine's byte strings and the platform's strings, and ASCII lower-casing.
// The platform's strings (what the user defaults, the game service and the other stand-ins take) are
// well-formed UTF-8: a platform string is never made from bytes that are not, so a conversion from
// ill-formed input gives the empty string instead. Pure functions, any thread.
#include <string>

#include "Runtime/Core/Memory/EngineString.h"

typedef std::string PlatformString;

// True when length bytes at text are well-formed UTF-8 (shortest forms, no surrogates, at most
// U+10FFFF). Embedded zero bytes count as characters.
bool IsValidUTF8(const char* text, size_t length);

// The bytes of a platform string; a null string, or one that is not UTF-8, gives "".
EngineString StdStringFromNSString(const PlatformString* string);
// A platform string from UTF-8 bytes up to the terminating zero; null or ill-formed bytes give ""
// (never null).
PlatformString NSStringFromUTF8(const char* text);
PlatformString NSStringFromStdString(const EngineString& text);

// Turns A-Z into a-z in place; every other byte stays as it is.
void ToLowerASCIIInPlace(EngineString& text);

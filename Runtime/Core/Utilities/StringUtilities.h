#pragma once
// The engine's small text services on byte strings: comparisons and number conversions of C strings,
// printf-style formatting into engine strings, concatenation, splitting and trimming, hexadecimal
// forms and the packed engine version number. Pure functions of their arguments, callable from any
// thread. Results are EngineStrings (label String) unless a function says otherwise.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "Runtime/Core/Memory/EngineString.h"
#include "Runtime/Core/Memory/ScratchString.h"

typedef std::vector<EngineString, stl_allocator<EngineString, kMemString>> EngineStringList;

// True when text begins with prefix (case-sensitive); an empty prefix always matches.
bool StartsWith(const char* text, const char* prefix);
// Byte-wise comparison with unsigned bytes: the difference of the first differing bytes, 0 if equal.
int CompareCStrings(const char* a, const char* b);
// As CompareCStrings after mapping only ASCII A-Z to a-z; bytes above 127 compare unchanged.
int CompareIgnoreCase(const char* a, const char* b);
// Equal lengths and equal bytes after mapping only ASCII A-Z to a-z.
bool EqualsIgnoreCase(std::string_view a, std::string_view b);

// Decimal conversion: leading blanks and a sign accepted, stops at the first non-digit, 0 without a
// number, saturates at the limits of long.
long StringToLong(const char* text);
EngineString IntToString(int value);
// An optional sign, digits, optionally "." and more digits; no exponent. outCount (may be null)
// receives the characters used, a trailing "." included: "7." gives 7 with 2, "1e5" gives 1 with 1.
float ParseFloatPrefix(const char* text, int* outCount);

// printf-style formatting through a 10240-byte buffer: output beyond 10239 characters is cut off.
// Text from outside (names, paths, messages) goes in as an argument of "%s", never as the format.
EngineString FormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));
EngineString FormatStringV(const char* format, va_list arguments) __attribute__((format(printf, 1, 0)));
// printf-style formatting into the caller's buffer; returns the C library's result (the length the
// whole text would have, or negative on an encoding error).
int VFormatToBuffer(char* buffer, size_t size, const char* format, va_list arguments)
    __attribute__((format(printf, 3, 0)));

EngineString ConcatCStrings(const char* a, const char* b);
EngineString ConcatStringAndCString(const EngineString& a, const char* b);
// a, separator, b; the separator only when both are non-empty. Temporary memory of this thread.
ScratchString JoinWithSeparator(std::string_view a, std::string_view separator, std::string_view b);
// text without its leading and trailing characters that belong to set.
EngineString TrimCharacters(std::string_view text, std::string_view set);
// Appends the non-empty pieces between separator characters to parts. maxParts n > 0 gives at most n
// pieces, the last holding the unsplit rest (separators included); 0 or less means no limit.
void SplitString(std::string_view text, char separator, EngineStringList& parts, int maxParts = 0);

// Value of a hexadecimal digit of either case, -1 for anything else (the terminating zero included).
int HexDigitValue(char c);
// Reads count pairs of hexadecimal digits (either case) into count bytes. Returns false, writing
// nothing, when text holds fewer than 2 * count characters or a character that is not a digit.
bool HexStringToBytes(const char* text, size_t count, uint8_t* out);
// Each byte as two lower-case digits, high nibble first, then a terminating zero: out needs room for
// 2 * count + 1 characters.
void BytesToHex(const uint8_t* bytes, size_t count, char* out);
EngineString BytesToHexString(const uint8_t* bytes, size_t count);

// The packed version number of a version text such as "5.2.1f1":
//
//   31    28 27    24 23    20 19    16 15    12 11     8 7      4 3      0
//  +--------+--------+--------+--------+--------+--------+--------+--------+
//  | major  | major  | minor  | patch  | release| build  | build  | build  |
//  | tens   | units  |        |        | kind   | 100s   | 10s    | units  |
//  +--------+--------+--------+--------+--------+--------+--------+--------+
//
// Release kinds: a 0x4, b 0x6, d 0x2, f and r (or no letter) 0x8, p 0xA, any other letter 0.
// "5.2.1f1" gives 0x05218001, "5.2" gives 0x05208000, "" gives 0.
uint32_t VersionStringToNumber(const char* text);

/*
 * Compares, parses, formats, joins and cuts byte strings, keeping no state between calls. Case
 * mapping and digit tests cover ASCII only, so the bytes of other UTF-8 characters compare as they
 * are. FormatString hands its arguments to FormatStringV, which fills a stack buffer and copies
 * the result out, while the joining functions measure first and reserve once. Functions that walk
 * C strings expect non-null text; VersionStringToNumber alone takes null as empty.
 */
#include "Runtime/Core/Utilities/StringUtilities.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
// This much stack is used by every FormatStringV call, which matters on threads with small stacks.
constexpr size_t kFormatBufferSize = 10240;

// Used instead of the C library's tolower, whose result depends on the locale.
inline unsigned char LowerAscii(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
}

inline bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The values rise in the order d, a, b, f, p, so packed numbers that differ only in release kind
// compare in that order. Each fits the four bits reserved for it, and an unknown letter sorts
// lowest.
uint32_t ReleaseKind(char letter)
{
    switch (LowerAscii(static_cast<unsigned char>(letter)))
    {
    case 'a':
        return 0x4;
    case 'b':
        return 0x6;
    case 'd':
        return 0x2;
    case 'f':
    case 'r':
        return 0x8;
    case 'p':
        return 0xA;
    default:
        return 0;
    }
}
} // namespace

bool StartsWith(const char* text, const char* prefix)
{
    // When text is the shorter one, its terminating zero differs from the prefix character and
    // ends the loop, so nothing beyond it is read.
    for (; *prefix; ++prefix, ++text)
    {
        if (*text != *prefix)
            return false;
    }
    return true;
}

int CompareCStrings(const char* a, const char* b)
{
    const unsigned char* x = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* y = reinterpret_cast<const unsigned char*>(b);
    // Testing only x for zero is enough: if y ends first, its zero differs from *x and stops the
    // loop.
    while (*x && *x == *y)
    {
        ++x;
        ++y;
    }
    return int(*x) - int(*y);
}

int CompareIgnoreCase(const char* a, const char* b)
{
    const unsigned char* x = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* y = reinterpret_cast<const unsigned char*>(b);
    // Letters compare as lower case, which affects the order against punctuation: "A" sorts after
    // "_" here (97 against 95) but before it in CompareCStrings (65 against 95).
    while (*x && LowerAscii(*x) == LowerAscii(*y))
    {
        ++x;
        ++y;
    }
    return int(LowerAscii(*x)) - int(LowerAscii(*y));
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(static_cast<unsigned char>(a[i])) != LowerAscii(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

long StringToLong(const char* text)
{
    return std::strtol(text, nullptr, 10);
}

EngineString IntToString(int value)
{
    // The longest 32-bit value, -2147483648, needs 11 characters and the terminator.
    char buffer[16];
    int length = std::snprintf(buffer, sizeof(buffer), "%i", value);
    return EngineString(buffer, size_t(length));
}

float ParseFloatPrefix(const char* text, int* outCount)
{
    const char* p = text;
    double sign = 1.0;
    if (*p == '+' || *p == '-')
    {
        sign = *p == '-' ? -1.0 : 1.0;
        ++p;
    }
    // Sums in double and narrows once at the end, so the rounding of the repeated decimal steps
    // stays small next to float precision. "-2.5x" gives 2, then 5 * 0.1 on top, and returns -2.5
    // with a count of 4.
    double value = 0.0;
    while (IsDigit(*p))
        value = value * 10.0 + (*p++ - '0');
    if (*p == '.')
    {
        ++p;
        double weight = 0.1;
        while (IsDigit(*p))
        {
            value += (*p++ - '0') * weight;
            weight *= 0.1;
        }
    }
    // Without any digits the value is zero and the count covers only a sign or point, so the count
    // is 0 when text starts with neither.
    if (outCount)
        *outCount = int(p - text);
    return float(sign * value);
}

EngineString FormatString(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    // Kept in a variable because va_end has to run before the function returns.
    EngineString result = FormatStringV(format, arguments);
    va_end(arguments);
    return result;
}

EngineString FormatStringV(const char* format, va_list arguments)
{
    char buffer[kFormatBufferSize];
    // This uses up the argument list; a caller that needs it again must make a va_copy first.
    int length = std::vsnprintf(buffer, sizeof(buffer), format, arguments);
    if (length < 0)
        return EngineString();
    // vsnprintf reports the full length even when it cut the text, so the length is limited to the
    // 10239 characters actually stored.
    return EngineString(buffer, length < int(sizeof(buffer)) ? size_t(length) : sizeof(buffer) - 1);
}

int VFormatToBuffer(char* buffer, size_t size, const char* format, va_list arguments)
{
    return std::vsnprintf(buffer, size, format, arguments);
}

EngineString ConcatCStrings(const char* a, const char* b)
{
    size_t lengthA = std::strlen(a);
    size_t lengthB = std::strlen(b);
    EngineString result;
    // Reserving the total first spares the two appends from growing the string step by step.
    result.reserve(lengthA + lengthB);
    result.append(a, lengthA);
    result.append(b, lengthB);
    return result;
}

EngineString ConcatStringAndCString(const EngineString& a, const char* b)
{
    size_t lengthB = std::strlen(b);
    EngineString result;
    result.reserve(a.size() + lengthB);
    result.append(a);
    result.append(b, lengthB);
    return result;
}

ScratchString JoinWithSeparator(std::string_view a, std::string_view separator, std::string_view b)
{
    ScratchString result;
    result.reserve(a.size() + separator.size() + b.size());
    result.append(a);
    if (!a.empty() && !b.empty())
        result.append(separator);
    result.append(b);
    return result;
}

EngineString TrimCharacters(std::string_view text, std::string_view set)
{
    size_t first = text.find_first_not_of(set);
    // Covers both empty text and text made up entirely of set characters. Past this point a kept
    // character exists, so last cannot lie before first.
    if (first == std::string_view::npos)
        return EngineString();
    size_t last = text.find_last_not_of(set);
    return EngineString(text.data() + first, last - first + 1);
}

void SplitString(std::string_view text, char separator, EngineStringList& parts, int maxParts)
{
    size_t position = 0;
    // With a limit of 1 no cut is allowed, and the whole text goes in as the rest below.
    if (maxParts != 1)
    {
        for (;;)
        {
            size_t found = text.find(separator, position);
            if (found == std::string_view::npos)
                break;
            // Skips the empty piece between adjacent separators. "a,,b,c" with a limit of 3 gives
            // "a", then an empty piece that uses up the second place, then "b,c".
            if (found > position)
                parts.emplace_back(text.data() + position, found - position);
            position = found + 1;
            // Empty pieces count towards the limit too; the rest after the last cut stays whole.
            if (maxParts == 2)
                break;
            // A limit of 0 or less only moves further down and never equals 2, which makes it
            // unlimited.
            --maxParts;
        }
    }
    // A trailing separator leaves position at the end of the text, so no empty last piece is
    // added.
    if (position < text.size())
        parts.emplace_back(text.data() + position, text.size() - position);
}

bool HexStringToBytes(const char* text, size_t count, uint8_t* out)
{
    // Checked before anything is written, so a bad text leaves the destination as it was. A short
    // text fails at its terminating zero, which is not a digit.
    for (size_t i = 0; i < 2 * count; ++i)
    {
        // Returning at the first bad character also keeps the scan from running past the
        // terminator.
        if (HexDigitValue(text[i]) < 0)
            return false;
    }
    for (size_t i = 0; i < count; ++i)
        out[i] = uint8_t(HexDigitValue(text[2 * i]) << 4 | HexDigitValue(text[2 * i + 1]));
    return true;
}

void BytesToHex(const uint8_t* bytes, size_t count, char* out)
{
    static const char kDigits[] = "0123456789abcdef";
    for (size_t i = 0; i < count; ++i)
    {
        out[2 * i] = kDigits[bytes[i] >> 4];
        out[2 * i + 1] = kDigits[bytes[i] & 0xF];
    }
    out[2 * count] = 0;
}

EngineString BytesToHexString(const uint8_t* bytes, size_t count)
{
    EngineString result(2 * count, '\0');
    // The string's own terminator slot takes the zero that BytesToHex writes after the digits.
    BytesToHex(bytes, count, result.data());
    return result;
}

uint32_t VersionStringToNumber(const char* text)
{
    size_t length = text ? std::strlen(text) : 0;
    if (length == 0)
        return 0;
    auto digitAt = [text](size_t i) -> uint32_t { return IsDigit(text[i]) ? uint32_t(text[i] - '0') : 0; };

    uint32_t majorTens = 0;
    uint32_t majorUnits = digitAt(0);
    size_t i = 1;
    if (i < length && text[i] >= '0' && text[i] <= '8')
    {
        majorTens = majorUnits;
        majorUnits = digitAt(i++);
    }

    // Minor and patch: a separator and one digit each, for as long as text remains.
    uint32_t minorAndPatch[2] = {0, 0};
    // For "10.0.3f1" the major digits are 1 and 0, then this loop reads 0 and 3, and the result is
    // 0x10038001. The separator is skipped without being checked, and a non-digit in a number's
    // place counts as 0.
    for (uint32_t& number : minorAndPatch)
    {
        if (i < length)
            ++i;
        if (i < length)
            number = digitAt(i++);
    }

    // Text that ends before a letter is packed like a final release, as r and f share a value.
    char letter = 'r';
    uint32_t build = 0;
    if (i < length)
    {
        letter = text[i++];
        // Reads at most three digits, because the build number has three decimal fields; later
        // characters are ignored.
        for (int digits = 0; digits < 3 && i < length && IsDigit(text[i]); ++digits)
            build = build * 10 + digitAt(i++);
    }

    // Each decimal digit gets four bits, so the hexadecimal form reads like the version:
    // "5.6.0b12" becomes 0x05606012.
    return majorTens % 10 << 28 | majorUnits % 10 << 24 | minorAndPatch[0] << 20 | minorAndPatch[1] << 16 |
           ReleaseKind(letter) << 12 | (build / 100) % 10 << 8 | (build / 10) % 10 << 4 | build % 10;
}

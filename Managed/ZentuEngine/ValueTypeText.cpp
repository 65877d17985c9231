/*
 * Builds the parenthesised text of the math value types. A script's number format is first turned
 * into a single printf conversion, which Join then applies to each float; FormatPair instead joins
 * two finished managed strings.
 */
#include "Managed/ZentuEngine/ValueTypeText.h"

#include <cstdio>
#include <string>

#include "Platform/ManagedRuntime/Exception.h"

namespace ZentuEngine
{
namespace
{
// A printf conversion for a script's number format.
std::string PrintfFormatFor(System::String* format)
{
    int32_t length = format ? format->Length() : 0;
    if (length == 0)
        return "%.1f";
    const char16_t* units = format->Chars();
    char kind = char(units[0]);
    if (kind == 'F' || kind == 'f' || kind == 'E' || kind == 'e' || kind == 'G' || kind == 'g')
    {
        int digits = 0;
        for (int32_t i = 1; i < length; ++i)
        {
            // The limit is tested before the multiplication, so digits never exceeds 999 and
            // cannot overflow: "F999" passes, "F1000" raises.
            if (units[i] < u'0' || units[i] > u'9' || digits > 99)
                zm::RaiseException("System", "FormatException", "Format specifier was invalid.");
            digits = digits * 10 + int(units[i] - u'0');
        }
        // A bare letter gets a default: "F" gives "%.2f", while "G" takes nine significant digits,
        // enough to tell any two floats apart.
        if (length == 1)
            digits = kind == 'G' || kind == 'g' ? 9 : 2;
        // Only the exponent form keeps its case, since printf prints the exponent letter as given:
        // "E3" becomes "%.3E".
        char conversion = kind == 'F' || kind == 'f' ? 'f' : (kind == 'E' || kind == 'e' ? kind : 'g');
        return "%." + std::to_string(digits) + conversion;
    }
    // Minus one means no point seen yet, so digits before it are not counted: "0.00" ends at 2 and
    // gives "%.2f", "00" gives "%.0f".
    int decimals = -1;
    for (int32_t i = 0; i < length; ++i)
    {
        char16_t unit = units[i];
        if (unit == u'.')
            decimals = 0;
        else if (unit == u'0' || unit == u'#')
            decimals += decimals >= 0 ? 1 : 0;
        else
            zm::RaiseException("System", "FormatException", "Format specifier was invalid.");
    }
    return "%." + std::to_string(decimals < 0 ? 0 : decimals) + "f";
}

System::String* Join(const float* values, int count, const std::string& conversion)
{
    std::string text = "(";
    char number[64];
    for (int i = 0; i < count; ++i)
    {
        // The conversion must take exactly one double. The size bounds the write, so a high
        // precision is cut at 63 characters.
        std::snprintf(number, sizeof(number), conversion.c_str(), double(values[i]));
        if (i > 0)
            text += ", ";
        text += number;
    }
    text += ")";
    return zm::NewString(text.c_str());
}
} // namespace

System::String* FormatFloats(const float* values, int count)
{
    return Join(values, count, "%.1f");
}

System::String* FormatFloatsWith(const float* values, int count, System::String* format)
{
    return Join(values, count, PrintfFormatFor(format));
}

System::String* FormatPair(System::String* first, System::String* second)
{
    // Joined as UTF-16 with explicit lengths, so non-ASCII characters come through unchanged. Both
    // strings must be non-null.
    std::u16string text = u"(";
    text.append(first->Chars(), size_t(first->Length()));
    text += u", ";
    text.append(second->Chars(), size_t(second->Length()));
    text += u")";
    return zm::NewString(text.data(), int32_t(text.size()));
}
} // namespace ZentuEngine

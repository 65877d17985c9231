#include "Runtime/Core/Math/HtmlColor.h"

#include <cstdint>

#include "Runtime/Core/Utilities/StringUtilities.h"

namespace
{
struct NamedColor
{
    const char* name;
    PackedColorRGBA color;
};

// Looked up in this order; the first match wins.
const NamedColor kNamedColors[] = {
    {"red", {255, 0, 0, 255}},        {"cyan", {0, 255, 255, 255}},     {"blue", {0, 0, 255, 255}},
    {"darkblue", {0, 0, 160, 255}},   {"lightblue", {173, 216, 230, 255}}, {"purple", {128, 0, 128, 255}},
    {"yellow", {255, 255, 0, 255}},   {"lime", {0, 255, 0, 255}},       {"fuchsia", {255, 0, 255, 255}},
    {"white", {255, 255, 255, 255}},  {"silver", {192, 192, 192, 255}}, {"grey", {128, 128, 128, 255}},
    {"black", {0, 0, 0, 255}},        {"orange", {255, 165, 0, 255}},   {"brown", {165, 42, 42, 255}},
    {"maroon", {128, 0, 0, 255}},     {"green", {0, 128, 0, 255}},      {"olive", {128, 128, 0, 255}},
    {"navy", {0, 0, 128, 255}},       {"teal", {0, 128, 128, 255}},     {"aqua", {0, 255, 255, 255}},
    {"magenta", {255, 0, 255, 255}},
};

bool ParseHexColor(std::string_view digits, PackedColorRGBA* out)
{
    int values[8];
    int count = int(digits.size());
    for (int i = 0; i < count; ++i)
    {
        values[i] = HexDigitValue(digits[i]);
        if (values[i] < 0)
            return false;
    }
    if (count == 3 || count == 4)
    {
        // Short forms write every digit twice: #f08 is #ff0088.
        for (int i = count - 1; i >= 0; --i)
            values[2 * i] = values[2 * i + 1] = values[i];
        count *= 2;
    }
    else if (count != 6 && count != 8)
    {
        return false;
    }

    uint8_t bytes[4] = {0, 0, 0, 255};
    for (int pair = 0; pair < count / 2; ++pair)
        bytes[pair] = uint8_t(values[2 * pair] << 4 | values[2 * pair + 1]);
    *out = PackedColorRGBA(bytes[0], bytes[1], bytes[2], bytes[3]);
    return true;
}
} // namespace

bool ParseHtmlColor(std::string_view text, PackedColorRGBA* out)
{
    const PackedColorRGBA kWhite(255, 255, 255, 255);
    *out = kWhite;
    if (!text.empty() && text[0] == '#')
    {
        if (text.size() > 9)
            return false;
        if (ParseHexColor(text.substr(1), out))
            return true;
        *out = kWhite;
        return false;
    }
    for (const NamedColor& named : kNamedColors)
    {
        if (EqualsIgnoreCase(text, named.name))
        {
            *out = named.color;
            return true;
        }
    }
    return false;
}

#pragma once
// Parses the colours of rich-text tags: "#rgb", "#rgba", "#rrggbb", "#rrggbbaa" (hexadecimal digits
// of either case) and 22 colour names ("red", "grey", "darkblue", ...) matched without regard to ASCII
// letter case. Any thread.
#include <string_view>

#include "Runtime/Core/Math/Color.h"

// out is always written: the colour, or opaque white when the text is not a colour (false).
bool ParseHtmlColor(std::string_view text, PackedColorRGBA* out);

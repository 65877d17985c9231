/*
 * Formats colours as text and compares them, float colours through shared value-type helpers and
 * byte colours through a local buffer.
 */
#include "Managed/ZentuEngine/Color.h"

#include <cstdio>

#include "Managed/ZentuEngine/ValueTypeText.h"

namespace ZentuEngine
{
System::String* Color::ToString() const
{
    float values[] = {r, g, b, a};
    return FormatFloats(values, 4);
}

bool Color::Equals(System::Object* other) const
{
    // The type test comes first so that a box of another type is never unboxed.
    return IsBoxOf<Color>(other) && EqualsValue(UnboxedValue<Color>(other));
}

bool Color::EqualsValue(const Color& c) const
{
    return SameFloat(r, c.r) && SameFloat(g, c.g) && SameFloat(b, c.b) && SameFloat(a, c.a);
}

System::String* Color32::ToString() const
{
    // The longest text, "(255, 255, 255, 255)", needs 20 characters plus the terminator.
    char text[32];
    std::snprintf(text, sizeof(text), "(%u, %u, %u, %u)", unsigned(r), unsigned(g), unsigned(b), unsigned(a));
    return zm::NewString(text);
}
} // namespace ZentuEngine

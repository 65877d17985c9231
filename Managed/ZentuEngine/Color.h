#pragma once
// ZentuEngine.Color (four float channels, never clamped when stored) and ZentuEngine.Color32 (four
// bytes). Converting a Color to bytes clamps each channel to 0..1 and truncates v * 255 (NaN gives 0);
// bytes convert back as byte / 255.
#include <cstdint>

#include "Managed/ZentuEngine/Mathf.h"
#include "Managed/ZentuEngine/Vector.h"

namespace ZentuEngine
{
struct Color
{
    ZM_VALUE_TYPE(Color, true)
    float r, g, b, a;

    void Construct(float red, float green, float blue, float alpha)
    {
        r = red;
        g = green;
        b = blue;
        a = alpha;
    }
    void ConstructRGB(float red, float green, float blue) { Construct(red, green, blue, 1.0f); }

    static Color Lerp(Color from, Color to, float t)
    {
        t = Mathf::Clamp01(t);
        return {(to.r - from.r) * t + from.r, (to.g - from.g) * t + from.g, (to.b - from.b) * t + from.b,
                (to.a - from.a) * t + from.a};
    }
    static Color Add(Color x, Color y) { return {x.r + y.r, x.g + y.g, x.b + y.b, x.a + y.a}; }
    static Color MultiplyByScalar(Color c, float s) { return {c.r * s, c.g * s, c.b * s, c.a * s}; }
    static Color Red() { return {1.0f, 0.0f, 0.0f, 1.0f}; }
    static Color Green() { return {0.0f, 1.0f, 0.0f, 1.0f}; }
    static Color Blue() { return {0.0f, 0.0f, 1.0f, 1.0f}; }
    static Color White() { return {1.0f, 1.0f, 1.0f, 1.0f}; }
    static Color Black() { return {0.0f, 0.0f, 0.0f, 1.0f}; }
    static Color Grey() { return {0.5f, 0.5f, 0.5f, 1.0f}; }
    static Color Yellow() { return {1.0f, 0.921568632f, 0.0156862754f, 1.0f}; }
    static Color Cyan() { return {0.0f, 1.0f, 1.0f, 1.0f}; }
    static Color Clear() { return {0.0f, 0.0f, 0.0f, 0.0f}; }
    static Vector4 ToVector4(Color c) { return {c.r, c.g, c.b, c.a}; }
    static Color FromVector4(Vector4 v) { return {v.x, v.y, v.z, v.w}; }

    System::String* ToString() const;
    // The Vector4 hash of (r, g, b, a).
    int32_t GetHashCode() const { return ToVector4(*this).GetHashCode(); }
    bool Equals(System::Object* other) const;
    // Equals without the box: what collections compare keys with (exact, never within a tolerance).
    bool EqualsValue(const ZmSelf& other) const;
};

struct Color32
{
    ZM_VALUE_TYPE(Color32, true)
    uint8_t r, g, b, a;

    void Construct(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha)
    {
        r = red;
        g = green;
        b = blue;
        a = alpha;
    }
    static Color32 FromColor(Color c) { return {ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a)}; }
    static Color ToColor(Color32 c) { return {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f}; }
    // Clamped to 0..1, times 255, truncated; NaN gives 0.
    static uint8_t ToByte(float channel)
    {
        if (!(channel >= 0.0f))
            return 0;
        if (channel > 1.0f)
            return 255;
        return uint8_t(channel * 255.0f);
    }

    System::String* ToString() const;
};

inline Color operator+(Color x, Color y)
{
    return Color::Add(x, y);
}
inline Color operator*(Color c, float s)
{
    return Color::MultiplyByScalar(c, s);
}
} // namespace ZentuEngine

#pragma once
// Colours: ColorRGBA (four floats, the form shaders, lights and materials take) and PackedColorRGBA
// (four bytes r, g, b, a in memory order, the form of vertex colours, gradients and rich text).
// Plain values; any thread.
#include <cstdint>
#include <cstring>

struct ColorRGBA
{
    float r, g, b, a;

    ColorRGBA() = default;
    constexpr ColorRGBA(float inR, float inG, float inB, float inA = 1.0f) : r(inR), g(inG), b(inB), a(inA) {}

    bool operator==(const ColorRGBA& c) const { return r == c.r && g == c.g && b == c.b && a == c.a; }
    bool operator!=(const ColorRGBA& c) const { return !(*this == c); }
};

struct PackedColorRGBA
{
    uint8_t r, g, b, a;

    PackedColorRGBA() = default;
    constexpr PackedColorRGBA(uint8_t inR, uint8_t inG, uint8_t inB, uint8_t inA) : r(inR), g(inG), b(inB), a(inA) {}

    // The 32-bit word of the four bytes: a << 24 | b << 16 | g << 8 | r on this little-endian target.
    uint32_t GetUInt32() const
    {
        uint32_t word;
        std::memcpy(&word, this, 4);
        return word;
    }
    static PackedColorRGBA FromUInt32(uint32_t word)
    {
        PackedColorRGBA c;
        std::memcpy(&c, &word, 4);
        return c;
    }
    // Each channel: 0 below 0 (NaN included), 255 above 1, else value x 255 + 0.5 truncated.
    static PackedColorRGBA FromColorRGBA(const ColorRGBA& color)
    {
        return PackedColorRGBA(PackChannel(color.r), PackChannel(color.g), PackChannel(color.b), PackChannel(color.a));
    }

    bool operator==(const PackedColorRGBA& c) const { return GetUInt32() == c.GetUInt32(); }
    bool operator!=(const PackedColorRGBA& c) const { return !(*this == c); }

private:
    static uint8_t PackChannel(float value)
    {
        if (!(value > 0.0f))
            return 0;
        return value > 1.0f ? 255 : uint8_t(value * 255.0f + 0.5f);
    }
};
static_assert(sizeof(PackedColorRGBA) == 4, "a packed colour is one 32-bit word");

#pragma once
// Private to the blitter: how each convertible integer format reads into and writes from one 8-bit
// R, G, B, A colour. Reading widens by replicating top bits and gives opaque alpha (and black colour
// for BlitA8) where the format has none; writing narrows by truncation, BlitL8 takes the luminance and
// BlitA8 the alpha. Every converter is Write<D>(Read<S>(pixel)), which is also what the two steps
// through BlitBGRA32 give, so direct and two-step conversions agree by construction.
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "Runtime/Textures/BlitterRows.h"

struct Rgba8
{
    uint8_t r, g, b, a;
};

inline uint32_t Load16(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
inline void Store16(uint8_t* p, uint32_t v)
{
    const uint16_t w = uint16_t(v);
    std::memcpy(p, &w, 2);
}

inline uint8_t Widen4(uint32_t x)
{
    return uint8_t(x * 17);
}
inline uint8_t Widen5(uint32_t x)
{
    return uint8_t((x << 3) | (x >> 2));
}
inline uint8_t Widen6(uint32_t x)
{
    return uint8_t((x << 2) | (x >> 4));
}

template <BlitterFormat F>
struct PixelCodec;

template <>
struct PixelCodec<kBlitA8>
{
    static constexpr int kBytes = 1;
    static Rgba8 Read(const uint8_t* p) { return {0, 0, 0, p[0]}; }
    static void Write(uint8_t* p, Rgba8 c) { p[0] = c.a; }
};
template <>
struct PixelCodec<kBlitL8>
{
    static constexpr int kBytes = 1;
    static Rgba8 Read(const uint8_t* p) { return {p[0], p[0], p[0], 255}; }
    static void Write(uint8_t* p, Rgba8 c) { p[0] = BlitterLuminance(c.r, c.g, c.b); }
};
template <>
struct PixelCodec<kBlitRGB565>
{
    static constexpr int kBytes = 2;
    static Rgba8 Read(const uint8_t* p)
    {
        const uint32_t v = Load16(p);
        return {Widen5(v >> 11), Widen6((v >> 5) & 0x3F), Widen5(v & 0x1F), 255};
    }
    static void Write(uint8_t* p, Rgba8 c) { Store16(p, uint32_t(c.r >> 3) << 11 | uint32_t(c.g >> 2) << 5 | uint32_t(c.b >> 3)); }
};
template <>
struct PixelCodec<kBlitBGR24>
{
    static constexpr int kBytes = 3;
    static Rgba8 Read(const uint8_t* p) { return {p[2], p[1], p[0], 255}; }
    static void Write(uint8_t* p, Rgba8 c)
    {
        p[0] = c.b;
        p[1] = c.g;
        p[2] = c.r;
    }
};
template <>
struct PixelCodec<kBlitRGB24>
{
    static constexpr int kBytes = 3;
    static Rgba8 Read(const uint8_t* p) { return {p[0], p[1], p[2], 255}; }
    static void Write(uint8_t* p, Rgba8 c)
    {
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
    }
};
template <>
struct PixelCodec<kBlitARGB4444>
{
    static constexpr int kBytes = 2;
    static Rgba8 Read(const uint8_t* p)
    {
        const uint32_t v = Load16(p);
        return {Widen4((v >> 8) & 0xF), Widen4((v >> 4) & 0xF), Widen4(v & 0xF), Widen4(v >> 12)};
    }
    static void Write(uint8_t* p, Rgba8 c)
    {
        Store16(p, uint32_t(c.a >> 4) << 12 | uint32_t(c.r >> 4) << 8 | uint32_t(c.g >> 4) << 4 | uint32_t(c.b >> 4));
    }
};
template <>
struct PixelCodec<kBlitRGBA4444>
{
    static constexpr int kBytes = 2;
    static Rgba8 Read(const uint8_t* p)
    {
        const uint32_t v = Load16(p);
        return {Widen4(v >> 12), Widen4((v >> 8) & 0xF), Widen4((v >> 4) & 0xF), Widen4(v & 0xF)};
    }
    static void Write(uint8_t* p, Rgba8 c)
    {
        Store16(p, uint32_t(c.r >> 4) << 12 | uint32_t(c.g >> 4) << 8 | uint32_t(c.b >> 4) << 4 | uint32_t(c.a >> 4));
    }
};

// Four-byte formats: the byte offsets of R, G, B and A.
template <int R, int G, int B, int A>
struct FourByteCodec
{
    static constexpr int kBytes = 4;
    static Rgba8 Read(const uint8_t* p) { return {p[R], p[G], p[B], p[A]}; }
    static void Write(uint8_t* p, Rgba8 c)
    {
        p[R] = c.r;
        p[G] = c.g;
        p[B] = c.b;
        p[A] = c.a;
    }
};
template <>
struct PixelCodec<kBlitBGRA32> : FourByteCodec<2, 1, 0, 3>
{
};
template <>
struct PixelCodec<kBlitRGBA32> : FourByteCodec<0, 1, 2, 3>
{
};
template <>
struct PixelCodec<kBlitARGB32> : FourByteCodec<1, 2, 3, 0>
{
};
template <>
struct PixelCodec<kBlitABGR32> : FourByteCodec<3, 2, 1, 0>
{
};

template <BlitterFormat S, BlitterFormat D>
void ConvertRowScalar(uint8_t* destination, const uint8_t* source, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        PixelCodec<D>::Write(destination + i * PixelCodec<D>::kBytes, PixelCodec<S>::Read(source + i * PixelCodec<S>::kBytes));
}

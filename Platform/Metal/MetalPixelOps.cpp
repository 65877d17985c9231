/*
 * Turns clear values into pixel bytes and averages pixels on the CPU. EncodeClearValue writes a
 * single pixel in the layout of its format, using the scaling, sRGB and half-float helpers;
 * AveragePixels combines several equally long runs of pixels component by component, with KindOf
 * choosing the arithmetic. Both take pixel sizes from GetPixelFormatInfo and return false for
 * formats they do not handle, so the result has to be checked.
 */
#include "Platform/Metal/MetalPixelOps.h"

#include <cmath>
#include <cstring>

#include "Runtime/Core/Math/HalfConversion.h"

namespace mtl
{
namespace
{
double Saturate(double v)
{
    return v < 0.0 ? 0.0 : v > 1.0 ? 1.0 : v;
}
uint32_t Unorm(double v, uint32_t max)
{
    // Clamping comes first so that the product stays within 0 to max; rounding is to nearest with
    // halves going up, so 0.5 at max 255 is 127.5 and becomes 128.
    return uint32_t(std::lround(Saturate(v) * max));
}
double LinearToSRGB(double v)
{
    v = Saturate(v);
    // The standard sRGB curve, linear near black and a power above. Linear 0.5 becomes about
    // 0.735, which is stored as 188 in 8 bits.
    return v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
}
float HalfToFloat(uint16_t h)
{
    const int exponent = (h >> 10) & 0x1F;
    const int mantissa = h & 0x3FF;
    const float sign = (h & 0x8000) ? -1.0f : 1.0f;
    // Zero and subnormals have no implicit leading bit; their unit is 2^-24.
    if (exponent == 0)
        return sign * std::ldexp(float(mantissa), -24);
    if (exponent == 31)
        return mantissa != 0 ? NAN : sign * INFINITY;
    // Adds the implicit bit and removes the bias of 15 along with the 10 mantissa bits, hence 25:
    // 0x3C00 has exponent 15 and gives 1024 * 2^-10 = 1.
    return sign * std::ldexp(float(mantissa | 0x400), exponent - 25);
}
void Put16(uint8_t* p, uint32_t v)
{
    const uint16_t value = uint16_t(v);
    // Copied rather than stored through a cast pointer, as p need not be aligned. The bytes are in
    // the host's order.
    std::memcpy(p, &value, 2);
}
void Put32(uint8_t* p, uint32_t v)
{
    std::memcpy(p, &v, 4);
}
void PutFloats(uint8_t* p, const float* values, int count)
{
    std::memcpy(p, values, size_t(count) * 4);
}
void PutHalves(uint8_t* p, const float* values, int count)
{
    for (int i = 0; i < count; ++i)
        Put16(p + 2 * i, FloatToHalf(values[i]));
}

// How AveragePixels has to read a component. kOther covers packed, integer, 16-bit normalized and
// compressed formats, which it does not average.
enum ComponentKind
{
    kUnorm8,
    kFloat32,
    kHalf16,
    kOther
};
ComponentKind KindOf(PixelFormat format)
{
    switch (format)
    {
    case PixelFormatA8Unorm:
    case PixelFormatR8Unorm:
    case PixelFormatR8Unorm_sRGB:
    case PixelFormatRGBA8Unorm:
    case PixelFormatRGBA8Unorm_sRGB:
    case PixelFormatBGRA8Unorm:
    case PixelFormatBGRA8Unorm_sRGB:
    case PixelFormatStencil8:
        return kUnorm8;
    case PixelFormatR32Float:
    case PixelFormatRG32Float:
    case PixelFormatRGBA32Float:
    case PixelFormatDepth32Float:
        return kFloat32;
    case PixelFormatR16Float:
    case PixelFormatRG16Float:
    case PixelFormatRGBA16Float:
        return kHalf16;
    default:
        return kOther;
    }
}
} // namespace

// Writes one pixel to p and returns true, or returns false with p untouched. Colour formats read
// only c, Depth32Float only depth and Stencil8 only stencil.
bool EncodeClearValue(PixelFormat format, const ClearColor& c, double depth, uint32_t stencil, uint8_t* p,
                      size_t capacity)
{
    const PixelFormatInfo info = GetPixelFormatInfo(format);
    // Compressed and unknown formats both have zero bytes per pixel. Checking the capacity here,
    // before the switch, is what lets the cases write without a check of their own.
    if (info.bytesPerPixel == 0 || info.bytesPerPixel > capacity)
        return false;
    // Only red, green and blue go through the sRGB curve; alpha is stored linearly in every
    // format. The float array below keeps the unconverted values for the float and integer
    // formats.
    const double r = info.isSRGB ? LinearToSRGB(c.red) : c.red;
    const double g = info.isSRGB ? LinearToSRGB(c.green) : c.green;
    const double b = info.isSRGB ? LinearToSRGB(c.blue) : c.blue;
    const float rgba[4] = {float(c.red), float(c.green), float(c.blue), float(c.alpha)};
    switch (format)
    {
    case PixelFormatA8Unorm:
        p[0] = uint8_t(Unorm(c.alpha, 255));
        return true;
    case PixelFormatR8Unorm:
    case PixelFormatR8Unorm_sRGB:
        p[0] = uint8_t(Unorm(r, 255));
        return true;
    case PixelFormatR16Unorm:
        Put16(p, Unorm(c.red, 65535));
        return true;
    case PixelFormatRGBA8Unorm:
    case PixelFormatRGBA8Unorm_sRGB:
        p[0] = uint8_t(Unorm(r, 255)), p[1] = uint8_t(Unorm(g, 255)), p[2] = uint8_t(Unorm(b, 255));
        p[3] = uint8_t(Unorm(c.alpha, 255));
        return true;
    case PixelFormatBGRA8Unorm:
    case PixelFormatBGRA8Unorm_sRGB:
        p[0] = uint8_t(Unorm(b, 255)), p[1] = uint8_t(Unorm(g, 255)), p[2] = uint8_t(Unorm(r, 255));
        p[3] = uint8_t(Unorm(c.alpha, 255));
        return true;
    // Packed formats, most significant field first in the name's reverse: red in the low bits.
    case PixelFormatB5G6R5Unorm:
        // Here red takes the top five bits and blue the lowest: pure red is 31 << 11 = 0xF800.
        Put16(p, Unorm(r, 31) << 11 | Unorm(g, 63) << 5 | Unorm(b, 31));
        return true;
    case PixelFormatABGR4Unorm:
        // Red is in the lowest four bits and alpha in the highest, so opaque red is 0xF00F.
        Put16(p, Unorm(c.alpha, 15) << 12 | Unorm(b, 15) << 8 | Unorm(g, 15) << 4 | Unorm(r, 15));
        return true;
    case PixelFormatA1BGR5Unorm:
        // The single alpha bit is rounded as well, so it is set from alpha 0.5 upwards.
        Put16(p, Unorm(c.alpha, 1) << 15 | Unorm(b, 31) << 10 | Unorm(g, 31) << 5 | Unorm(r, 31));
        return true;
    case PixelFormatRGB10A2Unorm:
        Put32(p, Unorm(c.alpha, 3) << 30 | Unorm(b, 1023) << 20 | Unorm(g, 1023) << 10 | Unorm(r, 1023));
        return true;
    case PixelFormatRG11B10Float:
    {
        // Unsigned small floats: the half's exponent with its mantissa cut to 6 (red, green) or 5 bits.
        const uint32_t hr = FloatToHalf(rgba[0] < 0 ? 0.0f : rgba[0]) & 0x7FFF;
        const uint32_t hg = FloatToHalf(rgba[1] < 0 ? 0.0f : rgba[1]) & 0x7FFF;
        const uint32_t hb = FloatToHalf(rgba[2] < 0 ? 0.0f : rgba[2]) & 0x7FFF;
        // These fields have no sign bit, so negatives were replaced by 0 and the mask removed the
        // sign of a negative zero. For white each half is 0x3C00, giving 0x1E0 for blue and 0x3C0
        // for green and red, together 0x781E03C0.
        Put32(p, (hb >> 5) << 22 | (hg >> 4) << 11 | (hr >> 4));
        return true;
    }
    case PixelFormatR16Float:
        PutHalves(p, rgba, 1);
        return true;
    case PixelFormatRG16Float:
        PutHalves(p, rgba, 2);
        return true;
    case PixelFormatRGBA16Float:
        PutHalves(p, rgba, 4);
        return true;
    case PixelFormatR32Float:
        PutFloats(p, rgba, 1);
        return true;
    case PixelFormatRG32Float:
        PutFloats(p, rgba, 2);
        return true;
    case PixelFormatRGBA32Float:
        PutFloats(p, rgba, 4);
        return true;
    case PixelFormatR32Uint:
    case PixelFormatRG32Uint:
    case PixelFormatRGBA32Uint:
        // Integer formats take the value itself, not a fraction of the maximum: 2.9 is cut to 2
        // and negatives become 0. The values pass through float, so whole numbers above 16777216
        // may lose their low bits.
        for (uint32_t i = 0; i < info.bytesPerPixel / 4; ++i)
            Put32(p + 4 * i, rgba[i] <= 0.0f ? 0u : uint32_t(rgba[i]));
        return true;
    case PixelFormatDepth32Float:
    {
        const float d = float(depth);
        PutFloats(p, &d, 1);
        return true;
    }
    case PixelFormatStencil8:
        // Only the low 8 bits are kept: 256 is stored as 0.
        p[0] = uint8_t(stencil);
        return true;
    // Reached only if the format table gains an uncompressed format that has no case here.
    default:
        return false;
    }
}

// Needs a count of at least 1, and pixelCount pixels behind each source and the destination.
bool AveragePixels(PixelFormat format, const uint8_t* const* sources, int count, uint8_t* destination,
                   size_t pixelCount)
{
    const size_t bytes = pixelCount * GetPixelFormatInfo(format).bytesPerPixel;
    switch (KindOf(format))
    {
    case kUnorm8:
        for (size_t i = 0; i < bytes; ++i)
        {
            uint32_t sum = 0;
            for (int s = 0; s < count; ++s)
                sum += sources[s][i];
            // Adding half the count makes the integer division round to nearest: 0 and 255 give
            // (255 + 1) / 2 = 128.
            destination[i] = uint8_t((sum + uint32_t(count) / 2) / uint32_t(count));
        }
        return true;
    case kFloat32:
        for (size_t i = 0; i < bytes; i += 4)
        {
            float sum = 0.0f;
            for (int s = 0; s < count; ++s)
            {
                float v;
                std::memcpy(&v, sources[s] + i, 4);
                sum += v;
            }
            sum /= float(count);
            std::memcpy(destination + i, &sum, 4);
        }
        return true;
    case kHalf16:
        for (size_t i = 0; i < bytes; i += 2)
        {
            float sum = 0.0f;
            for (int s = 0; s < count; ++s)
            {
                uint16_t h;
                std::memcpy(&h, sources[s] + i, 2);
                sum += HalfToFloat(h);
            }
            // Summing in float and converting once avoids overflow and repeated rounding: two
            // halves of 65504 average to 65504, though their sum does not fit a half.
            Put16(destination + i, FloatToHalf(sum / float(count)));
        }
        return true;
    default:
        // Takes the first source unchanged; false tells the caller that nothing was averaged. For
        // a compressed format bytes is 0, so nothing is copied either.
        std::memcpy(destination, sources[0], bytes);
        return false;
    }
}
} // namespace mtl

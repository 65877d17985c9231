// The float-group part of the blitter: conversions between float, half and integer formats, and the
// bilinear scaling of 128-bit RGBA float images.
#include <algorithm>
#include <cstring>

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Textures/BlitterRows.h"
#include "Runtime/Textures/HalfFloat.h"

namespace
{
// 1/255 as the integer path has always written it; 255 * it rounds to exactly 1.0f.
constexpr float kByteToFloat = 0.003921569f;

bool Is128BitFloatFormat(BlitterFormat format)
{
    return format == kBlitRGBA32F || format == kBlitARGB32F;
}

// Component position of each channel R, G, B, A in a float-group pixel, -1 when absent.
struct FloatLayout
{
    int position[4];
    int componentBytes;
    int pixelBytes;
};

FloatLayout GetFloatLayout(BlitterFormat format)
{
    const BlitterPixelFormat& descriptor = GetBlitterPixelFormat(format);
    FloatLayout layout;
    for (int c = 0; c < 4; ++c)
        layout.position[c] = descriptor.masks[c] ? __builtin_ctz(descriptor.masks[c]) : -1;
    layout.componentBytes = IsBlitterHalfFormat(format) ? 2 : 4;
    layout.pixelBytes = descriptor.BytesPerPixel();
    return layout;
}

// count pixels into R, G, B, A floats; a channel the format lacks reads as 1.0.
void ReadFloatRow(BlitterFormat format, const uint8_t* source, size_t count, float* rgba)
{
    const FloatLayout layout = GetFloatLayout(format);
    for (size_t i = 0; i < count; ++i)
    {
        const uint8_t* pixel = source + i * size_t(layout.pixelBytes);
        for (int c = 0; c < 4; ++c)
        {
            float value = 1.0f;
            if (layout.position[c] >= 0 && layout.componentBytes == 4)
                std::memcpy(&value, pixel + layout.position[c] * 4, 4);
            else if (layout.position[c] >= 0)
            {
                uint16_t half;
                std::memcpy(&half, pixel + layout.position[c] * 2, 2);
                value = HalfToFloat(half);
            }
            rgba[i * 4 + size_t(c)] = value;
        }
    }
}

// count pixels from R, G, B, A floats; channels the format lacks are dropped.
void WriteFloatRow(BlitterFormat format, uint8_t* destination, size_t count, const float* rgba)
{
    const FloatLayout layout = GetFloatLayout(format);
    for (size_t i = 0; i < count; ++i)
    {
        uint8_t* pixel = destination + i * size_t(layout.pixelBytes);
        for (int c = 0; c < 4; ++c)
        {
            if (layout.position[c] < 0)
                continue;
            const float value = rgba[i * 4 + size_t(c)];
            if (layout.componentBytes == 4)
                std::memcpy(pixel + layout.position[c] * 4, &value, 4);
            else
            {
                const uint16_t half = FloatToHalfRounded(value);
                std::memcpy(pixel + layout.position[c] * 2, &half, 2);
            }
        }
    }
}

uint8_t FloatChannelToByte(float value)
{
    // NaN fails both comparisons and becomes 0 rather than an undefined conversion.
    const float clamped = value > 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f;
    return uint8_t(clamped * 255.0f + 0.5f);
}

// One row of RGBA floats for count pixels, and one BGRA32 row.
struct RowBuffers
{
    float* rgba = nullptr;
    uint8_t* bgra = nullptr;
    explicit RowBuffers(size_t count)
    {
        rgba = static_cast<float*>(ZENTU_MALLOC(kMemTempAlloc, count * 16));
        bgra = static_cast<uint8_t*>(ZENTU_MALLOC(kMemTempAlloc, count * 4 + 4));
    }
    ~RowBuffers()
    {
        ZENTU_FREE(kMemTempAlloc, rgba);
        ZENTU_FREE(kMemTempAlloc, bgra);
    }
    bool Valid() const { return rgba && bgra; }
};

// Converts the region common to both images; at least one format is in the float group and the other
// is either in it or convertible.
bool ConvertFloatGroup(const BlitterRows& rows, const BlitterImage& destination, const BlitterImage& source)
{
    const uint64_t width = std::min(destination.width, source.width);
    const uint64_t height = std::min(destination.height, source.height);
    const bool sourceIsFloat = IsBlitterFloatGroup(source.format);
    const bool destinationIsFloat = IsBlitterFloatGroup(destination.format);
    RowBuffers buffers(width);
    if (!buffers.Valid())
        return false;
    BlitterScratch scratch;
    for (uint64_t y = 0; y < height; ++y)
    {
        if (sourceIsFloat)
            ReadFloatRow(source.format, source.Row(y), width, buffers.rgba);
        else
        {
            ConvertBlitterRow(rows, kBlitBGRA32, buffers.bgra, source.format, source.Row(y), width, scratch);
            for (size_t i = 0; i < width; ++i)
            {
                const uint8_t* bgra = buffers.bgra + i * 4;
                float* rgba = buffers.rgba + i * 4;
                rgba[0] = float(bgra[2]) * kByteToFloat;
                rgba[1] = float(bgra[1]) * kByteToFloat;
                rgba[2] = float(bgra[0]) * kByteToFloat;
                rgba[3] = float(bgra[3]) * kByteToFloat;
            }
        }
        if (destinationIsFloat)
            WriteFloatRow(destination.format, destination.Row(y), width, buffers.rgba);
        else
        {
            for (size_t i = 0; i < width; ++i)
            {
                const float* rgba = buffers.rgba + i * 4;
                uint8_t* bgra = buffers.bgra + i * 4;
                bgra[0] = FloatChannelToByte(rgba[2]);
                bgra[1] = FloatChannelToByte(rgba[1]);
                bgra[2] = FloatChannelToByte(rgba[0]);
                bgra[3] = FloatChannelToByte(rgba[3]);
            }
            ConvertBlitterRow(rows, destination.format, destination.Row(y), kBlitBGRA32, buffers.bgra, width, scratch);
        }
    }
    return true;
}

// Bilinear scaling between two images of one 128-bit float format, with the enlarging and shrinking
// steps of the integer bilinear path.
void ScaleFloat4(const BlitterRows& rows, const BlitterImage& destination, const BlitterImage& source)
{
    ScaleRowSource sampled;
    sampled.width = source.width;
    const BlitStepping columns = ComputeBlitStepping(source.width, destination.width, kBlitBilinear);
    sampled.start = columns.start;
    sampled.step = columns.step;
    const BlitStepping lines = ComputeBlitStepping(source.height, destination.height, kBlitBilinear);
    uint64_t y = lines.start;
    for (uint64_t j = 0; j < destination.height; ++j, y += lines.step)
    {
        const uint64_t row = y >> 16;
        sampled.row0 = source.Row(row);
        sampled.row1 = source.Row(row + 1 < source.height ? row + 1 : row);
        sampled.fractionY = uint32_t(y & 0xFFFF);
        rows.bilinearFloat4(destination.Row(j), sampled, destination.width);
    }
}

// A tightly packed temporary image.
struct TemporaryImage
{
    BlitterImage image;
    TemporaryImage(uint64_t width, uint64_t height, BlitterFormat format)
    {
        image.width = width;
        image.height = height;
        image.format = format;
        image.pitch = int64_t(width) * GetBlitterBytesPerPixel(format);
        image.pixels = static_cast<uint8_t*>(ZENTU_MALLOC(kMemTempAlloc, size_t(image.pitch) * height));
    }
    ~TemporaryImage() { ZENTU_FREE(kMemTempAlloc, image.pixels); }
};
} // namespace

bool BlitFloatGroup(const BlitterRows& rows, const BlitterImage& destination, const BlitterImage& source, BlitMode mode)
{
    const bool sourceIsFloat = IsBlitterFloatGroup(source.format);
    const bool destinationIsFloat = IsBlitterFloatGroup(destination.format);
    // The integer side must be one the integer path can convert.
    if ((!sourceIsFloat && !IsConvertibleBlitterFormat(source.format)) ||
        (!destinationIsFloat && !IsConvertibleBlitterFormat(destination.format)))
        return false;
    const bool sizesDiffer = destination.width != source.width || destination.height != source.height;
    if (!sizesDiffer || mode == kBlitCopy)
        return ConvertFloatGroup(rows, destination, source);

    // Scaling: modes 1 and 2 both filter bilinearly here, and only between two 128-bit float images.
    if (sourceIsFloat && destinationIsFloat && source.format == destination.format && Is128BitFloatFormat(source.format))
    {
        ScaleFloat4(rows, destination, source);
        return true;
    }
    if (!sourceIsFloat && Is128BitFloatFormat(destination.format))
    {
        TemporaryImage converted(source.width, source.height, destination.format);
        if (converted.image.pixels == nullptr || !ConvertFloatGroup(rows, converted.image, source))
            return false;
        ScaleFloat4(rows, destination, converted.image);
        return true;
    }
    if (!destinationIsFloat && Is128BitFloatFormat(source.format))
    {
        TemporaryImage scaled(destination.width, destination.height, source.format);
        if (scaled.image.pixels == nullptr)
            return false;
        ScaleFloat4(rows, scaled.image, source);
        return ConvertFloatGroup(rows, destination, scaled.image);
    }
    if (source.format != destination.format)
        ErrorString("Bilinear floating-point blitter is not supported for different pixel formats");
    else
        ErrorString("Bilinear floating-point blitter is only supported for RGBA float formats");
    return false;
}

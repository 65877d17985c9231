/*
 * Supplies the pixel buffers that the blitter tests read and write, together with the list of
 * formats they can loop over. A TestImage holds its bytes in a vector and describes them to the
 * blitter through a BlitterImage that points into that vector. The accessors go through that
 * description, so they follow the pitch and format set by the constructor.
 */
#pragma once
// Small images for the blitter tests: tightly packed, owned, filled with chosen or random bytes.
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "Runtime/Textures/SoftwareBlitter.h"

struct TestImage
{
    std::vector<uint8_t> bytes;
    // The pixel pointer refers to the bytes above, and the implicit copy does not adjust it: after
    // copying a TestImage, set it to the copy's own data.
    BlitterImage image;

    TestImage(uint64_t width, uint64_t height, BlitterFormat format, uint8_t fill = 0, int64_t padding = 0)
    {
        const int64_t pitch = int64_t(width) * GetBlitterBytesPerPixel(format) + padding;
        bytes.assign(size_t(pitch) * height, fill);
        image.width = width;
        image.height = height;
        image.pitch = pitch;
        image.format = format;
        image.pixels = bytes.data();
    }
    // Content shorter than the image leaves the rest at 0, and surplus content is dropped. For
    // example, four values in a 2x1 RGBA32 image set the first pixel only.
    TestImage(uint64_t width, uint64_t height, BlitterFormat format, std::initializer_list<uint8_t> content)
        : TestImage(width, height, format)
    {
        std::memcpy(bytes.data(), content.begin(), std::min(bytes.size(), content.size()));
    }
    // Fills the row padding too, not just the pixels.
    void Randomise(std::mt19937& random)
    {
        for (uint8_t& b : bytes)
            b = uint8_t(random());
    }
    uint8_t* Pixel(uint64_t x, uint64_t y) { return image.Row(y) + x * uint64_t(GetBlitterBytesPerPixel(image.format)); }
    uint32_t Word16(uint64_t x, uint64_t y)
    {
        // Copied bytewise because padding can put a pixel at an odd address.
        uint16_t v;
        std::memcpy(&v, Pixel(x, y), 2);
        return v;
    }
    float Float(uint64_t x, uint64_t y, int component)
    {
        float v;
        std::memcpy(&v, Pixel(x, y) + component * 4, 4);
        return v;
    }
};

// The convertible integer formats: what format-changing and scaling blits accept.
inline const BlitterFormat kConvertibleFormats[] = {kBlitA8,        kBlitL8,        kBlitRGB565, kBlitBGR24,
                                                    kBlitRGB24,     kBlitARGB4444,  kBlitRGBA4444, kBlitBGRA32,
                                                    kBlitRGBA32,    kBlitARGB32,    kBlitABGR32};

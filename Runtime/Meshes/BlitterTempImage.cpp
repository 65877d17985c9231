/*
 * Sizes, allocates and frees a packed pixel buffer whose byte count follows from the format, width
 * and height.
 */
#include "Runtime/Meshes/BlitterTempImage.h"

#include <cstring>
#include <limits>

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Textures/BlitterFormat.h"

namespace
{
size_t BlitterBytesPerPixel(int format)
{
    return size_t(GetBlitterPixelFormat(format).BytesPerPixel());
}
} // namespace

bool BlitterTempImage::Construct(BlitterTempImage& image, int width, int height, int format)
{
    // Clearing first leaves pixels null on each failing return, so Destroy can follow. A live
    // image must be destroyed before it is constructed again, or its buffer pointer is lost.
    std::memset(&image, 0, sizeof(image));
    const size_t bytesPerPixel = BlitterBytesPerPixel(format);
    // A row's bytes must fit the 32-bit pitch.
    if (width < 0 || height < 0 || bytesPerPixel * size_t(width) > size_t(std::numeric_limits<int32_t>::max()))
        return false;
    // Both factors are below 2^31, so the product of the pixel count fits a 64-bit size.
    const size_t pixelCount = size_t(width) * size_t(height) + 1;
    if (bytesPerPixel != 0 && pixelCount > std::numeric_limits<size_t>::max() / bytesPerPixel)
        return false;
    image.width = width;
    image.height = height;
    image.pitch = int32_t(bytesPerPixel * size_t(width));
    image.format = format;
    // At 4 bytes per pixel, a 3 x 2 image has pitch 12 and a buffer of 4 * 7 = 28 bytes.
    image.pixels = static_cast<uint8_t*>(ZENTU_MALLOC(kMemTexture, bytesPerPixel * pixelCount));
    return image.pixels != nullptr;
}

void BlitterTempImage::Destroy(BlitterTempImage& image)
{
    if (image.pixels != nullptr)
        ZENTU_FREE(kMemTexture, image.pixels);
    // Makes a repeated Destroy harmless.
    image.pixels = nullptr;
}

size_t BlitterTempImage::GetBufferSize() const
{
    return BlitterBytesPerPixel(format) * (size_t(width) * size_t(height) + 1);
}

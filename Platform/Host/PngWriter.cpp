/*
 * Decodes in two steps with libpng's simplified interface: the header first, then all pixels into
 * one buffer.
 */
#include "Platform/Host/PngWriter.h"

#include <png.h>

#include <cstring>

namespace host
{
bool ReadPngRGBA(const std::string& path, int& width, int& height, std::vector<uint8_t>& rgba, std::string& error)
{
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
    {
        error = image.message[0] ? image.message : "cannot be read";
        return false;
    }
    // The format is chosen before the size is computed, because the size depends on it: 3 by 2
    // pixels in RGBA need 24 bytes.
    image.format = PNG_FORMAT_RGBA;
    rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr))
    {
        error = image.message[0] ? image.message : "cannot be decoded";
        png_image_free(&image);
        return false;
    }
    width = int(image.width);
    height = int(image.height);
    return true;
}
} // namespace host

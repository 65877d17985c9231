/*
 * Writes PNG and JPEG files into byte vectors and reads PNGs back as RGBA. For a PNG, MakePngFile
 * creates and destroys the libpng structures while WriteFixture makes the calls that may fail, and
 * the output arrives piece by piece through AppendToFixture. A libpng failure ends as an empty
 * vector or false. For a JPEG, libjpeg fills a buffer of its own, which is copied out and then
 * freed.
 */
#include "Tests/Runtime/Textures/ImageFileFixtures.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>
#include <png.h>

namespace
{
// The io pointer is the vector that WriteFixture registered with png_set_write_fn.
void AppendToFixture(png_structp png, png_bytep data, png_size_t size)
{
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}

// Has to exist although there is nothing to flush: given null, libpng may use its default, which
// takes the io pointer for a FILE.
void FlushFixture(png_structp) {}

bool WriteFixture(png_structp png, png_infop info, const PngFixture& f, std::vector<uint8_t>& out)
{
    // libpng reports errors by jumping back here, so this must come before the calls that can
    // fail.
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_write_fn(png, &out, &AppendToFixture, &FlushFixture);
    png_set_compression_level(png, f.compressionLevel);
    png_set_IHDR(png, info, f.width, f.height, f.bitDepth, f.colorType,
                 f.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!f.palette.empty())
        png_set_PLTE(png, info, reinterpret_cast<png_const_colorp>(f.palette.data()), int(f.palette.size() / 3));
    if (!f.transparency.empty())
        png_set_tRNS(png, info, f.transparency.data(), int(f.transparency.size()), nullptr);
    if (f.gamma > 0.0)
        png_set_gAMA(png, info, f.gamma);
    // Writes the chunks set above, so the palette, transparency and gamma must be in place by now.
    png_write_info(png, info);
    // Rounds up to whole bytes: ten one-bit pixels take 2. The fixture's rows must hold this many
    // bytes for each line.
    const size_t rowBytes = png_get_rowbytes(png, info);
    std::vector<png_bytep> rows(size_t(f.height));
    for (int y = 0; y < f.height; ++y)
        rows[size_t(y)] = const_cast<png_bytep>(f.rows.data() + rowBytes * size_t(y));
    // Takes all rows at once because an interlaced file goes over them in several passes.
    png_write_image(png, rows.data());
    png_write_end(png, info);
    return true;
}
} // namespace

std::vector<uint8_t> MakePngFile(const PngFixture& fixture)
{
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (!WriteFixture(png, info, fixture, out))
        out.clear();
    png_destroy_write_struct(&png, &info);
    return out;
}

std::vector<uint8_t> MakeJpegFile(int width, int height, int components, const std::vector<uint8_t>& pixels,
                                  int quality)
{
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    // Set before the compressor is created, since creation can already report errors. The standard
    // handler ends the process on a fatal one.
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // With a null buffer libjpeg allocates the memory itself and leaves freeing it to the caller.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = components;
    info.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    // The defaults depend on the input colour space, so that is set first.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height)
    {
        JSAMPROW row = const_cast<JSAMPROW>(pixels.data() + size_t(info.next_scanline) * size_t(width * components));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    // The pointer and size are final only after jpeg_finish_compress.
    std::vector<uint8_t> out(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    free(buffer);
    return out;
}

bool ReadPngAsRGBA(const std::vector<uint8_t>& file, int& width, int& height, std::vector<uint8_t>& rgba)
{
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, file.data(), file.size()))
        return false;
    image.format = PNG_FORMAT_RGBA;
    rgba.resize(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means tightly packed rows, top first. Width and height are written only on
    // success.
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr))
    {
        png_image_free(&image);
        return false;
    }
    width = int(image.width);
    height = int(image.height);
    return true;
}

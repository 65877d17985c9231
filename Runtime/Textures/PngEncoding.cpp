/*
 * Turns an image into PNG bytes in memory, or into a file, with libpng doing the compression. An
 * image that is not already RGBA32 or RGB24 is first blitted into a temporary copy; its rows then
 * go to libpng, whose output comes back through a write callback that appends to the caller's
 * buffer. The append position lives in a record on the stack of the call, so no state is shared
 * between calls.
 */
#include "Runtime/Textures/PngEncoding.h"

#include <algorithm>
#include <csetjmp>
#include <cstring>

#include <png.h>

#include "Runtime/Core/Files/FileUtilities.h"
#include "Runtime/Textures/ImageOperations.h"
#include "Runtime/Textures/ImageView.h"

namespace
{
// The libpng interface version the encoder is written against.
const char kPngEncodingPngVersion[] = "1.6.10";
constexpr size_t kPngInitialBufferBytes = 4096;
constexpr int kPngCompressionLevel = 1;

struct PngWriteTarget
{
    void* output;
    PngAppendFunction append;
    // Starts at 0 and is advanced by the append function, so it counts the bytes written so far;
    // EncodeImageToPNG clears its buffer first so that the two agree.
    size_t position;
};

void WritePngBytes(png_structp png, png_bytep data, png_size_t byteCount)
{
    PngWriteTarget& target = *static_cast<PngWriteTarget*>(png_get_io_ptr(png));
    target.append(target.output, target.position, data, data + byteCount);
}

// Nothing is held back here, yet the function is needed: given a null flush, libpng may fall back
// to its stdio one, which would take the PngWriteTarget for a FILE.
void FlushPngBytes(png_structp) {}

// Under setjmp: holds nothing a long jump would have to destroy.
bool WritePngRows(png_structp png, png_infop info, const uint8_t* pixels, int width, int height, int rowBytes,
                  int colorType, PngWriteTarget& target)
{
    // With no error handler of our own, a libpng error jumps back here and makes setjmp return
    // nonzero. This has to come before the other libpng calls, as a jump without a set target
    // would abort the program.
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_write_fn(png, &target, &WritePngBytes, &FlushPngBytes);
    png_set_compression_level(png, kPngCompressionLevel);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, colorType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // The pixels hold the bottom row first and PNG wants the top one first: a height of 3 sends
    // rows 2, 1, 0.
    for (int y = height - 1; y >= 0; --y)
        png_write_row(png, pixels + ptrdiff_t(y) * rowBytes);
    png_write_end(png, info);
    return true;
}
} // namespace

void AppendBytesToBuffer(void* buffer, size_t& position, const uint8_t* first, const uint8_t* last)
{
    dynamic_array<uint8_t>& bytes = *static_cast<dynamic_array<uint8_t>*>(buffer);
    const size_t count = size_t(last - first);
    const size_t needed = position + count;
    // Growing by half keeps many small appends cheap: at capacity 4096, a need of 4100 reserves
    // 6144, while a need of 9000 reserves 9000.
    if (needed > bytes.capacity())
        bytes.Reserve(std::max(needed, bytes.capacity() + bytes.capacity() / 2));
    // The size only grows, so a write that ends before the current end leaves the bytes after it
    // alone.
    if (needed > bytes.size())
        bytes.resize_uninitialized(needed);
    if (count > 0)
        std::memcpy(bytes.data() + position, first, count);
    position = needed;
}

bool WritePNGWithLibpng(const uint8_t* pixels, int width, int height, int rowBytes, TextureFormat format, void* output,
                        PngAppendFunction append)
{
    png_structp png = png_create_write_struct(kPngEncodingPngVersion, nullptr, nullptr, nullptr);
    if (png == nullptr)
        return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr)
    {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    PngWriteTarget target = {output, append, 0};
    const int colorType = format == kTexFormatRGB24 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA;
    const bool written = WritePngRows(png, info, pixels, width, height, rowBytes, colorType, target);
    png_destroy_write_struct(&png, &info);
    return written;
}

bool EncodeImageToPNG(const ImageView& image, dynamic_array<uint8_t>& out)
{
    out.clear();
    if (image.IsEmpty())
        return false;
    const TextureFormat target = TextureFormatHasAlpha(image.GetFormat()) ? kTexFormatRGBA32 : kTexFormatRGB24;
    const ImageView* source = &image;
    OwnedImage converted;
    if (image.GetFormat() != target)
    {
        // The converted copy must stay in scope until the encoder returns, because source points
        // at it.
        converted.Reformat(image.GetWidth(), image.GetHeight(), target, true);
        if (converted.IsEmpty() || !BlitImage(converted, image, kBlitCopy))
            return false;
        source = &converted;
    }
    out.Reserve(kPngInitialBufferBytes);
    // On an error part of the file may already be in the buffer; clearing it keeps a truncated PNG
    // from reaching the caller.
    if (!WritePNGWithLibpng(source->GetData(), source->GetWidth(), source->GetHeight(), source->GetRowBytes(), target,
                            &out, &AppendBytesToBuffer))
        out.clear();
    return !out.empty();
}

bool EncodeImageToPNGFile(const ImageView& image, const char* path)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    if (!EncodeImageToPNG(image, bytes))
        return false;
    return WriteBytesToFile(bytes.data(), bytes.size(), path);
}

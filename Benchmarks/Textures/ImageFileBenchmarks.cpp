// LoadImage of 1024 x 1024 PNG and JPEG files beside libpng and libjpeg decoding the same files into a
// plain buffer (the same transforms: ARGB with alpha added, RGB), and encoding a 1280 x 720 RGB24
// frame beside png_write_png at compression level 1 into a growing buffer. The texture is reused, as
// a script that reloads an image into one texture does; the device is the null device, so LoadImage's
// upload costs nothing here.
#include <benchmark/benchmark.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectModelStartup.h"
#include "Runtime/Objects/ObjectsModuleClasses.h"
#include "Runtime/Textures/ImageDecoding.h"
#include "Runtime/Textures/ImageView.h"
#include "Runtime/Textures/PngEncoding.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TexturesModuleClasses.h"
#include "Tests/Runtime/Textures/ImageFileFixtures.h"

namespace
{
constexpr int kImageSide = 1024;
constexpr int kFrameWidth = 1280;
constexpr int kFrameHeight = 720;

// A photograph-like picture: smooth gradients with mild noise (deflate and DCT both have work).
std::vector<uint8_t> PictureRGB(int width, int height)
{
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 3);
    // The fixed seed gives the same picture on every run, so timings and encoded sizes stay
    // comparable.
    uint32_t noise = 12345;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            // The unsigned product wraps modulo 2^32 by design. The channels take their noise from
            // the high bits, since the low bits of such a generator repeat after short periods.
            noise = noise * 1664525u + 1013904223u;
            uint8_t* p = &pixels[(size_t(y) * size_t(width) + size_t(x)) * 3];
            // Each channel is a gradient plus noise of 0 to 7. At x = 512 of 1024, red is 512 *
            // 255 / 1024 = 127 plus that noise.
            p[0] = uint8_t((x * 255) / width + (noise >> 29));
            p[1] = uint8_t((y * 255) / height + ((noise >> 26) & 7));
            p[2] = uint8_t(((x + y) * 127) / (width + height) + ((noise >> 23) & 7));
        }
    return pixels;
}

const std::vector<uint8_t>& PngFile()
{
    // Built on the first call and kept, so both PNG benchmarks decode the same bytes and the
    // encoding stays outside their timed loops.
    static const std::vector<uint8_t> file = []
    {
        PngFixture png;
        png.width = kImageSide;
        png.height = kImageSide;
        png.rows = PictureRGB(kImageSide, kImageSide);
        return MakePngFile(png);
    }();
    return file;
}

const std::vector<uint8_t>& JpegFile()
{
    static const std::vector<uint8_t> file =
        MakeJpegFile(kImageSide, kImageSide, 3, PictureRGB(kImageSide, kImageSide), 90);
    return file;
}

Texture2D* BenchmarkTexture()
{
    // The static initialiser runs once, which keeps StartObjectModel to its single call however
    // many benchmarks ask for the texture. The PNG and JPEG benchmarks share the object, so each
    // finds whatever the other left in it.
    static Texture2D* texture = []
    {
        SetGfxDevice(ZentuNew<GfxDevice>(kMemGfxDevice));
        StartObjectModel({&RegisterObjectsModuleClasses, &RegisterTexturesModuleClasses});
        Texture2D* made =
            static_cast<Texture2D*>(ProduceObject(kClassTexture2D, 0, kMemBaseObject, kCreateObjectDefault));
        made->Reset();
        return made;
    }();
    return texture;
}

void LoadImagePng(benchmark::State& state)
{
    const std::vector<uint8_t>& file = PngFile();
    Texture2D* texture = BenchmarkTexture();
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(LoadImage(*texture, file.data(), file.size(), 0, false));
        benchmark::ClobberMemory();
    }
    // The loop ignores LoadImage's result, so the texture itself is checked afterwards. The format
    // matters as much as the width: the JPEG benchmark leaves the same texture 1024 wide too, but
    // as RGB24.
    if (texture->GetDataWidth() != kImageSide || texture->GetSharedTextureData()->GetFormat() != kTexFormatARGB32)
        state.SkipWithError("the PNG did not decode");
    state.SetItemsProcessed(state.iterations() * kImageSide * kImageSide);
}
BENCHMARK(LoadImagePng)->Unit(benchmark::kMillisecond);

// A read cursor over the file in memory: data moves forward by as much as remaining shrinks.
struct PngPeerInput
{
    const uint8_t* data;
    size_t remaining;
};

void ReadPeerPngBytes(png_structp png, png_bytep destination, png_size_t count)
{
    PngPeerInput& input = *static_cast<PngPeerInput*>(png_get_io_ptr(png));
    // png_error does not return; it jumps back to the setjmp in DecodePeerPng, so the copy below
    // never reads past the end of the file.
    if (count > input.remaining)
        png_error(png, "Read Error");
    std::memcpy(destination, input.data, count);
    input.data += count;
    input.remaining -= count;
}

bool DecodePeerPng(png_structp png, png_infop info, PngPeerInput& input, std::vector<png_bytep>& rows)
{
    // libpng reports errors by jumping back here, with setjmp then returning non-zero. The vectors
    // and the png structs belong to the caller, so the jump skips no destructor and the caller
    // frees the structs on both paths.
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_read_fn(png, &input, &ReadPeerPngBytes);
    png_read_info(png, info);
    // Files without alpha get 0xFF in front of each pixel, and swap_alpha moves an existing alpha
    // to the front, so both come out as ARGB. The next two calls bring 16-bit and sub-byte samples
    // to one byte each.
    png_set_add_alpha(png, 0xFF, PNG_FILLER_BEFORE);
    png_set_swap_alpha(png);
    png_set_strip_16(png);
    png_set_packing(png);
    // Has to follow the transform requests: it applies them to the row layout that png_read_image
    // then writes, four bytes per pixel as the rows were sized.
    png_read_update_info(png, info);
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    return true;
}

// libpng into a plain ARGB buffer, top row first.
void LibpngDecodePng(benchmark::State& state)
{
    const std::vector<uint8_t>& file = PngFile();
    std::vector<uint8_t> pixels(size_t(kImageSide) * kImageSide * 4);
    std::vector<png_bytep> rows(kImageSide);
    // The row pointers stay valid for every iteration because pixels is never resized.
    for (int y = 0; y < kImageSide; ++y)
        rows[size_t(y)] = pixels.data() + size_t(y) * kImageSide * 4;
    for (auto _ : state)
    {
        // A read struct serves one file only, so creating and destroying it is part of each timed
        // decode.
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        PngPeerInput input = {file.data(), file.size()};
        if (!DecodePeerPng(png, info, input, rows))
            state.SkipWithError("libpng refused the file");
        png_destroy_read_struct(&png, &info, nullptr);
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kImageSide * kImageSide);
}
BENCHMARK(LibpngDecodePng)->Unit(benchmark::kMillisecond);

void LoadImageJpeg(benchmark::State& state)
{
    const std::vector<uint8_t>& file = JpegFile();
    Texture2D* texture = BenchmarkTexture();
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(LoadImage(*texture, file.data(), file.size(), 0, false));
        benchmark::ClobberMemory();
    }
    if (texture->GetDataWidth() != kImageSide || texture->GetSharedTextureData()->GetFormat() != kTexFormatRGB24)
        state.SkipWithError("the JPEG did not decode");
    state.SetItemsProcessed(state.iterations() * kImageSide * kImageSide);
}
BENCHMARK(LoadImageJpeg)->Unit(benchmark::kMillisecond);

// libjpeg from memory into a plain RGB buffer, top row first.
void LibjpegDecodeJpeg(benchmark::State& state)
{
    const std::vector<uint8_t>& file = JpegFile();
    std::vector<uint8_t> pixels(size_t(kImageSide) * kImageSide * 3);
    for (auto _ : state)
    {
        jpeg_decompress_struct info;
        jpeg_error_mgr error;
        // The error manager must be in place before jpeg_create_decompress, which may already
        // report through it. The standard one ends the process on a fatal error, so the calls
        // below have no failure path.
        info.err = jpeg_std_error(&error);
        jpeg_create_decompress(&info);
        jpeg_mem_src(&info, file.data(), static_cast<unsigned long>(file.size()));
        jpeg_read_header(&info, TRUE);
        // jpeg_read_header fills in the default output settings, so the choice of RGB comes after
        // it and before decompression starts.
        info.out_color_space = JCS_RGB;
        jpeg_start_decompress(&info);
        // jpeg_read_scanlines advances output_scanline, from which the next row's address is
        // computed. All rows must be read before jpeg_finish_decompress.
        while (info.output_scanline < info.output_height)
        {
            JSAMPROW row = pixels.data() + size_t(info.output_scanline) * kImageSide * 3;
            jpeg_read_scanlines(&info, &row, 1);
        }
        jpeg_finish_decompress(&info);
        jpeg_destroy_decompress(&info);
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kImageSide * kImageSide);
}
BENCHMARK(LibjpegDecodeJpeg)->Unit(benchmark::kMillisecond);

const std::vector<uint8_t>& Frame()
{
    static const std::vector<uint8_t> frame = PictureRGB(kFrameWidth, kFrameHeight);
    return frame;
}

void EncodeFramePng(benchmark::State& state)
{
    // Frame() hands out const data; the copy gives the view a pointer to writable bytes. Rows are
    // unpadded, 1280 * 3 = 3840 bytes apart.
    std::vector<uint8_t> frame = Frame();
    const ImageView image(kFrameWidth, kFrameHeight, kFrameWidth * 3, kTexFormatRGB24, frame.data());
    size_t bytes = 0;
    for (auto _ : state)
    {
        // A fresh array each time keeps the cost of growing the output in the measurement, as the
        // peer's new vector does.
        dynamic_array<uint8_t> out(kMemTempAlloc);
        benchmark::DoNotOptimize(EncodeImageToPNG(image, out));
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    // The size of the last file, to be read beside the peer's counter: a faster encoder may simply
    // compress less.
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(EncodeFramePng)->Unit(benchmark::kMillisecond);

// libpng calls this for each piece of output; the io pointer is the vector given to
// png_set_write_fn.
void AppendPeerPngBytes(png_structp png, png_bytep data, png_size_t count)
{
    auto& out = *static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out.insert(out.end(), data, data + count);
}

// Passed although it does nothing: without a flush function libpng falls back to one that treats
// the io pointer as a FILE, and here it is a vector.
void FlushPeerPng(png_structp) {}

bool WritePeerPng(png_structp png, png_infop info, std::vector<png_bytep>& rows, std::vector<uint8_t>& out)
{
    // As in decoding, errors jump back here, and all that needs freeing is held by the caller.
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_write_fn(png, &out, &AppendPeerPngBytes, &FlushPeerPng);
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, kFrameWidth, kFrameHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_rows(png, info, rows.data());
    // Writes header, rows and end in one call, so the header fields and row pointers must be set
    // before it.
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    return true;
}

// png_write_png at level 1, last row first as ours writes it, into a vector that starts at 4 KiB.
void LibpngWriteFrame(benchmark::State& state)
{
    std::vector<uint8_t> frame = Frame();
    std::vector<png_bytep> rows(kFrameHeight);
    // Row 0 points at the last scanline, 719 * 3840 = 2760960 bytes in, which flips the picture
    // without moving pixels.
    for (int y = 0; y < kFrameHeight; ++y)
        rows[size_t(y)] = frame.data() + size_t(kFrameHeight - 1 - y) * kFrameWidth * 3;
    size_t bytes = 0;
    for (auto _ : state)
    {
        std::vector<uint8_t> out;
        out.reserve(4096);
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        if (!WritePeerPng(png, info, rows, out))
            state.SkipWithError("libpng refused to write");
        png_destroy_write_struct(&png, &info);
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(LibpngWriteFrame)->Unit(benchmark::kMillisecond);
} // namespace

// Every compressed-texture decoder on a 1024 x 1024 image of random blocks (valid ETC1 blocks; ASTC
// blocks encoded from a noisy gradient), beside the Debian libraries in the same run: libsquish's
// DXT1 and DXT5 image decoders, libETC1's ETC1 image decoder and libastcenc's 4x4 image decoder. Our
// DXT, ETC1 and ASTC paths call those libraries block by block (or band by band) and write RGBA; the
// pixel reader reads a whole DXT5 image through the region decoder. Items are decoded pixels.
#include <benchmark/benchmark.h>
#include <squish.h>
#include <astcenc.h>
#include <etc1.h>

#include <random>
#include <vector>

#include "Runtime/Textures/ImagePixels.h"
#include "Runtime/Textures/TextureDecompression.h"

namespace
{
// Divides evenly by the 4-texel block side: 256 x 256 = 65,536 blocks cover the image, with no
// partial block at an edge.
constexpr int kSize = 1024;

// Keeps the low 8 bits of each 32-bit draw. The C++ standard fixes mt19937's sequence, so one seed
// gives the same bytes on every run and platform, and timings stay comparable.
std::vector<uint8_t> RandomBytes(size_t count, uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(count);
    for (uint8_t& byte : bytes)
        byte = uint8_t(random());
    return bytes;
}

// Overflowing differential colours are not ETC1: those blocks become individual-mode blocks.
std::vector<uint8_t> ValidETC1Blocks()
{
    std::vector<uint8_t> bytes = RandomBytes(ComputeTextureImageSize(kSize, kSize, kTexFormatETC_RGB4), 3);
    // An ETC1 block is 8 bytes: in differential mode bytes 0 to 2 hold red, green and blue, and
    // byte 3 holds the mode bits.
    for (size_t i = 0; i < bytes.size(); i += 8)
        for (int channel = 0; channel < 3; ++channel)
        {
            // The top five bits are the base colour, the low three a two's-complement step from -4
            // to 3. Byte 0xFB gives base 31 and delta 3, so the sum is 34 and overflows; byte 0x04
            // gives base 0 and delta 4, read as -4, and underflows.
            const int base = bytes[i + channel] >> 3, delta = bytes[i + channel] & 7;
            const int sum = base + (delta >= 4 ? delta - 8 : delta);
            // Bit 1 of byte 3 selects differential mode. One channel out of range is enough to
            // clear it, and clearing it in a block already in individual mode changes nothing.
            // ETC2 uses these overflows for its extra modes, so the ETC2 formats get their random
            // bytes without this step.
            if (sum < 0 || sum > 31)
                bytes[i + 3] &= uint8_t(~2);
        }
    return bytes;
}

// Compresses a synthetic image with libastcenc, so the ASTC decoders work on blocks a real encoder
// produces instead of random bits.
std::vector<uint8_t> EncodedASTC4x4()
{
    std::mt19937 random(5);
    std::vector<uint8_t> pixels(size_t(kSize) * kSize * 4);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
        {
            uint8_t* p = &pixels[(size_t(y) * kSize + x) * 4];
            // Red climbs by one every 4 pixels with noise of 0 to 31 on top, and the cast wraps
            // it: at x = 1023, 255 + 31 = 286 is stored as 30. Alpha below stays between 192 and
            // 255.
            p[0] = uint8_t(x / 4 + random() % 32);
            p[1] = uint8_t(y / 4);
            p[2] = uint8_t(random() % 256);
            p[3] = uint8_t(255 - random() % 64);
        }
    astcenc_config config;
    astcenc_config_init(ASTCENC_PRF_LDR, 4, 4, 1, ASTCENC_PRE_FASTEST, 0, &config);
    astcenc_context* context = nullptr;
    // The context is made for one thread, so the single compress call below passes thread index 0
    // and handles the whole image itself.
    astcenc_context_alloc(&config, 1, &context);
    // astcenc takes an array of pointers, one for each z slice; a 2D image has one. The image
    // refers to the pixel vector without copying it, so the vector must outlive the call.
    void* slices[1] = {pixels.data()};
    astcenc_image image{kSize, kSize, 1, ASTCENC_TYPE_U8, slices};
    const astcenc_swizzle swizzle = {ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A};
    std::vector<uint8_t> blocks(ComputeTextureImageSize(kSize, kSize, kTexFormatASTC_RGBA_4x4));
    astcenc_compress_image(context, &image, &swizzle, blocks.data(), blocks.size(), 0);
    astcenc_context_free(context);
    return blocks;
}

// Builds a format's blocks on the first request and returns the same vector afterwards, so our
// decoder and its peer read identical input. Callers fetch it before their timed loop, which keeps
// generation and ASTC encoding out of the measurement.
const std::vector<uint8_t>& Blocks(TextureFormat format)
{
    // Indexed by the format's numeric value, so a format passed here must be below 60. The array
    // never resizes, so returned references stay valid.
    static std::vector<uint8_t> cache[60];
    std::vector<uint8_t>& blocks = cache[format];
    // An empty vector means not built yet.
    if (blocks.empty())
    {
        if (format == kTexFormatETC_RGB4)
            blocks = ValidETC1Blocks();
        else if (format == kTexFormatASTC_RGBA_4x4)
            blocks = EncodedASTC4x4();
        else
            blocks = RandomBytes(ComputeTextureImageSize(kSize, kSize, format), uint32_t(format));
    }
    return blocks;
}

// Call after the timed loop, when the iteration count is final. Each iteration counts 1024 x 1024
// = 1,048,576 pixels whatever the block size, so rates compare across formats.
void Finish(benchmark::State& state, const char* label)
{
    state.SetItemsProcessed(state.iterations() * int64_t(kSize) * kSize);
    state.SetLabel(label);
}

void BM_Decode(benchmark::State& state, TextureFormat format, const char* label)
{
    const std::vector<uint8_t>& blocks = Blocks(format);
    std::vector<uint8_t> pixels(size_t(kSize) * kSize * 4);
    for (auto _ : state)
    {
        // Decodes into one buffer allocated before the loop, so allocation is not timed. The two
        // calls after it make the compiler treat the pixels as observed, or it could drop the
        // decoding.
        DecompressTextureImage(format, kSize, kSize, blocks.data(), blocks.size(), kSize, pixels.data());
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
    Finish(state, label);
}

// The flags must name the same format as the blocks: kDxt5 reads 16 bytes a block and would run
// past the end of DXT1 data, which has 8.
void BM_Squish(benchmark::State& state, TextureFormat format, int flags, const char* label)
{
    const std::vector<uint8_t>& blocks = Blocks(format);
    std::vector<uint8_t> pixels(size_t(kSize) * kSize * 4);
    for (auto _ : state)
    {
        squish::DecompressImage(pixels.data(), kSize, kSize, blocks.data(), flags);
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
    Finish(state, label);
}

void BM_GetImagePixels32_DXT5(benchmark::State& state)
{
    const std::vector<uint8_t>& blocks = Blocks(kTexFormatDXT5);
    std::vector<PackedColorRGBA> pixels(size_t(kSize) * kSize);
    for (auto _ : state)
    {
        // The region starts at 0, 0 and spans the full image, so the pixel count matches that of
        // the whole-image decoders.
        GetImagePixels32(blocks.data(), kSize, kSize, kTexFormatDXT5, 0, 0, kSize, kSize, pixels.data());
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
    Finish(state, "ours: GetImagePixels32 of the whole image");
}

void BM_LibETC1(benchmark::State& state)
{
    const std::vector<uint8_t>& blocks = Blocks(kTexFormatETC_RGB4);
    std::vector<uint8_t> pixels(size_t(kSize) * kSize * 3);
    for (auto _ : state)
    {
        // A pixel size of 3 selects RGB888 output, with rows 1024 x 3 = 3,072 bytes apart. This
        // peer therefore writes a quarter less than our RGBA path.
        etc1_decode_image(blocks.data(), pixels.data(), kSize, kSize, 3, kSize * 3);
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
    Finish(state, "peer: libETC1 etc1_decode_image (RGB)");
}

void BM_Astcenc4x4(benchmark::State& state)
{
    const std::vector<uint8_t>& blocks = Blocks(kTexFormatASTC_RGBA_4x4);
    std::vector<uint8_t> pixels(size_t(kSize) * kSize * 4);
    astcenc_config config;
    // Setting up a context is costly, so it happens once, outside the timed loop. The block size
    // must match the 4 x 4 used by the encoder above.
    astcenc_config_init(ASTCENC_PRF_LDR, 4, 4, 1, ASTCENC_PRE_FASTEST, ASTCENC_FLG_DECOMPRESS_ONLY, &config);
    astcenc_context* context = nullptr;
    astcenc_context_alloc(&config, 1, &context);
    void* slices[1] = {pixels.data()};
    astcenc_image image{kSize, kSize, 1, ASTCENC_TYPE_U8, slices};
    const astcenc_swizzle swizzle = {ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A};
    for (auto _ : state)
    {
        astcenc_decompress_image(context, blocks.data(), blocks.size(), &image, &swizzle, 0);
        // Readies the context to decode the same image from its first block in the next iteration.
        astcenc_decompress_reset(context);
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
    astcenc_context_free(context);
    Finish(state, "peer: libastcenc whole image");
}
} // namespace

// The second argument becomes the case name, as in BM_Squish/DXT1_Squish, and the rest are passed
// on to the function.
BENCHMARK_CAPTURE(BM_Squish, DXT1_Squish, kTexFormatDXT1, squish::kDxt1, "peer: libsquish DecompressImage")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decode, DXT1, kTexFormatDXT1, "ours (libsquish per block)")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Squish, DXT5_Squish, kTexFormatDXT5, squish::kDxt5, "peer: libsquish DecompressImage")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decode, DXT5, kTexFormatDXT5, "ours (libsquish per block)")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetImagePixels32_DXT5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibETC1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decode, ETC1, kTexFormatETC_RGB4, "ours (libETC1 per block, RGBA)")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decode, ETC2_RGB, kTexFormatETC2_RGB, "ours")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decode, ETC2_RGBA1, kTexFormatETC2_RGBA1, "ours")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decode, ETC2_RGBA8, kTexFormatETC2_RGBA8, "ours")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decode, EAC_R11, kTexFormat41, "ours")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decode, EAC_RG11_Signed, kTexFormat44, "ours")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decode, ATC_RGB, kTexFormatATC_RGB4, "ours")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decode, ATC_RGBA, kTexFormatATC_RGBA8, "ours")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decode, PVRTC_4bpp, kTexFormatPVRTC_RGBA4, "ours")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decode, PVRTC_2bpp, kTexFormatPVRTC_RGBA2, "ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Astcenc4x4)->Unit(benchmark::kMillisecond);
// Reuses the blocks encoded for BM_Astcenc4x4 when both run; if a filter selects this case alone,
// it encodes them itself before timing.
BENCHMARK_CAPTURE(BM_Decode, ASTC_4x4, kTexFormatASTC_RGBA_4x4, "ours (libastcenc, one call per image)")->Unit(benchmark::kMillisecond);

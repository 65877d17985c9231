// The software blitter and software mip maps on a 1024 x 1024 RGBA32 image, each beside its peer in
// the same run: pixman for the conversions to BGRA32 and RGB565 and the bilinear 2:1 reduction (it
// samples other positions and rounds differently, so its bytes differ slightly; the work is the
// same), and glGenerateMipmap on Mesa's llvmpipe for the full mip chain. The blitter runs with its
// native row set (SIMD) and with the scalar reference rows.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstring>
#include <random>
#include <vector>

#include "Runtime/Textures/BlitterRows.h"
#include "Runtime/Textures/SoftwareMipMaps.h"
#if defined(ZENTU_BENCHMARK_GL_PEER)
#include "Benchmarks/Textures/GLMipMapPeer.h"
#endif

namespace
{
constexpr int kSize = 1024;

const std::vector<uint8_t>& SourcePixels()
{
    static const std::vector<uint8_t> pixels = [] {
        std::vector<uint8_t> bytes(size_t(kSize) * kSize * 4);
        std::mt19937 random(1);
        for (uint8_t& b : bytes)
            b = uint8_t(random());
        return bytes;
    }();
    return pixels;
}

BlitterImage Image(uint8_t* pixels, int size, BlitterFormat format)
{
    BlitterImage image;
    image.width = uint64_t(size);
    image.height = uint64_t(size);
    image.pitch = int64_t(size) * GetBlitterBytesPerPixel(format);
    image.format = format;
    image.pixels = pixels;
    return image;
}

const BlitterRows& RowSet(int64_t scalar)
{
    return scalar ? GetScalarBlitterRows() : GetNativeBlitterRows();
}
const char* RowSetLabel(int64_t scalar)
{
    return scalar ? "scalar rows" : "native (SIMD) rows";
}

void BlitBenchmark(benchmark::State& state, BlitterFormat destinationFormat, int destinationSize, BlitMode mode)
{
    std::vector<uint8_t> source = SourcePixels();
    std::vector<uint8_t> destination(size_t(destinationSize) * destinationSize * size_t(GetBlitterBytesPerPixel(destinationFormat)));
    const BlitterImage from = Image(source.data(), kSize, kBlitRGBA32);
    const BlitterImage to = Image(destination.data(), destinationSize, destinationFormat);
    const BlitterRows& rows = RowSet(state.range(0));
    for (auto _ : state)
    {
        SoftwareBlitWithRows(rows, to, from, mode);
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * destinationSize * destinationSize);
    state.SetLabel(RowSetLabel(state.range(0)));
}

// pixman's composite with the SRC operator: a plain conversion, or a scaled fetch with a transform.
void PixmanBenchmark(benchmark::State& state, pixman_format_code_t destinationFormat, int bytesPerPixel, int destinationSize,
                     bool bilinear)
{
    std::vector<uint8_t> source = SourcePixels();
    const int destinationStride = (destinationSize * bytesPerPixel + 3) & ~3;
    std::vector<uint8_t> destination(size_t(destinationStride) * destinationSize);
    // RGBA bytes are a8b8g8r8 in pixman's little-endian words.
    pixman_image_t* from = pixman_image_create_bits(PIXMAN_a8b8g8r8, kSize, kSize, reinterpret_cast<uint32_t*>(source.data()), kSize * 4);
    pixman_image_t* to = pixman_image_create_bits(destinationFormat, destinationSize, destinationSize,
                                                  reinterpret_cast<uint32_t*>(destination.data()), destinationStride);
    if (bilinear)
    {
        const pixman_fixed_t scale = pixman_double_to_fixed(double(kSize) / destinationSize);
        pixman_transform_t transform;
        pixman_transform_init_scale(&transform, scale, scale);
        pixman_image_set_transform(from, &transform);
        pixman_image_set_filter(from, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    }
    for (auto _ : state)
    {
        pixman_image_composite32(PIXMAN_OP_SRC, from, nullptr, to, 0, 0, 0, 0, 0, 0, destinationSize, destinationSize);
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    pixman_image_unref(from);
    pixman_image_unref(to);
    state.SetItemsProcessed(int64_t(state.iterations()) * destinationSize * destinationSize);
    state.SetLabel("pixman");
}

void BM_ConvertToBGRA32(benchmark::State& state)
{
    BlitBenchmark(state, kBlitBGRA32, kSize, kBlitCopy);
}
void BM_ConvertToBGRA32_Pixman(benchmark::State& state)
{
    PixmanBenchmark(state, PIXMAN_a8r8g8b8, 4, kSize, false);
}
void BM_ConvertToRGB565(benchmark::State& state)
{
    BlitBenchmark(state, kBlitRGB565, kSize, kBlitCopy);
}
void BM_ConvertToRGB565_Pixman(benchmark::State& state)
{
    PixmanBenchmark(state, PIXMAN_r5g6b5, 2, kSize, false);
}
void BM_BilinearHalf(benchmark::State& state)
{
    BlitBenchmark(state, kBlitRGBA32, kSize / 2, kBlitBilinear);
}
void BM_BilinearHalf_Pixman(benchmark::State& state)
{
    PixmanBenchmark(state, PIXMAN_a8b8g8r8, 4, kSize / 2, true);
}
// A ratio off the exact 2:1 path: every pixel takes the general bilinear row.
void BM_BilinearTwoThirds(benchmark::State& state)
{
    BlitBenchmark(state, kBlitRGBA32, kSize * 2 / 3, kBlitBilinear);
}
void BM_BilinearTwoThirds_Pixman(benchmark::State& state)
{
    PixmanBenchmark(state, PIXMAN_a8b8g8r8, 4, kSize * 2 / 3, true);
}

void BM_MipChain(benchmark::State& state)
{
    std::vector<uint8_t> chain(ComputeFullMipChainSize(kSize, kSize, kTexFormatRGBA32));
    std::memcpy(chain.data(), SourcePixels().data(), SourcePixels().size());
    for (auto _ : state)
    {
        GenerateMipMapsSoftware(chain.data(), kSize, kSize, 1, kTexFormatRGBA32);
        benchmark::DoNotOptimize(chain.data());
        benchmark::ClobberMemory();
    }
    state.SetLabel("GenerateMipMapsSoftware");
}

#if defined(ZENTU_BENCHMARK_GL_PEER)
void BM_MipChain_glGenerateMipmap(benchmark::State& state)
{
    GLMipMapPeer peer(kSize, kSize, SourcePixels().data());
    if (!peer.Error().empty())
    {
        state.SkipWithError(peer.Error().c_str());
        return;
    }
    for (auto _ : state)
        peer.GenerateMipMaps();
    benchmark::DoNotOptimize(peer.ReadPixel(10));
    state.SetLabel(peer.Renderer());
}
#endif

BENCHMARK(BM_ConvertToBGRA32)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertToBGRA32_Pixman)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertToRGB565)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertToRGB565_Pixman)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BilinearHalf)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BilinearHalf_Pixman)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BilinearTwoThirds)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BilinearTwoThirds_Pixman)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MipChain)->Unit(benchmark::kMillisecond)->UseRealTime();
#if defined(ZENTU_BENCHMARK_GL_PEER)
// llvmpipe spreads the work over its own threads: compare wall-clock times.
BENCHMARK(BM_MipChain_glGenerateMipmap)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif
} // namespace

// Texture2D::GetPixels32 of a 1024 x 1024 RGBA32 texture beside memcpy of the same 4 MiB, and the
// placement step of atlas packing for 64 mixed rectangles into 2048 x 2048 beside stb_rect_pack placing
// the same rectangles (placement only: no texture is made or copied). Both in one run.
#include <benchmark/benchmark.h>

#define STB_RECT_PACK_IMPLEMENTATION
#include <stb/stb_rect_pack.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectModelStartup.h"
#include "Runtime/Objects/ObjectsModuleClasses.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureAtlas.h"
#include "Runtime/Textures/TexturesModuleClasses.h"

namespace
{
constexpr int kPixelSide = 1024;
constexpr int kAtlasLimit = 2048;
constexpr int kAtlasRectangles = 64;

// Makes the texture on the first call and keeps it for the life of the process, so both pixel
// benchmarks read the same memory. The device, its caps and the object model are set up before the
// texture is produced.
Texture2D& PixelTexture()
{
    static Texture2D* texture = []
    {
        SetGfxDevice(ZentuNew<GfxDevice>(kMemGfxDevice));
        // No GL context is created here, so the limits are filled in by hand.
        GetGraphicsCaps().maxTextureSize = 16384;
        GetGraphicsCaps().npotTextureLevel = 2;
        StartObjectModel({&RegisterObjectsModuleClasses, &RegisterTexturesModuleClasses});
        Texture2D* made =
            static_cast<Texture2D*>(ProduceObject(kClassTexture2D, 0, kMemBaseObject, kCreateObjectDefault));
        made->InitTexture(kPixelSide, kPixelSide, kTexFormatRGBA32, 0, 1, -1, nullptr);
        SharedTextureData* data = made->GetSharedTextureData();
        // Writes straight into the texture's own storage, the same bytes the memcpy peer copies
        // and the check in BM_GetPixels32_RGBA32 compares.
        std::mt19937 random(1);
        for (size_t i = 0; i < data->GetDataSize(); ++i)
            data->GetData()[i] = uint8_t(random());
        return made;
    }();
    return *texture;
}

void BM_GetPixels32_RGBA32(benchmark::State& state)
{
    Texture2D& texture = PixelTexture();
    std::vector<PackedColorRGBA> out(size_t(kPixelSide) * kPixelSide);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(texture.GetPixels32(0, out.data(), int(out.size())));
        benchmark::ClobberMemory();
    }
    // RGBA32 storage and the output colours have the same byte layout, so a correct read equals
    // the source exactly. Checking all 4,194,304 bytes after the loop leaves the timing untouched.
    if (std::memcmp(out.data(), texture.GetSharedTextureData()->GetData(), out.size() * 4) != 0)
        state.SkipWithError("GetPixels32 returned other pixels");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size()) * 4);
}
BENCHMARK(BM_GetPixels32_RGBA32)->Unit(benchmark::kMicrosecond);

void BM_GetPixels32_Memcpy(benchmark::State& state)
{
    Texture2D& texture = PixelTexture();
    std::vector<PackedColorRGBA> out(size_t(kPixelSide) * kPixelSide);
    // Fetched once before the loop, so the peer times the bare copy without any accessor calls.
    const uint8_t* source = texture.GetSharedTextureData()->GetData();
    for (auto _ : state)
    {
        std::memcpy(out.data(), source, out.size() * 4);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size()) * 4);
    state.SetLabel("memcpy peer");
}
BENCHMARK(BM_GetPixels32_Memcpy)->Unit(benchmark::kMicrosecond);

// 64 sides from 16 to 256 (some not multiples of 4), about half the atlas's area in total.
const std::vector<AtlasPlacement>& MixedRectangles()
{
    static const std::vector<AtlasPlacement> rectangles = []
    {
        std::vector<AtlasPlacement> made;
        std::mt19937 random(7);
        // Both ends are inclusive. The seed is fixed, but the standard leaves the distribution's
        // algorithm open, so another standard library may give other sides.
        std::uniform_int_distribution<int> side(16, 256);
        // Braced initialisers are evaluated left to right, so each width is drawn before its
        // height and the sequence stays reproducible.
        for (int i = 0; i < kAtlasRectangles; ++i)
            made.push_back({side(random), side(random), 0, 0, 0, 0});
        return made;
    }();
    return rectangles;
}

void BM_AtlasPlacement(benchmark::State& state)
{
    const std::vector<AtlasPlacement>& source = MixedRectangles();
    dynamic_array<AtlasPlacement> rectangles(kMemTempAlloc);
    int width = 0, height = 0;
    for (auto _ : state)
    {
        // The packer orders its sources by area before placing them: part of the placement work.
        rectangles.clear();
        // Refills a working copy, since sorting reorders it; the shared source keeps its order for
        // the stb peer and for the next iteration.
        for (const AtlasPlacement& rectangle : source)
            rectangles.push_back(rectangle);
        // Largest area first: 100 x 40 = 4,000 goes before 60 x 60 = 3,600. A stable sort leaves
        // equal areas in source order, so every iteration places the same sequence.
        std::stable_sort(rectangles.begin(), rectangles.end(),
                         [](const AtlasPlacement& a, const AtlasPlacement& b)
                         { return a.width * a.height > b.width * b.height; });
        if (!PlaceAtlasRectangles(rectangles, kAtlasLimit, 0, false, width, height))
            state.SkipWithError("the rectangles did not fit");
        benchmark::DoNotOptimize(rectangles.data());
        benchmark::ClobberMemory();
    }
    // Each iteration places the same input, so the size left by the last one stands for the whole
    // run.
    state.counters["atlas_side"] = double(std::max(width, height));
    state.SetItemsProcessed(int64_t(state.iterations()) * kAtlasRectangles);
}
BENCHMARK(BM_AtlasPlacement)->Unit(benchmark::kMicrosecond);

void BM_AtlasPlacement_StbRectPack(benchmark::State& state)
{
    const std::vector<AtlasPlacement>& source = MixedRectangles();
    std::vector<stbrp_rect> rects(source.size());
    // stb_rect_pack needs at least as many nodes as the target is wide to place at full precision;
    // with fewer it may round widths up.
    std::vector<stbrp_node> nodes(kAtlasLimit);
    stbrp_context context;
    for (auto _ : state)
    {
        // Packing writes positions and the packed flag into the rectangles, so they are refilled
        // each time. The id keeps the source index.
        for (size_t i = 0; i < source.size(); ++i)
            rects[i] = {int(i), source[i].width, source[i].height, 0, 0, 0};
        // Packing uses up the context's free space and nodes, so each iteration must start from an
        // empty target.
        stbrp_init_target(&context, kAtlasLimit, kAtlasLimit, nodes.data(), int(nodes.size()));
        // Returns nonzero only if every rectangle was placed. stb sorts by height inside this
        // call, so sorting is timed on both sides.
        if (!stbrp_pack_rects(&context, rects.data(), int(rects.size())))
            state.SkipWithError("the rectangles did not fit");
        benchmark::DoNotOptimize(rects.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kAtlasRectangles);
    state.SetLabel("stb_rect_pack peer");
}
BENCHMARK(BM_AtlasPlacement_StbRectPack)->Unit(benchmark::kMicrosecond);
} // namespace

// One 512x512 procedural output computed by the kit (noise generator, one level) and handed to the
// engine context, raw, DXT5 and PVRTC 4-bit, beside libsquish's CompressImage of the same pixels: the
// DXT5 figure minus the raw one is the encoding share.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include <squish.h>

#include "Platform/ProceduralTextures/SubstanceKit.h"
#include "Platform/ProceduralTextures/SubstancePackage.h"

namespace
{
// The size is given as a power of two: 1 << 9 = 512 pixels a side.
constexpr int kSizeLog2 = 9;
constexpr uint32_t kNoise = 1;

// Describes a graph with one noise output in the wanted format, writes it as a package and links
// that in memory. The benchmarks call it before their timed loops, so linking is not measured.
std::vector<uint8_t> LinkNoise(uint32_t formatCode)
{
    SubstanceKitGraph graph;
    graph.name = "noise";
    SubstanceKitInput size;
    size.identifier = 1;
    size.type = kSubstanceInputInteger2;
    size.name = "$outputsize";
    size.value[0] = size.value[1] = kSizeLog2;
    graph.inputs.push_back(size);
    SubstanceKitOutput noise;
    noise.identifier = kNoise;
    noise.generator = kSubstanceNoise;
    noise.format = formatCode;
    noise.params[0] = 16;
    graph.outputs.push_back(noise);
    const std::vector<uint8_t> package = WriteSubstancePackage({graph});
    SubstanceLinkerContext* context = nullptr;
    SubstanceLinkerHandle* handle = nullptr;
    LinkerContextInit(&context, kSubstanceLinkerVersion, kSubstanceLinkerPlatform);
    LinkerHandleInit(&handle, context);
    substanceLinkerHandlePushAssemblyMemory(handle, package.data(), uint32_t(package.size()));
    const void* data = nullptr;
    size_t count = 0;
    substanceLinkerHandleLink(handle, &data, &count);
    // Copied out before the handle and context are released, so the result does not depend on the
    // linker's memory.
    std::vector<uint8_t> linked(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + count);
    LinkerHandleRelease(handle);
    LinkerContextRelease(context);
    return linked;
}

// The engine side: keeps the last result's pixels (a copy for the peer) and frees them.
struct Receiver
{
    std::vector<uint8_t> lastPixels;
    // Off for the timed engine runs, which spares them the copy; the squish peer turns it on.
    bool keep = false;
    // Size of the latest OnMalloc request. OnCompleted takes it as the size of the result, so the
    // output buffer must be the last allocation before the report.
    size_t bytes = 0;
};

void OnCompleted(SubstanceHandle*, uint32_t, const SubstanceOutputResult& result, void* user)
{
    auto* receiver = static_cast<Receiver*>(user);
    const auto* pixels = static_cast<const uint8_t*>(result.pixels);
    // Reads the last byte so that the finished pixels count as used.
    benchmark::DoNotOptimize(pixels[receiver->bytes - 1]);
    if (receiver->keep)
        receiver->lastPixels.assign(pixels, pixels + receiver->bytes);
    // The receiver owns the reported pixels and must free them, or each iteration would leak one
    // output. free matches the aligned_alloc in OnMalloc.
    std::free(result.pixels);
}

void* OnMalloc(size_t bytes, size_t alignment, void* user)
{
    static_cast<Receiver*>(user)->bytes = bytes;
    // aligned_alloc wants a multiple of the alignment, so the size is rounded up: 100 bytes at
    // alignment 16 become 112, while the receiver keeps the requested 100.
    return std::aligned_alloc(alignment, (bytes + alignment - 1) / alignment * alignment);
}

void OnFree(void* pointer, void*)
{
    std::free(pointer);
}

// Computes the output once per call into receiver.
void Compute(SubstanceHandle* handle)
{
    const uint32_t id = kNoise;
    // The output is pushed again for every start, so each call asks for a new computation. The
    // pixels come back through OnCompleted, not through a return value.
    HandlePushOutputs(handle, kSubstanceOutputsPush, &id, 1, 0);
    HandleStart(handle, 0);
}

void BM_ProceduralOutput(benchmark::State& state, uint32_t formatCode)
{
    const std::vector<uint8_t> linked = LinkNoise(formatCode);
    // The context holds a pointer to the receiver, so it has to outlive the handle.
    Receiver receiver;
    const SubstanceEngineContext context{&OnCompleted, &OnMalloc, &OnFree, &receiver};
    SubstanceHandle* handle = nullptr;
    if (substanceHandleInit(&handle, &context, linked.data(), linked.size(), nullptr) != 0)
    {
        state.SkipWithError("no handle");
        return;
    }
    for (auto _ : state)
        Compute(handle);
    HandleRelease(handle);
    state.SetLabel("ours: generate + encode + report");
}

void BM_SquishCompressImagePeer(benchmark::State& state)
{
    // Raw format, because libsquish takes uncompressed pixels of four bytes each: 512 * 512 * 4 =
    // 1048576 bytes.
    const std::vector<uint8_t> linked = LinkNoise(kSubstanceFormatRaw);
    Receiver receiver;
    receiver.keep = true;
    const SubstanceEngineContext context{&OnCompleted, &OnMalloc, &OnFree, &receiver};
    SubstanceHandle* handle = nullptr;
    substanceHandleInit(&handle, &context, linked.data(), linked.size(), nullptr);
    // Runs once, untimed, to fill lastPixels. The result must have been reported by the time the
    // handle is released, as the loop below reads it.
    Compute(handle);
    HandleRelease(handle);
    const int side = 1 << kSizeLog2;
    // DXT5 stores each 4 x 4 block in 16 bytes: 128 * 128 blocks make 262144 bytes, reused by
    // every iteration.
    std::vector<uint8_t> blocks(size_t(squish::GetStorageRequirements(side, side, squish::kDxt5)));
    for (auto _ : state)
    {
        squish::CompressImage(receiver.lastPixels.data(), side, side, blocks.data(), squish::kDxt5);
        benchmark::DoNotOptimize(blocks.data());
        benchmark::ClobberMemory();
    }
    state.SetLabel("peer: libsquish CompressImage DXT5 of the same pixels");
}
} // namespace

BENCHMARK_CAPTURE(BM_ProceduralOutput, Raw, kSubstanceFormatRaw)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ProceduralOutput, DXT5, kSubstanceFormatDXT5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ProceduralOutput, PVRTC4, kSubstanceFormatPVRTC4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SquishCompressImagePeer)->Unit(benchmark::kMillisecond);

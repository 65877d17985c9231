// Halo vertex generation for a frame of 10,000 halos beside a plain loop that writes the same bytes.
//
//   BM_HaloVertices          WriteHaloVertices of 10,000 halos (one in ten in the fade zone, one in
//                            twenty nearer than its size and skipped) for one camera: 21 vertices each
//   BM_HaloVerticesPlainPeer a straight loop over the same halos: transform, the same tests and fade,
//                            the 21 vertices written one by one; its output is checked to be the same
//                            bytes before timing
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "Runtime/Camera/HaloManager.h"
#include "Runtime/Core/Math/Color.h"

namespace
{
constexpr size_t kHaloCount = 10000;

struct HaloField
{
    std::vector<HaloEntry> halos;
    Matrix4x4f worldToCamera = Matrix4x4f::identity;
    HaloField() : halos(kHaloCount)
    {
        worldToCamera.Get(2, 2) = -1.0f;
        worldToCamera.Get(0, 3) = 0.5f;
        for (size_t i = 0; i < kHaloCount; ++i)
        {
            const float size = 1.0f + float(i % 7) * 0.25f;
            float distance = 20.0f + float(i % 97);
            if (i % 10 == 3)
                distance = size * 1.5f; // fading
            if (i % 20 == 7)
                distance = size * 0.5f; // too near: skipped
            const PackedColorRGBA color(uint8_t(i), uint8_t(i >> 3), 200, 255);
            halos[i] = HaloEntry{Vector3f(float(i % 50) - 25.0f, float(i % 30) - 15.0f, distance), color.GetUInt32(),
                                 size, int32_t(i + 1), 1u << (i % 3)};
        }
    }
};

// The peer: the same halos written without the engine's helpers.
size_t PlainHaloLoop(const HaloEntry* halos, size_t count, const Matrix4x4f& m, uint32_t mask, HaloVertex* out)
{
    static const float rim[9][4] = {{-1, 0, 0, 0.5f}, {-1, -1, 0, 0}, {0, -1, 0.5f, 0}, {1, -1, 1, 0}, {1, 0, 1, 0.5f},
                                    {1, 1, 1, 1},     {0, 1, 0.5f, 1}, {-1, 1, 0, 1},   {-1, 0, 0, 0.5f}};
    size_t written = 0;
    for (size_t i = 0; i < count; ++i)
    {
        const HaloEntry& h = halos[i];
        const Vector3f p = m.MultiplyPoint3(h.position);
        const float a = h.size;
        if (!(p.z <= -a) || (mask & h.layerMask) == 0)
            continue;
        uint32_t color = h.color;
        if (p.z > -2.0f * a)
        {
            float value = 255.0f * (-p.z / a - 1.0f) + 0.5f;
            if (value < 0.0f)
                value -= 0.99999994f;
            const uint32_t k = uint32_t(int32_t(value)) + 1u;
            uint32_t faded = 0;
            for (int shift = 0; shift < 32; shift += 8)
                faded |= ((k * ((color >> shift) & 0xFFu)) >> 8) << shift;
            color = faded;
        }
        HaloVertex* v = out + written * kHaloVertexCount;
        const HaloVertex c = {Vector3f(p.x, p.y, p.z + a * 0.333f), color, 0.5f, 0.5f};
        int n = 0;
        v[n++] = c;
        v[n++] = c;
        for (const auto& r : rim)
        {
            v[n++] = HaloVertex{Vector3f(p.x + r[0] * a, p.y + r[1] * a, p.z), color, r[2], r[3]};
            v[n++] = c;
        }
        v[n] = c;
        ++written;
    }
    return written;
}

constexpr uint32_t kCullingMask = 0x3u;

void BM_HaloVertices(benchmark::State& state)
{
    const HaloField field;
    std::vector<HaloVertex> out(kHaloCount * kHaloVertexCount);
    size_t written = 0;
    for (auto _ : state)
    {
        written = WriteHaloVertices(field.halos.data(), kHaloCount, field.worldToCamera, kCullingMask, false, out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.counters["halos"] = double(written);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kHaloCount));
}
BENCHMARK(BM_HaloVertices);

void BM_HaloVerticesPlainPeer(benchmark::State& state)
{
    const HaloField field;
    std::vector<HaloVertex> ours(kHaloCount * kHaloVertexCount), peer(ours.size());
    const size_t oursWritten =
        WriteHaloVertices(field.halos.data(), kHaloCount, field.worldToCamera, kCullingMask, false, ours.data());
    const size_t peerWritten = PlainHaloLoop(field.halos.data(), kHaloCount, field.worldToCamera, kCullingMask, peer.data());
    if (oursWritten != peerWritten ||
        std::memcmp(ours.data(), peer.data(), oursWritten * kHaloVertexCount * sizeof(HaloVertex)) != 0)
    {
        state.SkipWithError("the peer does not write the same bytes");
        return;
    }
    size_t written = 0;
    for (auto _ : state)
    {
        written = PlainHaloLoop(field.halos.data(), kHaloCount, field.worldToCamera, kCullingMask, peer.data());
        benchmark::DoNotOptimize(peer.data());
        benchmark::ClobberMemory();
    }
    state.counters["halos"] = double(written);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kHaloCount));
}
BENCHMARK(BM_HaloVerticesPlainPeer);
} // namespace

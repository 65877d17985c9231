// Mesh editing and vertex copies beside plain memory copies of the same bytes, and the vertex
// declaration cache on its hit path.
//
//   BM_SetVerticesAndTriangles   Mesh::SetVertices + Mesh::SetTrianglesChecked of 65,535 vertices and
//                                as many 32-bit indices into a mesh of that size (the per-frame edit of
//                                a script that rebuilds its geometry)
//   BM_MemcpyVerticesAndTrianglesPeer  the same bytes: memcpy of the positions, the indices narrowed
//                                to 16 bits
//   BM_ConvertingCopySameFormat  CopyVertexChannelsConverting of 65,535 vertices (position, normal,
//                                uv0, tangent; same formats) from one interleaved stream to a split
//                                layout: one strided pass per channel (goal: at most 2x the peer)
//   BM_MemcpyVertexBlockPeer     memcpy of the same block
//   BM_DeclarationCacheHit       MeshVertexFormat::GetVertexDeclaration for a cached mask; reports the
//                                allocations per call (must be 0)
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshVertexFormat.h"
#include "Runtime/Meshes/VertexData.h"

namespace
{
constexpr uint32_t kVertexCount = 65535;
const uint32_t kOneStream[kMaxVertexStreams] = {kShaderChannelsAll, 0, 0, 0};
const uint32_t kSplitStreams[kMaxVertexStreams] = {0x83, 0x7C, 0, 0};
constexpr uint32_t kCopiedChannels =
    kShaderChannelVertexMask | kShaderChannelNormalMask | 0x8 | kShaderChannelTangentMask;

struct Geometry
{
    std::vector<Vector3f> positions;
    std::vector<uint32_t> indices;
    Geometry() : positions(kVertexCount), indices(kVertexCount)
    {
        for (uint32_t i = 0; i < kVertexCount; ++i)
        {
            positions[i] = Vector3f(float(i), float(i & 255), float(i >> 8));
            indices[i] = (i * 7919u) % kVertexCount;
        }
    }
};

void BM_SetVerticesAndTriangles(benchmark::State& state)
{
    Geometry geometry;
    Mesh* mesh = ZentuNew<Mesh>(kMemBaseObject, kMemBaseObject, kCreateObjectDefault);
    mesh->SetVertices(geometry.positions.data(), kVertexCount);
    mesh->SetTrianglesChecked(geometry.indices.data(), kVertexCount, 0, kPrimitiveTriangles);
    for (auto _ : state)
    {
        bool ok = mesh->SetVertices(geometry.positions.data(), kVertexCount);
        ok &= mesh->SetTrianglesChecked(geometry.indices.data(), kVertexCount, 0, kPrimitiveTriangles);
        benchmark::DoNotOptimize(ok);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kVertexCount * (12 + 4));
    ZentuDelete(mesh, kMemBaseObject);
}
BENCHMARK(BM_SetVerticesAndTriangles)->Unit(benchmark::kMicrosecond);

void BM_MemcpyVerticesAndTrianglesPeer(benchmark::State& state)
{
    Geometry geometry;
    std::vector<Vector3f> positions(kVertexCount);
    std::vector<uint16_t> indices(kVertexCount);
    for (auto _ : state)
    {
        std::memcpy(positions.data(), geometry.positions.data(), kVertexCount * sizeof(Vector3f));
        for (uint32_t i = 0; i < kVertexCount; ++i)
            indices[i] = uint16_t(geometry.indices[i]);
        benchmark::DoNotOptimize(positions.data());
        benchmark::DoNotOptimize(indices.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kVertexCount * (12 + 4));
}
BENCHMARK(BM_MemcpyVerticesAndTrianglesPeer)->Unit(benchmark::kMicrosecond);

void BM_ConvertingCopySameFormat(benchmark::State& state)
{
    VertexData source;
    source.Resize(kVertexCount, kCopiedChannels, 0, kOneStream, GetDefaultChannelFormats());
    for (uint32_t i = 0; i < source.GetDataSize(); ++i)
        source.GetDataPtr()[i] = uint8_t(i * 31);
    VertexData destination;
    destination.Resize(kVertexCount, kCopiedChannels, 0, kSplitStreams, GetDefaultChannelFormats());
    for (auto _ : state)
    {
        ConvertVertexDataChannels(kVertexCount, kCopiedChannels, source, destination);
        benchmark::DoNotOptimize(destination.GetDataPtr());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * source.GetDataSize());
}
BENCHMARK(BM_ConvertingCopySameFormat)->Unit(benchmark::kMicrosecond);

void BM_MemcpyVertexBlockPeer(benchmark::State& state)
{
    VertexData source;
    source.Resize(kVertexCount, kCopiedChannels, 0, kOneStream, GetDefaultChannelFormats());
    std::vector<uint8_t> destination(source.GetDataSize());
    for (auto _ : state)
    {
        std::memcpy(destination.data(), source.GetDataPtr(), source.GetDataSize());
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * source.GetDataSize());
}
BENCHMARK(BM_MemcpyVertexBlockPeer)->Unit(benchmark::kMicrosecond);

// A device whose declarations are distinct non-null handles, so that they are cached.
class DeclarationDevice : public GfxDevice
{
public:
    VertexDeclaration* GetVertexDeclaration(const VertexChannelLayout&) override
    {
        return reinterpret_cast<VertexDeclaration*>(uintptr_t(++m_Count));
    }

private:
    uint32_t m_Count = 0;
};

void BM_DeclarationCacheHit(benchmark::State& state)
{
    SetGfxDevice(ZentuNew<DeclarationDevice>(kMemGfxDevice));
    VertexChannelLayout layout;
    BuildInterleavedChannelLayout(0x9F, GetDefaultChannelFormats(), layout);
    MeshVertexFormat format(1, layout, false);
    for (uint32_t mask = 1; mask < 256; ++mask)
        format.GetVertexDeclaration(mask);
    uint32_t mask = 1;
    const uint64_t before = GetTotalAllocationCount();
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(format.GetVertexDeclaration(mask));
        mask = mask % 255 + 1;
    }
    state.counters["allocations_per_call"] =
        benchmark::Counter(double(GetTotalAllocationCount() - before) / double(state.iterations()));
    SetGfxDevice(nullptr);
}
BENCHMARK(BM_DeclarationCacheHit);
} // namespace

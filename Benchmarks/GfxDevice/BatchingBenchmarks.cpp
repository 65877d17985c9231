// Dynamic batching of 100 meshes of 200 vertices (position, normal, texture coordinate: 32 bytes)
// beside drawing the same 100 meshes one by one, and the batching vertex transform beside the scalar
// reference kernel.
//
// The device here is the device without a rendering backend with a DynamicVBO in plain memory and
// a DrawBuffers that only counts: a separate draw costs just the device calls (world matrix and
// DrawBuffers), not the driver and GPU work a real backend pays per draw. The batch pays the full CPU
// transform of 20,000 vertices. So this measures what batching costs on the CPU, not what it saves.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Runtime/Core/Math/VectorKernels.h"
#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/VertexChannelBindings.h"

namespace
{
const int kMeshes = 100;
const int kVertices = 200;
const int kStride = 32;

class PlainDynamicVBO : public DynamicVBO
{
public:
    bool GetChunk(uint32_t stride, uint32_t maxVertices, uint32_t maxIndices, GfxPrimitiveType,
                  DynamicVBOChunkHandle& handle) override
    {
        vertices.resize(size_t(stride) * maxVertices);
        indices.resize(maxIndices);
        handle.vertices = vertices.data();
        handle.indices = indices.data();
        return true;
    }
    void DrawChunk(const DynamicVBOChunkHandle&, const VertexChannelBindings&, VertexDeclaration*, uint32_t, uint32_t,
                   uint32_t, uint32_t, uint32_t) override
    {
        ++draws;
    }
    std::vector<uint8_t> vertices;
    std::vector<uint16_t> indices;
    int draws = 0;
};

class CountingDevice : public GfxDevice
{
public:
    DynamicVBO* CreateDynamicVBO() override { return ZentuNew<PlainDynamicVBO>(kMemGfxDevice); }
    void DrawBuffers(IndexBuffer*, const VertexStreamSource* streams, int, const DrawBuffersRange* ranges, int count,
                     VertexDeclaration*, const VertexChannelBindings&) override
    {
        benchmark::DoNotOptimize(streams);
        draws += count + int(ranges[0].indexCount & 1);
    }
    int draws = 0;
};

struct Scene
{
    std::vector<uint8_t> vertices = std::vector<uint8_t>(size_t(kVertices) * kStride);
    std::vector<uint16_t> indices;
    std::vector<Matrix4x4f> matrices;
    Scene()
    {
        for (int v = 0; v < kVertices; ++v)
        {
            float values[8] = {float(v), float(v % 7), 1.0f, 0.0f, 1.0f, 0.0f, 0.5f, 0.25f};
            std::memcpy(vertices.data() + size_t(v) * kStride, values, sizeof(values));
        }
        for (int t = 0; t + 2 < kVertices; ++t)
            for (int k = 0; k < 3; ++k)
                indices.push_back(uint16_t(t + k));
        for (int m = 0; m < kMeshes; ++m)
        {
            Matrix4x4f matrix(Matrix4x4f::IdentityTag{});
            matrix.Get(0, 3) = float(m);
            matrices.push_back(matrix);
        }
    }
};

void BM_DynamicBatch100Meshes(benchmark::State& state)
{
    Scene scene;
    CountingDevice device;
    VertexChannelBindings bindings;
    for (auto _ : state)
    {
        device.BeginDynamicBatching(bindings, kShaderChannelNormalMask | 0x08, kStride, nullptr, kMeshes * kVertices,
                                    kMeshes * scene.indices.size(), kPrimitiveTriangles);
        for (const Matrix4x4f& matrix : scene.matrices)
            device.DynamicBatchMesh(matrix, scene.vertices.data(), 0, kVertices, scene.indices.data(),
                                    uint32_t(scene.indices.size()));
        device.EndDynamicBatching(0);
        benchmark::ClobberMemory();
    }
    PlainDynamicVBO* chunks = static_cast<PlainDynamicVBO*>(device.GetDynamicVBO());
    benchmark::DoNotOptimize(chunks->vertices.data());
    state.counters["draws"] = double(chunks->draws) / double(state.iterations());
}
BENCHMARK(BM_DynamicBatch100Meshes);

// The peer: the same meshes drawn one by one.
void BM_SeparateDraws100Meshes(benchmark::State& state)
{
    Scene scene;
    CountingDevice device;
    VertexChannelBindings bindings;
    VertexStreamSource stream{nullptr, kStride};
    DrawBuffersRange range{};
    range.indexCount = uint32_t(scene.indices.size());
    range.vertexCount = kVertices;
    range.instanceCount = 1;
    for (auto _ : state)
    {
        for (const Matrix4x4f& matrix : scene.matrices)
        {
            device.SetWorldMatrixAndType(matrix, 0);
            device.DrawBuffers(nullptr, &stream, 1, &range, 1, nullptr, bindings);
        }
        benchmark::ClobberMemory();
    }
    state.counters["draws"] = double(device.draws) / double(state.iterations());
}
BENCHMARK(BM_SeparateDraws100Meshes);

// The batching transform of 20,000 vertices (position, normal, 8 bytes copied) with the build's
// kernel and with the scalar reference.
void TransformAll(benchmark::State& state, const VectorKernelTable& kernels)
{
    Scene scene;
    std::vector<uint8_t> out(size_t(kVertices) * kStride);
    TransformVerticesKernel kernel = kernels.transformVertices[kKernelPositionNormal][2];
    const uint8_t* src = scene.vertices.data();
    for (auto _ : state)
    {
        for (const Matrix4x4f& matrix : scene.matrices)
            kernel(src, src + size_t(kVertices) * kStride, src + 24, matrix, out.data(), kStride, nullptr);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kMeshes * kVertices);
}

void BM_TransformVerticesSimd(benchmark::State& state)
{
    state.SetLabel(GetVectorKernelsBackendName());
    TransformAll(state, GetVectorKernels());
}
BENCHMARK(BM_TransformVerticesSimd);

void BM_TransformVerticesScalarReference(benchmark::State& state)
{
    TransformAll(state, GetScalarReferenceKernels());
}
BENCHMARK(BM_TransformVerticesScalarReference);
} // namespace

// CPU skinning of 20,000 vertices (position, normal, tangent; four bones each) a frame through the
// skinned mesh renderer's path — a skinning record per renderer, run as a device geometry job that
// writes into its mapped vertex buffer — beside the core's vector kernel alone over the same vertices.
//
//   BM_SkinThroughRecords        one renderer a frame without job workers (the frame's thread runs the
//                                job when it ends it); goal: at most 1.1x the kernel
//   BM_SkinKernelPeer            the kernel over the same vertices into a plain buffer
//   BM_SkinTenRenderersThroughRecords/W  ten such renderers a frame with W workers (the scaling; wall
//                                time)
//   BM_SkinTenRenderersKernelPeer        the kernel over ten such meshes one after another
// Single-threaded figures are processor time, which a machine busy with other work leaves alone.
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "Runtime/Core/Math/VectorKernels.h"
#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Threads/JobQueue.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/GfxBufferData.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/SkinningJob.h"

namespace
{
constexpr uint32_t kVertexCount = 20000;
constexpr int kBoneCount = 32;
constexpr int kStride = 40;

// Vertex buffers in plain memory, mapped for the geometry jobs.
class MemoryDevice : public GfxDevice
{
public:
    ~MemoryDevice() override
    {
        EndAllGeometryJobs();
        CommonCleanup();
        for (std::vector<uint8_t>* buffer : m_Buffers)
            delete buffer;
    }
    VertexBuffer* CreateVertexBuffer() override
    {
        m_Buffers.push_back(new std::vector<uint8_t>());
        return reinterpret_cast<VertexBuffer*>(m_Buffers.back());
    }
    void UpdateVertexBuffer(VertexBuffer* buffer, const VertexBufferData& data) override
    {
        reinterpret_cast<std::vector<uint8_t>*>(buffer)->assign(data.size, 0);
    }
    void* BeginVertexBufferWrite(VertexBuffer* buffer, size_t offset, size_t) override
    {
        return reinterpret_cast<std::vector<uint8_t>*>(buffer)->data() + offset;
    }
    void EndVertexBufferWrite(VertexBuffer*, size_t) override {}

private:
    std::vector<std::vector<uint8_t>*> m_Buffers;
};

// A mesh of kVertexCount skinned vertices and the renderer-side state one record needs.
struct SkinnedMeshFixture
{
    SkinnedMeshFixture()
    {
        mesh = ZentuNew<Mesh>(kMemBaseObject, kMemBaseObject, kCreateObjectDefault);
        std::vector<Vector3f> positions(kVertexCount), normals(kVertexCount);
        std::vector<Vector4f> tangents(kVertexCount);
        std::vector<BoneInfluence> weights(kVertexCount);
        for (uint32_t v = 0; v < kVertexCount; ++v)
        {
            positions[v] = Vector3f(float(v % 97), float(v % 89), float(v % 83));
            normals[v] = Vector3f(0, 1, 0);
            tangents[v] = Vector4f(1, 0, 0, -1);
            const int b = int(v % kBoneCount);
            weights[v] = BoneInfluence{{0.4f, 0.3f, 0.2f, 0.1f},
                                       {b, (b + 1) % kBoneCount, (b + 7) % kBoneCount, (b + 13) % kBoneCount}};
        }
        mesh->SetVertices(positions.data(), kVertexCount);
        mesh->SetNormals(normals.data(), kVertexCount);
        mesh->SetTangents(tangents.data(), kVertexCount);
        mesh->SetBoneWeights(weights.data(), kVertexCount);
        for (int b = 0; b < kBoneCount; ++b)
        {
            Matrix4x4f m = Matrix4x4f::identity;
            m.m_Data[12] = float(b);
            m.m_Data[0] = 1.0f + 0.01f * float(b);
            matrices.push_back(m);
        }
        vertexBuffer = GetGfxDevice()->CreateVertexBuffer();
        GetGfxDevice()->UpdateVertexBuffer(vertexBuffer, VertexBufferData{nullptr, size_t(kVertexCount) * kStride,
                                                                          kVertexCount, kStride, kGfxBufferDynamic});
    }
    ~SkinnedMeshFixture() { ZentuDelete(mesh, kMemBaseObject); }

    // What the renderer's record preparation and dispatch do for this mesh each frame.
    void Dispatch(GfxDevice& device)
    {
        SkinningJob* record = SkinningJob::Allocate(kBoneCount, 0);
        std::memcpy(record->matrices, matrices.data(), sizeof(Matrix4x4f) * kBoneCount);
        record->bonesPerVertex = 4;
        record->influences = mesh->GetBoneWeights(4);
        record->source = mesh->GetVertexData().GetDataPtr();
        record->sourceStride = record->destinationStride = kStride;
        record->hasNormals = record->hasTangents = true;
        record->normalOffset = 12;
        record->tangentOffset = 24;
        record->vertexCount = int32_t(kVertexCount);
        record->sharedData = mesh->AcquireSharedMeshData();
        fence = device.CreateGeometryJobFence();
        entry = GeometryJobData{};
        entry.fence = fence;
        entry.jobData = record;
        entry.vertexStride = kStride;
        entry.vertexBuffer = vertexBuffer;
        entry.vertexSize = kVertexCount * kStride;
        device.ScheduleGeometryJobs(&SkinningJob::Execute, &entry, 1, 0);
    }
    void Wait(GfxDevice& device) { device.EndGeometryJob(fence); }
    const uint8_t* Output() const { return reinterpret_cast<const std::vector<uint8_t>*>(vertexBuffer)->data(); }

    Mesh* mesh;
    std::vector<Matrix4x4f> matrices;
    VertexBuffer* vertexBuffer;
    GeometryJobData entry{};
    GeometryJobFence fence = 0;
};

struct DeviceAndQueue
{
    explicit DeviceAndQueue(int workers)
    {
        CreateJobQueue(workers);
        device = new MemoryDevice();
        SetGfxDevice(device);
    }
    ~DeviceAndQueue()
    {
        SetGfxDevice(nullptr); // destroys the device
        DestroyJobQueue();
    }
    MemoryDevice* device;
};

void SkinRenderersThroughRecords(benchmark::State& state, int renderers)
{
    DeviceAndQueue stage(int(state.range(0)));
    std::vector<SkinnedMeshFixture*> fixtures;
    for (int i = 0; i < renderers; ++i)
        fixtures.push_back(new SkinnedMeshFixture());
    for (auto _ : state)
    {
        for (SkinnedMeshFixture* fixture : fixtures)
            fixture->Dispatch(*stage.device);
        for (SkinnedMeshFixture* fixture : fixtures)
            fixture->Wait(*stage.device);
        benchmark::DoNotOptimize(fixtures.back()->Output()[kStride * (kVertexCount - 1)]);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kVertexCount * renderers);
    for (SkinnedMeshFixture* fixture : fixtures)
        delete fixture;
}

// The same meshes and as many output buffers, so that both sides touch the same memory.
void SkinRenderersKernelPeer(benchmark::State& state, int renderers)
{
    DeviceAndQueue stage(0);
    std::vector<SkinnedMeshFixture*> fixtures;
    std::vector<std::vector<uint8_t>> destinations;
    for (int i = 0; i < renderers; ++i)
    {
        fixtures.push_back(new SkinnedMeshFixture());
        destinations.emplace_back(size_t(kVertexCount) * kStride);
    }
    const SkinVerticesKernel kernel = GetSkinVerticesKernel(4, true, true);
    for (auto _ : state)
    {
        for (int i = 0; i < renderers; ++i)
        {
            const uint8_t* source = fixtures[size_t(i)]->mesh->GetVertexData().GetDataPtr();
            kernel(fixtures[size_t(i)]->matrices.data(), source, source + size_t(kVertexCount) * kStride,
                   fixtures[size_t(i)]->mesh->GetBoneWeights(4), destinations[size_t(i)].data());
        }
        benchmark::DoNotOptimize(destinations.back().data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kVertexCount * renderers);
    for (SkinnedMeshFixture* fixture : fixtures)
        delete fixture;
}

void BM_SkinThroughRecords(benchmark::State& state)
{
    SkinRenderersThroughRecords(state, 1);
}
BENCHMARK(BM_SkinThroughRecords)->Arg(0)->Unit(benchmark::kMicrosecond);

void BM_SkinKernelPeer(benchmark::State& state)
{
    SkinRenderersKernelPeer(state, 1);
}
BENCHMARK(BM_SkinKernelPeer)->Unit(benchmark::kMicrosecond);

void BM_SkinTenRenderersThroughRecords(benchmark::State& state)
{
    SkinRenderersThroughRecords(state, 10);
}
BENCHMARK(BM_SkinTenRenderersThroughRecords)->Arg(0)->Arg(1)->Arg(3)->Arg(7)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_SkinTenRenderersKernelPeer(benchmark::State& state)
{
    SkinRenderersKernelPeer(state, 10);
}
BENCHMARK(BM_SkinTenRenderersKernelPeer)->Unit(benchmark::kMicrosecond);
} // namespace

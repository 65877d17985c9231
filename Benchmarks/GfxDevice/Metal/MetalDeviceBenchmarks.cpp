#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Runtime/GfxDevice/GfxBufferData.h"
#include "Runtime/GfxDevice/GpuProgramParameterTable.h"
#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/Metal/GpuProgramMetal.h"
#include "Runtime/GfxDevice/Metal/MetalDisplayShell.h"
#include "Runtime/GfxDevice/Metal/MetalFrameFunctions.h"
#include "Runtime/GfxDevice/TextureIdMap.h"

namespace
{
constexpr int kDrawsPerFrame = 256;

// A Metal device in a display frame, two programs with constant buffers, a mesh, two raster states
// and two textures that the draws alternate between.
struct Scene
{
    Scene()
        : vertex(*shell.GetMetalDevice(),
                 "metal_vs\nvertex float4 xlatMtlMain(float3 p [[attribute(0)]]) { return 0; }\n"),
          fragment(*shell.GetMetalDevice(), "metal_fs\nfragment half4 xlatMtlMain() { return 0; }\n")
    {
        CreateTextureIdMap();
        SetMetalShell(&shell);
        device = static_cast<GfxDeviceMetal*>(CreateGfxDeviceMetal());
        SetGfxDevice(device);
        shell.BeginDisplayFrame();
        device->BeginFrame();
        vertexTable.AddConstantBuffer("VGlobals", 128);
        vertexTable.AddMatrixParam("glstate_matrix_mvp", 0, 0, 4, 4, 0, nullptr);
        vertexTable.AddVectorParam("_Offset", 64, 0, 4, 0, nullptr);
        fragmentTable.AddConstantBuffer("FGlobals", 32);
        fragmentTable.AddVectorParam("_Color", 0, 0, 4, 0, nullptr);
        fragmentTable.AddTextureParam("_MainTex", 0, 0, 2, nullptr);
        vertexValues.assign(16, 0);
        fragmentValues.assign(16 + 12, 0);
        layout = {};
        layout.channels[kShaderChannelVertex] = {0, 0, kChannelFormatFloat, 3};
        bindings.Bind(kShaderChannelVertex, 12);
        declaration = device->GetVertexDeclaration(layout);
        std::vector<float> positions(64 * 3, 0.0f);
        mesh = device->CreateVertexBuffer();
        device->UpdateVertexBuffer(mesh,
                                   VertexBufferData{positions.data(), positions.size() * 4, 64, 12, kGfxBufferStatic});
        std::vector<uint16_t> indexData(96);
        for (size_t i = 0; i < indexData.size(); ++i)
            indexData[i] = uint16_t(i % 60); // base vertices up to 3 stay inside the 64 vertices
        indices = device->CreateIndexBuffer();
        device->UpdateIndexBuffer(indices,
                                  IndexBufferData{indexData.data(), indexData.size() * 2, 96, kGfxBufferStatic});
        raster[0] = device->CreateRasterState(GfxRasterState(kCullBack, 0, 0.0f));
        raster[1] = device->CreateRasterState(GfxRasterState(kCullOff, 1, 0.0f));
        const uint8_t pixel[4] = {};
        for (TextureID& texture : textures)
        {
            texture = device->CreateTextureID();
            device->UploadTexture2D(texture, 2, pixel, 4, 1, 1, 4, 1, 0, 0, 0);
        }
    }
    ~Scene()
    {
        device->DeleteVertexBuffer(mesh);
        device->DeleteIndexBuffer(indices);
        SetGfxDevice(nullptr);
        SetMetalShell(nullptr);
        DestroyTextureIdMap();
    }

    // One draw as a render loop issues it: state, programs with their values, the draw.
    void Draw(int i)
    {
        device->SetRasterState(raster[i & 1]);
        std::memcpy(fragmentValues.data() + 16, &textures[i & 1], 4);
        GpuProgramStageBinding stages[kGpuProgramStageCount] = {};
        stages[kGpuProgramVertex] = {&vertex, &vertexTable,
                                     vertexValues.data()};
        stages[kGpuProgramFragment] = {&fragment, &fragmentTable,
                                       fragmentValues.data()};
        device->SetShadersThreadable(stages);
        const VertexStreamSource stream{mesh, 12};
        const DrawBuffersRange range{kPrimitiveTriangles, 0, 96, uint32_t(i & 3), 0, 64, 1};
        device->DrawBuffers(indices, &stream, 1, &range, 1, declaration, bindings);
    }
    // The frame's end: present and commit (executes the recorded passes), then the next frame.
    void NextFrame()
    {
        device->EndFrame();
        device->PresentFrame();
        shell.PresentDisplayFrame();
        shell.BeginDisplayFrame();
        device->BeginFrame();
    }

    MetalDisplayShell shell{64, 64};
    GfxDeviceMetal* device = nullptr;
    GpuProgramMetal vertex;
    GpuProgramMetal fragment;
    GpuProgramParameterTable vertexTable;
    GpuProgramParameterTable fragmentTable;
    std::vector<uint8_t> vertexValues;
    std::vector<uint8_t> fragmentValues;
    VertexChannelLayout layout;
    VertexChannelBindings bindings;
    VertexDeclaration* declaration = nullptr;
    VertexBuffer* mesh = nullptr;
    IndexBuffer* indices = nullptr;
    const DeviceRasterState* raster[2] = {};
    TextureID textures[2] = {};
};
} // namespace

// A frame of draws through the device: state changes, programs and constant data, texture binds and
// the recorded draw, with the frame's present and commit.
static void BM_DeviceDrawFrame(benchmark::State& state)
{
    Scene scene;
    for (auto _ : state)
    {
        for (int i = 0; i < kDrawsPerFrame; ++i)
            scene.Draw(i);
        scene.NextFrame();
    }
    state.SetItemsProcessed(state.iterations() * kDrawsPerFrame);
    state.counters["validation_errors"] = scene.device->GetMetalDevice().ValidationErrorCount();
}
BENCHMARK(BM_DeviceDrawFrame)->Unit(benchmark::kMicrosecond);

// One draw call with its encoder state calls (raster state alternating, so cull, winding, bias and
// fill are sent each draw; vertex-buffer offsets change with the base vertex) and the recorded draw;
// programs are set once per frame, frames end every 1,024 draws.
static void BM_DeviceDrawCall(benchmark::State& state)
{
    Scene scene;
    const VertexStreamSource stream{scene.mesh, 12};
    int i = 0;
    scene.Draw(0);
    for (auto _ : state)
    {
        scene.device->SetRasterState(scene.raster[i & 1]);
        const DrawBuffersRange range{kPrimitiveTriangles, 0, 96, uint32_t(i & 3), 0, 64, 1};
        scene.device->DrawBuffers(scene.indices, &stream, 1, &range, 1, scene.declaration, scene.bindings);
        if (++i % 1024 == 0)
        {
            scene.NextFrame();
            scene.Draw(0);
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["validation_errors"] = scene.device->GetMetalDevice().ValidationErrorCount();
}
BENCHMARK(BM_DeviceDrawCall);

// The peer: the same frame issued straight to the stand-in's encoder with every state sent each draw
// (pipeline, depth-stencil, raster, buffers, texture and sampler, the draw) and no device layer.
static void BM_BareEncoderFramePeer(benchmark::State& state)
{
    Scene scene;
    mtl::Device& metal = *scene.shell.GetMetalDevice();
    // One draw through the device makes the pipeline; the peer reuses it.
    scene.Draw(0);
    PipelineKeyMetal key;
    const VertexStreamSource stream{scene.mesh, 12};
    scene.device->BuildPipelineKey(key, &stream, 1, ToDeclarationMetal(scene.declaration), scene.bindings);
    mtl::Ref<mtl::RenderPipelineState> pipeline(scene.device->GetPipelineStateMetal(key));
    mtl::Ref<mtl::DepthStencilState> depth = metal.NewDepthStencilState(mtl::DepthStencilDescriptor());
    mtl::Ref<mtl::SamplerState> sampler = metal.NewSamplerState(mtl::SamplerDescriptor());
    mtl::Ref<mtl::Buffer> constants = metal.NewBuffer(ConstantBufferRing::kBufferSize);
    mtl::Buffer* vertices = ToBufferMetal(scene.mesh)->CurrentBuffer();
    mtl::Buffer* indices = ToBufferMetal(scene.indices)->CurrentBuffer();
    mtl::Texture* textures[2] = {static_cast<mtl::Texture*>(scene.device->GetNativeTexturePointer(scene.textures[0])),
                                 static_cast<mtl::Texture*>(scene.device->GetNativeTexturePointer(scene.textures[1]))};
    scene.NextFrame();
    mtl::Ref<mtl::CommandQueue> queue = metal.NewCommandQueue();
    for (auto _ : state)
    {
        mtl::Ref<mtl::CommandBuffer> buffer = queue->NewCommandBuffer();
        mtl::RenderPassDescriptor pass;
        pass.colorAttachments[0].texture = GetMetalFrameState().backBufferColor.texture;
        pass.colorAttachments[0].loadAction = mtl::LoadActionLoad;
        pass.depthAttachment.texture = GetMetalFrameState().backBufferDepth.texture;
        pass.stencilAttachment.texture = GetMetalFrameState().backBufferDepth.secondTexture;
        mtl::Ref<mtl::RenderCommandEncoder> encoder = buffer->RenderCommandEncoderWithDescriptor(pass);
        size_t offset = 0;
        for (int i = 0; i < kDrawsPerFrame; ++i)
        {
            encoder->SetRenderPipelineState(pipeline.Get());
            encoder->SetDepthStencilState(depth.Get());
            encoder->SetCullMode(i & 1 ? mtl::CullModeNone : mtl::CullModeBack);
            encoder->SetDepthBias(float(i & 1), 0.0f, 0.0f);
            std::memset(static_cast<uint8_t*>(constants->Contents()) + offset, i, 192);
            encoder->SetVertexBuffer(constants.Get(), offset, 0);
            encoder->SetFragmentBuffer(constants.Get(), offset + 128, 0);
            offset += 256;
            encoder->SetVertexBuffer(vertices, size_t(12 * (i & 3)), 1);
            encoder->SetFragmentTexture(textures[i & 1], 0);
            encoder->SetFragmentSamplerState(sampler.Get(), 0);
            encoder->DrawIndexedPrimitives(mtl::PrimitiveTypeTriangle, 96, mtl::IndexTypeUInt16, indices, 0);
        }
        encoder->EndEncoding();
        buffer->Commit();
        benchmark::DoNotOptimize(buffer->RenderPasses()[0]->draws.back());
    }
    state.SetItemsProcessed(state.iterations() * kDrawsPerFrame);
    state.counters["validation_errors"] = metal.ValidationErrorCount();
}
BENCHMARK(BM_BareEncoderFramePeer)->Unit(benchmark::kMicrosecond);

namespace
{
// The standard library's hash of the key's bytes: what a hashed cache would compute per draw.
struct PipelineKeyHash
{
    size_t operator()(const PipelineKeyMetal& key) const
    {
        return std::hash<std::string_view>()(std::string_view(reinterpret_cast<const char*>(&key), sizeof(key)));
    }
};
struct PipelineKeyEqual
{
    bool operator()(const PipelineKeyMetal& a, const PipelineKeyMetal& b) const
    {
        return std::memcmp(&a, &b, sizeof(a)) == 0;
    }
};

// Keys of `count` cached pipelines that differ in the blend state and the strides, like the
// variety a scene brings.
std::vector<PipelineKeyMetal> MakeKeys(Scene& scene, int count)
{
    std::vector<PipelineKeyMetal> keys;
    keys.resize(size_t(count));
    const VertexStreamSource stream{scene.mesh, 12};
    for (int i = 0; i < count; ++i)
    {
        VertexStreamSource varied = stream;
        varied.stride = uint32_t(12 + 4 * (i % 8));
        scene.device->BuildPipelineKey(keys[size_t(i)], &varied, 1, ToDeclarationMetal(scene.declaration),
                                       scene.bindings);
        keys[size_t(i)].blend = reinterpret_cast<const DeviceBlendState*>(uintptr_t(16 * (1 + i / 8)));
    }
    return keys;
}
} // namespace

// Build the draw's key and find it among the cached pipelines: the device's ordered map compared by
// bytes.
static void BM_PipelineKeyOrderedMap(benchmark::State& state)
{
    Scene scene;
    std::vector<PipelineKeyMetal> keys = MakeKeys(scene, int(state.range(0)));
    std::map<PipelineKeyMetal, int, KeyByteLess<PipelineKeyMetal>> cache;
    for (size_t i = 0; i < keys.size(); ++i)
        cache.emplace(keys[i], int(i));
    const VertexStreamSource stream{scene.mesh, 12};
    size_t i = 0;
    for (auto _ : state)
    {
        PipelineKeyMetal key;
        VertexStreamSource varied = stream;
        varied.stride = uint32_t(12 + 4 * (i % 8));
        scene.device->BuildPipelineKey(key, &varied, 1, ToDeclarationMetal(scene.declaration), scene.bindings);
        key.blend = keys[i % keys.size()].blend;
        auto found = cache.find(key);
        benchmark::DoNotOptimize(found->second);
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PipelineKeyOrderedMap)->Arg(16)->Arg(256);

// The peer: the same key built the same way, found in an unordered_map with a hashed key.
static void BM_PipelineKeyHashedPeer(benchmark::State& state)
{
    Scene scene;
    std::vector<PipelineKeyMetal> keys = MakeKeys(scene, int(state.range(0)));
    std::unordered_map<PipelineKeyMetal, int, PipelineKeyHash, PipelineKeyEqual> cache;
    for (size_t i = 0; i < keys.size(); ++i)
        cache.emplace(keys[i], int(i));
    const VertexStreamSource stream{scene.mesh, 12};
    size_t i = 0;
    for (auto _ : state)
    {
        PipelineKeyMetal key;
        VertexStreamSource varied = stream;
        varied.stride = uint32_t(12 + 4 * (i % 8));
        scene.device->BuildPipelineKey(key, &varied, 1, ToDeclarationMetal(scene.declaration), scene.bindings);
        key.blend = keys[i % keys.size()].blend;
        auto found = cache.find(key);
        benchmark::DoNotOptimize(found->second);
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PipelineKeyHashedPeer)->Arg(16)->Arg(256);

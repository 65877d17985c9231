// GPU skinning through transform feedback beside CPU skinning of the same data, in the same run:
// 10,000 vertices with position, normal and tangent, 4 bones per vertex, a pose of 32 bones.
//   - GPU: the pose upload (UpdateSkinPoseBuffer) and one flushed SkinOnGPU into a GPU-written
//     vertex buffer, for each way the bones reach the program (argument: 0 uniform array, 1 uniform
//     block, 2 texture ring);
//   - CPU (the peer): the plain CPU skinning of the test support into memory, then the upload of the
//     skinned records into a dynamic vertex buffer, the state the GPU side ends in.
// Both sides end with glFinish, so the GPU's (llvmpipe's) work is inside the time. On llvmpipe the
// "GPU" is the CPU, so the ratio is informative only. Skips without an EGL display.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "Platform/Host/GLContext.h"
#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/TransformFeedbackSkinningGLES.h"
#include "Runtime/GfxDevice/GfxBufferData.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Tests/Runtime/GfxDevice/GLES/ReferenceSkinning.h"

namespace
{
const int kSkinnedVertices = 10000;
const int kSkinningBones = 32;
const uint32_t kSkinnedChannels = kShaderChannelNormalMask | kShaderChannelTangentMask;

struct SkinningDeviceDeleter
{
    void operator()(GfxDevice* device) const { ZentuDelete(device, kMemGfxDevice); }
};

struct SkinningFixture
{
    GLDisplayFramebuffer display;
    std::unique_ptr<GfxDeviceGLES, SkinningDeviceDeleter> device;
    SkinningWorkload work;
    VertexBuffer* source = nullptr;
    VertexBuffer* influences = nullptr;
    VertexBuffer* destination = nullptr;
    VertexBuffer* cpuDestination = nullptr;

    bool Start()
    {
        if (!CreateSurfacelessGLContext(3) || !AcquireMainGLContext())
            return false;
        CreateTextureIdMap();
        if (!CreateGLDisplayFramebuffer(16, 16, display))
            return false;
        SetMainDisplayFramebuffer(display.framebuffer, 16, 16);
        SetSelectedRenderingAPI(kRenderingAPIOpenGLES3);
        device.reset(static_cast<GfxDeviceGLES*>(CreateGfxDeviceGLES(4)));
        if (!device || !GetGraphicsCapsGLES().hasGPUSkinning)
            return false;
        work = MakeSkinningWorkload(kSkinnedVertices, 4, kSkinnedChannels, kSkinningBones);
        source = Make(work.source.data(), work.source.size(), work.sourceStride, kGfxBufferStatic);
        influences = Make(work.influences.data(), work.influences.size(), 32, kGfxBufferStatic);
        const uint32_t outStride = GetSkinningOutputStride(kSkinnedChannels);
        destination = Make(nullptr, size_t(kSkinnedVertices) * outStride, outStride, 3);
        cpuDestination = Make(nullptr, size_t(kSkinnedVertices) * outStride, outStride, kGfxBufferDynamic);
        device->BeginFrame();
        return true;
    }
    VertexBuffer* Make(const void* data, size_t size, uint32_t stride, int usage)
    {
        VertexBuffer* buffer = device->CreateVertexBuffer();
        device->UpdateVertexBuffer(
            buffer, VertexBufferData{data, size, uint32_t(size / stride), stride, GfxBufferUsage(usage)});
        return buffer;
    }
};

SkinningFixture* SharedSkinning()
{
    static SkinningFixture* fixture = []
    {
        SkinningFixture* made = new SkinningFixture;
        return made->Start() ? made : nullptr;
    }();
    return fixture;
}

// Buffers are in flight for their first four pool frames: run past them before timing, so that both
// sides are measured in the pool's steady state rather than making new storage every iteration.
void SettleBufferPool(GfxDeviceGLES& device)
{
    for (int frame = 0; frame < 5; ++frame)
    {
        device.EndFrame();
        device.BeginFrame();
    }
}

// A new frame every 64 iterations keeps the buffer pool turning as in a running player.
void NextFrameSometimes(GfxDeviceGLES& device, int64_t iteration)
{
    if (iteration % 64 != 63)
        return;
    device.EndFrame();
    device.BeginFrame();
}

void BM_GPUSkinning(benchmark::State& state)
{
    SkinningFixture* f = SharedSkinning();
    if (f == nullptr)
        return state.SkipWithError("no EGL display or no transform feedback");
    GfxDeviceGLES& device = *f->device;
    GraphicsCapsGLES& caps = GetGraphicsCapsGLES();
    const GraphicsCapsGLES saved = caps;
    if (state.range(0) >= 1)
        caps.maxVertexUniformComponents = 40;
    caps.allowUniformBufferBones = state.range(0) == 1;
    GPUSkinPoseBuffer* pose = device.CreateGPUSkinPoseBuffer();
    device.UpdateSkinPoseBuffer(pose, f->work.bones.data(), kSkinningBones);
    if (static_cast<TransformFeedbackSkinPoseBuffer*>(pose)->GetMethod()->GetKind() != state.range(0))
        state.SkipWithError("the method was not chosen");
    // The program is built by the first request: outside the timing.
    device.SkinOnGPU(VertexStreamSource{f->source, f->work.sourceStride}, f->influences, pose, f->destination,
                     kSkinnedVertices, 4, kSkinnedChannels, true);
    device.FinishRendering();
    SettleBufferPool(device);
    int64_t iteration = 0;
    for (auto _ : state)
    {
        device.UpdateSkinPoseBuffer(pose, f->work.bones.data(), kSkinningBones);
        device.SkinOnGPU(VertexStreamSource{f->source, f->work.sourceStride}, f->influences, pose, f->destination,
                         kSkinnedVertices, 4, kSkinnedChannels, true);
        device.FinishRendering();
        NextFrameSometimes(device, iteration++);
    }
    device.DeleteGPUSkinPoseBuffer(pose);
    caps = saved;
    state.SetItemsProcessed(state.iterations() * kSkinnedVertices);
}
BENCHMARK(BM_GPUSkinning)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_CPUSkinning(benchmark::State& state)
{
    SkinningFixture* f = SharedSkinning();
    if (f == nullptr)
        return state.SkipWithError("no EGL display or no transform feedback");
    GfxDeviceGLES& device = *f->device;
    const uint32_t outStride = GetSkinningOutputStride(kSkinnedChannels);
    std::vector<float> skinned(size_t(kSkinnedVertices) * outStride / 4);
    const ReferenceSkinningInput input{f->work.source.data(), f->work.sourceStride, f->work.influences.data(), 4,
                                       kSkinnedChannels,      f->work.bones.data(), kSkinnedVertices};
    SettleBufferPool(device);
    int64_t iteration = 0;
    for (auto _ : state)
    {
        ReferenceSkinVertices(input, skinned.data());
        benchmark::DoNotOptimize(skinned.data());
        benchmark::ClobberMemory();
        device.UpdateVertexBuffer(f->cpuDestination,
                                  VertexBufferData{skinned.data(), skinned.size() * 4, uint32_t(kSkinnedVertices),
                                                   outStride, kGfxBufferDynamic});
        device.FinishRendering();
        NextFrameSometimes(device, iteration++);
    }
    state.SetItemsProcessed(state.iterations() * kSkinnedVertices);
}
BENCHMARK(BM_CPUSkinning)->Unit(benchmark::kMicrosecond);
} // namespace

// Render textures on the OpenGL ES device on Mesa (llvmpipe), beside raw GL in the same run:
//   - a temporary-pool hit: GetTempBuffer of a 256 x 256 texture with a 16-bit depth buffer that is
//     free in the pool, then ReleaseTempBuffer (goal: under 1 us);
//   - creating and releasing a RenderTexture of the same settings (colour texture and depth surface);
//   - the raw GL peer of that: glGenTextures + glTexStorage2D, a 16-bit depth renderbuffer, a
//     framebuffer with glFramebufferTexture2D and the renderbuffer attached, its status checked, then
//     everything deleted.
// Skips without EGL.
#include <benchmark/benchmark.h>

#include <GLES3/gl3.h>

#include "Platform/Host/GLContext.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectModelStartup.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/ObjectsModuleClasses.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TempRenderTexturePool.h"
#include "Runtime/Textures/TexturesModuleClasses.h"

namespace
{
constexpr int kRenderTextureSide = 256;

bool StartRenderTextureBenchmarks()
{
    static const bool started = []
    {
        if (!CreateSurfacelessGLContext(3) || !AcquireMainGLContext())
            return false;
        CreateTextureIdMap();
        SetSelectedRenderingAPI(kRenderingAPIOpenGLES3);
        GfxDevice* device = CreateGfxDeviceGLES(4);
        if (device == nullptr)
            return false;
        SetGfxDevice(device);
        StartObjectModel({&RegisterObjectsModuleClasses, &RegisterTexturesModuleClasses});
        RenderTexture::SetTemporarilyEnabled(true);
        return true;
    }();
    return started;
}

void BM_TempBufferPoolHit(benchmark::State& state)
{
    if (!StartRenderTextureBenchmarks())
        return state.SkipWithError("no EGL context");
    TempRenderTexturePool pool;
    pool.ReleaseTempBuffer(pool.GetTempBuffer(kRenderTextureSide, kRenderTextureSide, 1, 0, 0, 1, 1));
    for (auto _ : state)
    {
        RenderTexture* texture = pool.GetTempBuffer(kRenderTextureSide, kRenderTextureSide, 1, 0, 0, 1, 1);
        benchmark::DoNotOptimize(texture);
        pool.ReleaseTempBuffer(texture);
        benchmark::ClobberMemory();
    }
    if (pool.GetCreatedCount() != 1)
        state.SkipWithError("the pool missed");
    pool.DestroyAll();
}
BENCHMARK(BM_TempBufferPoolHit);

void BM_RenderTextureCreateRelease(benchmark::State& state)
{
    if (!StartRenderTextureBenchmarks())
        return state.SkipWithError("no EGL context");
    RenderTexture* texture =
        static_cast<RenderTexture*>(ProduceObject(kClassRenderTexture, 0, kMemBaseObject, kCreateObjectDefault));
    texture->SetDepthFormat(1);
    texture->Awake(kAwakeAddedFromCode);
    for (auto _ : state)
    {
        if (!texture->Create())
            return state.SkipWithError("Create failed");
        texture->Release();
    }
    DeleteObject(texture);
}
BENCHMARK(BM_RenderTextureCreateRelease);

void BM_RenderTargetRawGLPeer(benchmark::State& state)
{
    if (!StartRenderTextureBenchmarks())
        return state.SkipWithError("no EGL context");
    for (auto _ : state)
    {
        GLuint texture = 0, depth = 0, framebuffer = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, kRenderTextureSide, kRenderTextureSide);
        glGenRenderbuffers(1, &depth);
        glBindRenderbuffer(GL_RENDERBUFFER, depth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, kRenderTextureSide, kRenderTextureSide);
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
        benchmark::DoNotOptimize(glCheckFramebufferStatus(GL_FRAMEBUFFER));
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteRenderbuffers(1, &depth);
        glDeleteTextures(1, &texture);
    }
}
BENCHMARK(BM_RenderTargetRawGLPeer);
} // namespace

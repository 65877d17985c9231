// What presenting a display costs per frame on OpenGL ES (Mesa's llvmpipe, surfaceless), at 1280 x 720
// and 1920 x 1080. Each frame clears what the engine renders into, prepares the present and presents,
// then waits for the driver (glFinish), so the times are the driver's work too.
//
//   BM_PresentDirect   the peer: the engine renders straight into the screen renderbuffer; the present
//                      only discards depth and stencil
//   BM_PresentBlit     the engine renders into an off-screen target of the screen's size (a pixel-buffer
//                      backed one, which is always off-screen), copied onto the screen at present
//   BM_PresentResolve  4x anti-aliasing at the screen's size: the multisampled target is resolved into
//                      the screen at present
#include <benchmark/benchmark.h>

#include "Classes/Zentu/DisplayManager.h"
#include "Classes/Zentu/GlesEntryPoints.h"
#include "Classes/Zentu/GlesHelper.h"
#include "Platform/Host/GLContext.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"

namespace
{
void RunPresentFrames(benchmark::State& state, RenderingSurfaceParams params)
{
    if (!CreateSurfacelessGLContext(3) || !AcquireMainGLContext())
    {
        state.SkipWithError("no surfaceless GL context");
        return;
    }
    SetSelectedRenderingAPI(kRenderingAPIOpenGLES3);
    InitRenderingGLES();
    const int width = int(state.range(0));
    const int height = int(state.range(1));
    auto clearColor = reinterpret_cast<PFNGLCLEARCOLORPROC>(GetGLProcAddress("glClearColor"));
    auto clear = reinterpret_cast<PFNGLCLEARPROC>(GetGLProcAddress("glClear"));
    auto finish = reinterpret_cast<PFNGLFINISHPROC>(GetGLProcAddress("glFinish"));
    {
        host::HostScreen main{0, 16, 16, 1.0f, 0.0f, true};
        DisplayManager manager(main);
        host::HostScreen* external = manager.screenDidConnect(width, height);
        DisplayConnection& connection = *manager.display(external);
        connection.createView(true);
        connection.recreateSurface(params);
        const ZentuDisplaySurfaceGLES& surface = *connection.surfaceGLES();
        const uint32_t render = GetDisplayRenderFramebufferGLES(surface);
        float shade = 0.0f;
        for (auto _ : state)
        {
            GL().BindFramebuffer(GL_DRAW_FRAMEBUFFER, render);
            shade = shade > 0.9f ? 0.0f : shade + 0.1f;
            clearColor(shade, 0.5f, 1.0f - shade, 1.0f);
            clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
            connection.present();
            finish();
            benchmark::ClobberMemory();
        }
        state.SetItemsProcessed(int64_t(state.iterations()) * width * height);
    }
    SetSelectedRenderingAPI(0);
    DestroyMainGLContext();
}

void BM_PresentDirect(benchmark::State& state)
{
    RunPresentFrames(state, {0, -1, -1, 0, 0, 0});
}

void BM_PresentBlit(benchmark::State& state)
{
    RunPresentFrames(state, {0, -1, -1, 0, 0, 1});
}

void BM_PresentResolve(benchmark::State& state)
{
    RunPresentFrames(state, {4, -1, -1, 0, 0, 0});
}
} // namespace

BENCHMARK(BM_PresentDirect)->Args({1280, 720})->Args({1920, 1080})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PresentBlit)->Args({1280, 720})->Args({1920, 1080})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PresentResolve)->Args({1280, 720})->Args({1920, 1080})->Unit(benchmark::kMillisecond);

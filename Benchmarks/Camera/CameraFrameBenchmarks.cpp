// A frame of four cameras without renderers (the render manager's walks: set-up and clear of each
// camera, one per quarter of a 1280x720 screen) through the OpenGL ES device on Mesa, beside the raw
// GL peer that clears the same four rectangles (viewport, scissor, clear colour, clear). Both frames
// end with glFinish, so llvmpipe's clear work is inside both sides. Skips without EGL.
#include <benchmark/benchmark.h>

#include "Platform/Host/GLContext.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraModuleClasses.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/GLES/GLIncludes.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectModelStartup.h"
#include "Runtime/Objects/ObjectsModuleClasses.h"
#include "Runtime/Player/ScreenManager.h"

namespace
{
constexpr int kWidth = 1280;
constexpr int kHeight = 720;
// Normalised x, y, width and height. The second entry becomes x = 640, y = 0, 640 wide and 360
// high. Both benchmarks take the rectangle and the colour at the same index, so the two arrays
// must keep the same length and order.
const Rectf kQuarters[4] = {{0, 0, 0.5f, 0.5f}, {0.5f, 0, 0.5f, 0.5f}, {0, 0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f, 0.5f}};
const ColorRGBA kColors[4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 0, 1}};

// Builds the context, the device and four cameras on the first call and returns the same device
// afterwards, so both benchmarks run on one context and framebuffer. A failed set-up is remembered
// as well: later calls return null again without another attempt.
GfxDeviceGLES* StartCameraWorld()
{
    static GfxDeviceGLES* device = []() -> GfxDeviceGLES*
    {
        static GLDisplayFramebuffer display;
        // The context has to exist and be current before the framebuffer and the device are
        // created, since both need GL calls.
        if (!CreateSurfacelessGLContext(3) || !AcquireMainGLContext())
            return nullptr;
        CreateTextureIdMap();
        if (!CreateGLDisplayFramebuffer(kWidth, kHeight, display))
            return nullptr;
        SetMainDisplayFramebuffer(display.framebuffer, kWidth, kHeight);
        SetSelectedRenderingAPI(kRenderingAPIOpenGLES3);
        GfxDevice* made = CreateGfxDeviceGLES(4);
        if (made == nullptr)
            return nullptr;
        SetGfxDevice(made);
        // The classes are registered before the loop below creates game objects, which looks the
        // camera up by its class and uses the result at once.
        StartObjectModel({&RegisterObjectsModuleClasses, &RegisterCameraModuleClasses});
        CreateScreenManager();
        GetScreenManager().SetResolutionImmediate(kWidth, kHeight, true, 60);
        for (int i = 0; i < 4; ++i)
        {
            GameObject& gameObject = CreateGameObject("Camera", "Transform", "Camera", nullptr);
            Camera& camera = *static_cast<Camera*>(gameObject.FindComponentByClassID(kClassCamera));
            camera.SetClearFlags(Camera::kClearSolidColor);
            camera.SetBackgroundColor(kColors[i]);
            camera.SetNormalizedViewportRect(kQuarters[i]);
            // Depths 0 to 3 are all different, so no two cameras tie.
            camera.SetDepth(float(i));
        }
        made->BeginFrame();
        return static_cast<GfxDeviceGLES*>(made);
    }();
    return device;
}

void BM_CameraFrame_FourCameras(benchmark::State& state)
{
    GfxDeviceGLES* device = StartCameraWorld();
    if (device == nullptr)
        return state.SkipWithError("no EGL context");
    RenderManager& manager = GetRenderManager();
    // The timing is divided by four cameras, so another count would give a wrong figure; the run
    // is skipped instead.
    if (manager.GetAllCamerasCount() != 4)
        return state.SkipWithError("the cameras did not register");
    for (auto _ : state)
    {
        manager.RenderOffscreenCameras();
        manager.RenderCameras();
        // Waiting here puts the rendering inside the timed region; without it an iteration could
        // end while the clears were still queued.
        device->FinishRendering();
    }
    // A rate divides the count by the elapsed time and kInvert turns that over, which gives time
    // per camera: 1,000 iterations in 2 s are 2 / 4,000 = 0.0005 s.
    state.counters["us_per_camera"] = benchmark::Counter(double(state.iterations()) * 4,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
// Wall-clock time is used because llvmpipe rasterises on threads of its own, whose work the CPU
// time of the calling thread would miss.
BENCHMARK(BM_CameraFrame_FourCameras)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The peer: the same four rectangles cleared with raw GL on the same context and framebuffer.
void BM_RawGLClearFrame_FourRects(benchmark::State& state)
{
    GfxDeviceGLES* device = StartCameraWorld();
    if (device == nullptr)
        return state.SkipWithError("no EGL context");
    GLApi& api = device->Api();
    // The entry points are fetched ahead of the loop, so only the calls themselves are timed.
    auto viewport = GL_CALL_ON(api, glViewport);
    auto scissor = GL_CALL_ON(api, glScissor);
    auto enable = GL_CALL_ON(api, glEnable);
    auto disable = GL_CALL_ON(api, glDisable);
    auto clearColor = GL_CALL_ON(api, glClearColor);
    auto clearDepth = GL_CALL_ON(api, glClearDepthf);
    auto clearStencil = GL_CALL_ON(api, glClearStencil);
    auto clear = GL_CALL_ON(api, glClear);
    auto finish = GL_CALL_ON(api, glFinish);
    for (auto _ : state)
    {
        for (int i = 0; i < 4; ++i)
        {
            const int x = int(kQuarters[i].x * kWidth), y = int(kQuarters[i].y * kHeight);
            const int w = int(kQuarters[i].width * kWidth), h = int(kQuarters[i].height * kHeight);
            viewport(x, y, w, h);
            scissor(x, y, w, h);
            // glClear ignores the viewport and is bounded by the scissor box, so without this test
            // each clear would fill the whole framebuffer and wipe the earlier quarters.
            enable(GL_SCISSOR_TEST);
            clearColor(kColors[i].r, kColors[i].g, kColors[i].b, kColors[i].a);
            clearDepth(1.0f);
            clearStencil(0);
            clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
            disable(GL_SCISSOR_TEST);
        }
        // One finish per frame, after all four rectangles, to match the single FinishRendering of
        // the camera benchmark.
        finish();
    }
    state.counters["us_per_camera"] = benchmark::Counter(double(state.iterations()) * 4,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RawGLClearFrame_FourRects)->Unit(benchmark::kMicrosecond)->UseRealTime();
} // namespace

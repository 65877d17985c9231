// One real-time update of a 128-pixel cube probe through the OpenGL ES device on Mesa (llvmpipe): the
// hidden camera's face renders into the probe's pool target, the blur and glossy-mip steps of the cube
// filters and the copy into the probe's own cube, with the shaders the data builder writes. Time
// slicing 1 spreads it over eight frames (one face per frame, then blur, then the final step); beside
// it, the same update with the six faces rendered at once (three frames). Each frame ends with
// glFinish, so llvmpipe's work is inside the figures. Counters: us_per_frame (mean over the frames of
// an update) and max_frame_us (the dearest frame, what time slicing exists to lower). The probe sees
// an empty scene cleared to a colour: the faces cost their set-up, clear and copy. Skips without EGL.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "Platform/Host/GLContext.h"
#include "Runtime/Camera/CameraModuleClasses.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Lighting/LightingModuleClasses.h"
#include "Runtime/Lighting/ReflectionProbes.h"
#include "Runtime/Mono/MonoModuleClasses.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Objects/ObjectModelStartup.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/ObjectsModuleClasses.h"
#include "Runtime/Persistence/PersistenceModuleClasses.h"
#include "Runtime/Player/PlayerModuleClasses.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShadersModuleClasses.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TempRenderTexturePool.h"
#include "Runtime/Textures/TexturesModuleClasses.h"
#include "Tools/DataBuilder/SampleImageEffects.h"

namespace
{
constexpr int kProbeResolution = 128;

struct ProbeWorld
{
    GfxDeviceGLES* device = nullptr;
    ReflectionProbeRecord probe;
};

void RegisterProbeBenchmarkClasses()
{
    RegisterObjectsModuleClasses();
    RegisterPlayerModuleClasses();
    RegisterPersistenceModuleClasses();
    RegisterCameraModuleClasses();
    RegisterMonoModuleClasses();
    RegisterTexturesModuleClasses();
    RegisterShadersModuleClasses();
    RegisterLightingModuleClasses();
}

bool AddHiddenShader(ScriptMapper& mapper, const char* name, const char* text)
{
    auto* shader = static_cast<Shader*>(ProduceObject(kClassShader, 0, kMemBaseObject, kCreateObjectDefault));
    if (!shader->SetTextAndProcess(EngineString(text, std::strlen(text))) || !shader->IsSupported())
        return false;
    mapper.AddShader(shader, name);
    return true;
}

bool AddFilterShaders()
{
    auto* mapper =
        static_cast<ScriptMapper*>(ProduceObject(kClassScriptMapper, 0, kMemBaseObject, kCreateObjectDefault));
    SetManagerInSlot(kScriptMapperSlot, mapper);
    return AddHiddenShader(*mapper, "Hidden/BlitCopy", GetBlitCopyShaderText()) &&
           AddHiddenShader(*mapper, "Hidden/CubeBlend", GetCubeBlendShaderText()) &&
           AddHiddenShader(*mapper, "Hidden/CubeCopy", GetCubeCopyShaderText()) &&
           AddHiddenShader(*mapper, "Hidden/CubeBlur", GetCubeBlurShaderText());
}

void AllowRealtimeProbes()
{
    auto* quality =
        static_cast<QualitySettings*>(ProduceObject(kClassQualitySettings, 0, kMemBaseObject, kCreateObjectDefault));
    quality->Reset();
    SetManagerInSlot(kQualitySettingsSlot, quality);
    quality->GetQualitySettingsForEditing()[size_t(quality->GetCurrentIndex())].realtimeReflectionProbes = true;
}

ProbeWorld* StartProbeWorld()
{
    static ProbeWorld* world = []() -> ProbeWorld*
    {
        static GLDisplayFramebuffer display;
        if (!CreateSurfacelessGLContext(3) || !AcquireMainGLContext())
            return nullptr;
        CreateTextureIdMap();
        if (!CreateGLDisplayFramebuffer(64, 64, display))
            return nullptr;
        SetMainDisplayFramebuffer(display.framebuffer, 64, 64);
        SetSelectedRenderingAPI(kRenderingAPIOpenGLES3);
        RegisterGfxDeviceGLES();
        GfxDevice* made = CreateGfxDeviceGLES(4);
        if (made == nullptr)
            return nullptr;
        SetGfxDevice(made);
        StartObjectModel({&RegisterProbeBenchmarkClasses});
        CreateScreenManager();
        GetScreenManager().SetResolutionImmediate(64, 64, true, 60);
        CreateTempRenderTexturePool();
        if (!AddFilterShaders())
            return nullptr;
        AllowRealtimeProbes();
        CreateReflectionProbes();

        auto* world = new ProbeWorld;
        world->device = static_cast<GfxDeviceGLES*>(made);
        ReflectionProbeRecord& probe = world->probe;
        probe.gameObject = &CreateGameObject("Probe", "Transform", nullptr);
        probe.mode = kReflectionProbeRealtime;
        probe.resolution = kProbeResolution;
        probe.hdr = false;
        probe.clearFlags = 2; // solid colour: the scene has no sky
        GetReflectionProbes().RegisterProbe(probe);
        made->BeginFrame();
        return world;
    }();
    return world;
}

// Schedules one update and runs frames until it is finished; the dearest frame's time goes to maxFrame.
void RunOneUpdate(ProbeWorld& world, int timeSlicing, int frames, double& maxFrame)
{
    ReflectionProbes& probes = GetReflectionProbes();
    world.probe.realtimeTextureValid = false;
    probes.ScheduleRender(world.probe, timeSlicing, 0, true);
    for (int frame = 0; frame < frames; ++frame)
    {
        const auto start = std::chrono::steady_clock::now();
        probes.UpdateBeforeRender();
        world.device->FinishRendering();
        const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
        maxFrame = std::max(maxFrame, took.count());
    }
}

void RunProbeUpdates(benchmark::State& state, int timeSlicing, int frames)
{
    ProbeWorld* world = StartProbeWorld();
    if (world == nullptr)
        return state.SkipWithError("no EGL context or cube filter shaders");
    // The first update compiles the filter programs and makes the pool's targets.
    double maxFrame = 0.0;
    RunOneUpdate(*world, timeSlicing, frames, maxFrame);
    maxFrame = 0.0;
    for (auto _ : state)
    {
        RunOneUpdate(*world, timeSlicing, frames, maxFrame);
        if (!world->probe.realtimeTextureValid)
            return state.SkipWithError("the update did not finish in its frames");
    }
    state.counters["us_per_frame"] = benchmark::Counter(double(state.iterations()) * frames,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["max_frame_us"] = maxFrame;
}

void BM_ProbeUpdate128_OneFacePerFrame(benchmark::State& state)
{
    RunProbeUpdates(state, kReflectionProbeIndividualFaces, 8);
}
BENCHMARK(BM_ProbeUpdate128_OneFacePerFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The peer: the same update with all six faces in one frame.
void BM_ProbeUpdate128_AllFacesAtOnce(benchmark::State& state)
{
    RunProbeUpdates(state, kReflectionProbeAllFacesAtOnce, 3);
}
BENCHMARK(BM_ProbeUpdate128_AllFacesAtOnce)->Unit(benchmark::kMicrosecond)->UseRealTime();
} // namespace

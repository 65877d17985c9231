// Choosing the reflection probes of 10,000 renderers among 16 cube probes (BlendProbes: overlaps,
// the sort of the candidates, the two slots and the blend factor) beside a loop that only computes
// the 16 box overlaps of every renderer, the work no choice can skip (the floor).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "Benchmarks/Shaders/BindingSinkDevice.h"
#include "Runtime/Camera/CameraModuleClasses.h"
#include "Runtime/Lighting/LightingModuleClasses.h"
#include "Runtime/Lighting/ReflectionProbes.h"
#include "Runtime/Mono/MonoModuleClasses.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectModelStartup.h"
#include "Runtime/Objects/ObjectsModuleClasses.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Persistence/PersistenceModuleClasses.h"
#include "Runtime/Player/PlayerModuleClasses.h"
#include "Runtime/Shaders/ShadersModuleClasses.h"
#include "Runtime/Textures/TexturesModuleClasses.h"

namespace
{
// Scene() lays the renderers out 100 to a row, with i % 100 as the column and i / 100 as the row,
// so 10,000 of them fill a square. A larger count would lengthen the floor along z, not make it
// denser.
constexpr int kRendererCount = 10000;
constexpr int kProbeGrid = 4; // 16 probes

// A 40 x 40 floor under a 4 x 4 grid of probe boxes 12 wide on a 10 spacing, so neighbours overlap
// and a renderer touches one to four probes; a few are more important.
struct BlendBenchScene
{
    std::vector<std::unique_ptr<ReflectionProbeRecord>> probes;
    std::vector<AABB> renderers;
};

// Built once, on the first call from either benchmark, and shared by both. The call also creates
// the reflection probe manager, so a benchmark must call Scene() before GetReflectionProbes(), and
// before its timed loop to keep the set-up out of the figures.
BlendBenchScene& Scene()
{
    static BlendBenchScene scene = []
    {
        SetGfxDevice(new BindingSinkDevice());
        StartObjectModel({&RegisterObjectsModuleClasses, &RegisterPlayerModuleClasses,
                          &RegisterPersistenceModuleClasses, &RegisterCameraModuleClasses, &RegisterMonoModuleClasses,
                          &RegisterTexturesModuleClasses, &RegisterShadersModuleClasses,
                          &RegisterLightingModuleClasses});
        CreateReflectionProbes();
        BlendBenchScene made;
        for (int i = 0; i < kProbeGrid * kProbeGrid; ++i)
        {
            auto probe = std::make_unique<ReflectionProbeRecord>();
            probe->gameObject = &CreateGameObject("Probe", "Transform", nullptr);
            // Centres fall at -15, -5, 5 and 15 on x and z; probe 6 is column 2, row 1, at (5, 0,
            // -5). A box reaches 6 to each side, so columns 0 and 1 span -21 to -9 and -11 to 1
            // and share the strip from -11 to -9.
            probe->gameObject->GetTransform().SetPosition(
                Vector3f(float(i % kProbeGrid) * 10.0f - 15.0f, 0.0f, float(i / kProbeGrid) * 10.0f - 15.0f));
            probe->boxSize = Vector3f(12.0f, 8.0f, 12.0f);
            // Picks probes 0, 5, 10 and 15, the diagonal of the grid.
            probe->importance = i % 5 == 0 ? 2 : 1;
            probe->boxProjection = i % 2 == 0;
            // The probe is passed by reference; the unique_ptr keeps the record at one address
            // while the vector grows and the scene is returned.
            GetReflectionProbes().RegisterProbe(*probe);
            made.probes.push_back(std::move(probe));
        }
        GetReflectionProbes().RebuildData();
        for (int i = 0; i < kRendererCount; ++i)
        {
            // Steps of 0.4 run from -20 to 19.6 on both axes, inside the -21 to 21 that the probe
            // boxes cover. Renderer 250 is column 50, row 2, at x 0 and z -19.2.
            const Vector3f centre(float(i % 100) * 0.4f - 20.0f, 0.5f, float(i / 100) * 0.4f - 20.0f);
            made.renderers.push_back(AABB(centre, Vector3f(0.5f, 0.5f, 0.5f)));
        }
        return made;
    }();
    return scene;
}

void BM_BlendProbes(benchmark::State& state)
{
    BlendBenchScene& scene = Scene();
    const ReflectionProbes& probes = GetReflectionProbes();
    ReflectionProbeBlendData out;
    for (auto _ : state)
    {
        for (const AABB& bounds : scene.renderers)
        {
            probes.BlendProbes(bounds, nullptr, kReflectionProbesBlendProbes, out);
            benchmark::DoNotOptimize(out);
        }
    }
    state.counters["renderers"] = kRendererCount;
    // Rate and invert together give time divided by (iterations x 10,000): an iteration of 2 ms
    // reads as 200 ns per renderer.
    state.counters["per renderer"] = benchmark::Counter(
        double(kRendererCount), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BlendProbes)->Unit(benchmark::kMicrosecond);

void BM_ProbeOverlapsOnly(benchmark::State& state)
{
    BlendBenchScene& scene = Scene();
    const dynamic_array<AABB>& boxes = GetReflectionProbes().GetCubeBounds();
    for (auto _ : state)
    {
        for (const AABB& bounds : scene.renderers)
        {
            // The sum gives DoNotOptimize one value that depends on every overlap, so none of the
            // calls can be dropped as unused.
            float total = 0.0f;
            for (const AABB& box : boxes)
                total += ProbeOverlapVolume(bounds, box);
            benchmark::DoNotOptimize(total);
        }
    }
    state.counters["renderers"] = kRendererCount;
    state.counters["per renderer"] = benchmark::Counter(
        double(kRendererCount), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ProbeOverlapsOnly)->Unit(benchmark::kMicrosecond);
} // namespace

/*
 * Times how long one camera takes to cull a large field of renderers and lights, and how long the
 * light part takes alone. Both benchmarks share one scene, built on first use and kept until the
 * process ends. Each creates the job queue with the worker count from its argument before the loop
 * and destroys it afterwards, so thread start-up is not timed. The full cull starts the renderer
 * jobs, culls the lights, and waits on the renderer fence before it reads the visible list.
 */
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "Benchmarks/Camera/StillRenderer.h"
#include "Benchmarks/Support/AllocationCounter.h"
#include "Runtime/Camera/CameraModuleClasses.h"
#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Core/Threads/JobQueue.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightCulling.h"
#include "Runtime/Lighting/LightManager.h"
#include "Runtime/Lighting/LightingModuleClasses.h"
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
constexpr int kLightCount = 1000;
constexpr int kNodeCount = 100000;

// Lights and renderers spread around a camera at the origin looking along +z: about a sixth in view,
// some lights just outside it.
struct LitScene : StillRendererField
{
    LitScene() : StillRendererField(kNodeCount), parameters(LightCulling())
    {
        // The classes have to be registered before CreateGameObject can make a Transform or a
        // Light by name.
        StartObjectModel({&RegisterObjectsModuleClasses, &RegisterPlayerModuleClasses,
                          &RegisterPersistenceModuleClasses, &RegisterCameraModuleClasses, &RegisterMonoModuleClasses,
                          &RegisterTexturesModuleClasses, &RegisterShadersModuleClasses,
                          &RegisterLightingModuleClasses});
        for (int i = 0; i < kLightCount; ++i)
        {
            GameObject& gameObject = CreateGameObject("Light", "Transform", "Light", nullptr);
            // The remainders spread the lights without repeating a combination. Light 100, for
            // example, sits at angle 61.8 radians, radius 5 + 3 * 2 = 11 and height 9 - 6 = 3, and
            // is a spot light of range 2 + 2 = 4.
            const float angle = float(i) * 0.61803f;
            const float radius = 5.0f + float(i % 97) * 2.0f;
            gameObject.GetTransform().SetPosition(
                Vector3f(std::cos(angle) * radius, float(i % 13) - 6.0f, std::sin(angle) * radius));
            // Index 1 is the Light, as components follow the order of the names given above, with
            // the Transform at 0.
            Light& light = static_cast<Light&>(gameObject.GetComponentAtIndex(1));
            light.SetType(i % 4 == 0 ? kLightSpot : kLightPoint);
            light.SetRange(2.0f + float(i % 7));
        }
    }

    SceneCullingParameters parameters;
};

LitScene& GetLitScene()
{
    static LitScene* scene = new LitScene();
    return *scene;
}

// Renderer culling and light culling of one camera through the job system; 0 workers runs every job
// on the calling thread.
void BM_CameraCull(benchmark::State& state)
{
    LitScene& scene = GetLitScene();
    CreateJobQueue(int(state.range(0)));
    size_t lights = 0;
    int visible = 0;
    {
        // The inner scope ends the counter before the job queue is destroyed, keeping that
        // teardown out of its figures.
        AllocationCounter allocations(state);
        for (auto _ : state)
        {
            CullResults results;
            results.sceneCullParameters = scene.parameters;
            // Set on this iteration's copy, since the results die with the iteration and the
            // shared scene must not keep a pointer to them.
            results.sceneCullParameters.cullingOutput = &results.cullingOutput;
            IndexList& list = results.cullingOutput.visible[kCullSourceDynamicScene];
            // Room for every node, in case all are visible: 100,000 indices of 4 bytes.
            // reservedSize counts indices, not bytes.
            list.indices = static_cast<int32_t*>(AllocateWithLabel(size_t(kNodeCount) * sizeof(int32_t), 16, kMemCulling));
            list.reservedSize = kNodeCount;
            ScheduleRendererCulling(results.sceneCullParameters, results);
            CullLightsForCamera(GetLightManager(), results.sceneCullParameters, results.culledLights);
            // The renderer jobs may still be writing the list while the lights are culled, so its
            // size is read only after this wait.
            SyncFence(results.rendererCullingFence);
            visible = list.size;
            lights = results.culledLights.lights.size();
            benchmark::DoNotOptimize(list.indices);
            benchmark::DoNotOptimize(results.culledLights.lights.data());
            benchmark::ClobberMemory();
        }
    }
    DestroyJobQueue();
    state.counters["visibleNodes"] = visible;
    state.counters["culledLights"] = double(lights);
}

// The light culling alone.
void BM_LightCull(benchmark::State& state)
{
    LitScene& scene = GetLitScene();
    CreateJobQueue(int(state.range(0)));
    size_t lights = 0;
    for (auto _ : state)
    {
        CulledLightSet set(kMemCulling);
        CullLightsForCamera(GetLightManager(), scene.parameters, set);
        lights = set.lights.size();
        benchmark::DoNotOptimize(set.lights.data());
        benchmark::ClobberMemory();
    }
    DestroyJobQueue();
    state.counters["culledLights"] = double(lights);
}
} // namespace

// Measured in wall-clock time because with 8 workers much of the culling can run off the calling
// thread.
BENCHMARK(BM_CameraCull)->Arg(8)->Arg(0)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LightCull)->Arg(8)->Arg(0)->UseRealTime()->Unit(benchmark::kMicrosecond);

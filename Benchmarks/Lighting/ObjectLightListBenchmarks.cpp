/*
 * Measures building a light list for each object and setting up its base pass lights, next to a
 * bare copy loop that writes blocks of the same layout. Both loops read one shared scene, built on
 * first use, whose light entries lie in a single flat array: object i owns the eight that start at
 * i * 8. Each iteration empties a byte buffer and appends one block per object. Blocks are found
 * by their offset, because appending may move the buffer's storage.
 */
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "Benchmarks/Camera/StillRenderer.h"
#include "Runtime/Camera/CameraModuleClasses.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightSetup.h"
#include "Runtime/Lighting/LightingModuleClasses.h"
#include "Runtime/Lighting/ObjectLightListBuilder.h"
#include "Runtime/Mono/MonoModuleClasses.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectModelStartup.h"
#include "Runtime/Objects/ObjectsModuleClasses.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Persistence/PersistenceModuleClasses.h"
#include "Runtime/Player/PlayerModuleClasses.h"
#include "Runtime/Shaders/ShaderGlobalState.h"
#include "Runtime/Shaders/ShadersModuleClasses.h"
#include "Runtime/Textures/TexturesModuleClasses.h"

namespace
{
constexpr int kObjectLights = 8;
constexpr int kObjects = 1000;

// One directional light and seven point lights around 1,000 renderers, each renderer's entries sorted
// by importance as the culling leaves them.
struct LightListScene
{
    LightListScene() : set(kMemCulling)
    {
        StartObjectModel({&RegisterObjectsModuleClasses, &RegisterPlayerModuleClasses,
                          &RegisterPersistenceModuleClasses, &RegisterCameraModuleClasses, &RegisterMonoModuleClasses,
                          &RegisterTexturesModuleClasses, &RegisterShadersModuleClasses,
                          &RegisterLightingModuleClasses});
        SetGfxDevice(ZentuNew<GfxDevice>(kMemGfxDevice));
        for (int i = 0; i < kObjectLights; ++i)
        {
            GameObject& gameObject = CreateGameObject("Light", "Transform", "Light", nullptr);
            // Spaces the lights two units apart along x, from -7 for light 0 to 7 for light 7.
            gameObject.GetTransform().SetPosition(Vector3f(float(i) * 2.0f - 7.0f, 1.0f, 4.0f));
            Light& light = static_cast<Light&>(gameObject.GetComponentAtIndex(1));
            light.SetType(i == 0 ? kLightDirectional : kLightPoint);
            light.SetRange(6.0f);
            // The record is filled by hand in place of a culling pass, so its range has to repeat
            // the value given to the light above.
            CulledLight record{};
            record.light = &light;
            record.type = uint8_t(light.GetType());
            record.cullingMask = 0xFFFFFFFFu;
            record.position = light.GetWorldPosition();
            record.range = 6.0f;
            record.fade = 1.0f;
            set.lights.push_back(record);
        }
        // The directional light was pushed first, so it sits at index 0 of the set.
        set.hasMainLight = 1;
        for (int i = 0; i < kObjects; ++i)
        {
            // Lays the renderers out in rows of 40: object 85 lands at x = 5 - 20 = -15 and z = 2.
            // Each is allocated on its own, so the raw pointer kept in its node stays valid when
            // the vector grows.
            renderers.push_back(std::make_unique<StillRenderer>(Vector3f(float(i % 40) - 20.0f, 0.0f, float(i / 40))));
            VisibleNode node{};
            node.transformInfo = renderers.back()->GetTransformInfo();
            node.renderer = renderers.back().get();
            nodes.push_back(node);
            // The importance falls by 1 + i % 5 per light, so each object's entries are already in
            // descending order. Object 7 has a step of 3 and gets 100, 97, 94 and so on down to
            // 79.
            for (int l = 0; l < kObjectLights; ++l)
                entries.push_back(ObjectLightPair{uint32_t(l), 100.0f - float(l) * (1.0f + float(i % 5))});
        }
        params.flags = 0;
        params.pixelLightCount = 4;
        params.ambient.SetZero();
    }

    CulledLightSet set;
    std::vector<std::unique_ptr<StillRenderer>> renderers;
    std::vector<VisibleNode> nodes;
    // Flat, with kObjectLights entries per object in object order; both benchmarks depend on this
    // layout when they index it.
    std::vector<ObjectLightPair> entries;
    ObjectLightListParams params;
};

LightListScene& Scene()
{
    // Allocated once and not deleted, so the lights and renderers that the records and nodes point
    // to stay alive for both benchmarks.
    static LightListScene* scene = new LightListScene();
    return *scene;
}

// Per object: the light list appended to the loop's buffer and the base pass's light set-up.
void BM_BuildObjectLightListAndSetupBase(benchmark::State& state)
{
    LightListScene& scene = Scene();
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    // Reserves 160 bytes per object before timing starts, so that appending does not have to grow
    // the buffer while blocks average no more than that.
    buffer.Reserve(size_t(kObjects) * 160);
    ShaderGlobalState& global = GetShaderGlobalState();
    for (auto _ : state)
    {
        buffer.clear();
        for (int i = 0; i < kObjects; ++i)
        {
            // Taken before the append, so it marks where this object's block will begin. The
            // address is worked out only after the build, when the storage can no longer move
            // under it.
            const size_t offset = buffer.size();
            BuildObjectLightList(buffer, &scene.entries[size_t(i) * kObjectLights], kObjectLights, scene.set,
                                 scene.nodes[size_t(i)], scene.params);
            SetupForwardBaseLights(*reinterpret_cast<const ObjectLightList*>(buffer.data() + offset), global);
        }
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kObjects);
}
BENCHMARK(BM_BuildObjectLightListAndSetupBase)->Unit(benchmark::kMicrosecond);

// The floor: a plain copy of each object's sorted light references into a block of the same shape.
void BM_PlainLightListCopy(benchmark::State& state)
{
    LightListScene& scene = Scene();
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    buffer.Reserve(size_t(kObjects) * 160);
    for (auto _ : state)
    {
        buffer.clear();
        for (int i = 0; i < kObjects; ++i)
        {
            ObjectLightList header{};
            header.sh = scene.params.ambient;
            // Counts all eight lights as pixel lights. This has to be set before GetByteSize is
            // called, so that the block has room for eight references behind the header.
            header.pixelLightCount = kObjectLights;
            header.pixelFade = header.vertexFade = 1.0f;
            const size_t offset = buffer.size();
            // The new bytes need no clearing, as the header copy and the reference loop below
            // write over them.
            buffer.resize_uninitialized(offset + header.GetByteSize(), true);
            std::memcpy(buffer.data() + offset, &header, sizeof(header));
            const CulledLight** references = reinterpret_cast<const CulledLight**>(buffer.data() + offset + sizeof(header));
            const ObjectLightPair* entries = &scene.entries[size_t(i) * kObjectLights];
            // Stores pointers into the scene's light array, not copies. They hold because that
            // array is filled in the constructor and does not grow afterwards.
            for (int l = 0; l < kObjectLights; ++l)
                references[l] = &scene.set.lights[entries[l].culledLightIndex];
        }
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    // Counts objects, as the other benchmark does, so the two rates can be compared directly.
    state.SetItemsProcessed(int64_t(state.iterations()) * kObjects);
}
BENCHMARK(BM_PlainLightListCopy)->Unit(benchmark::kMicrosecond);
} // namespace

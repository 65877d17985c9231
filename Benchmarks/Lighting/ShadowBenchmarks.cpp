// Shadows. Caster culling: 100,000 renderer nodes for four shadowed lights (a sun, a spot light, two
// point lights) with 8 workers beside the same jobs on the calling thread. Caster drawing: one shadow
// map split of 1,000 casters with 8 materials, sorted by state and batched, beside the same casters
// drawn in list order with every pass applied for each (the device binds nothing, so the ratio is the
// CPU share of the set-up the sorting saves).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Benchmarks/Camera/StillRenderer.h"
#include "Benchmarks/Shaders/BindingSinkDevice.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/CameraModuleClasses.h"
#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Core/Threads/JobQueue.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Lighting/LightingModuleClasses.h"
#include "Runtime/Lighting/ShadowCasterCulling.h"
#include "Runtime/Lighting/ShadowCasterDrawing.h"
#include "Runtime/Mono/MonoModuleClasses.h"
#include "Runtime/Objects/ObjectModelStartup.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/ObjectsModuleClasses.h"
#include "Runtime/Persistence/PersistenceModuleClasses.h"
#include "Runtime/Player/PlayerModuleClasses.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderGlobalState.h"
#include "Runtime/Shaders/ShadersModuleClasses.h"
#include "Runtime/Textures/TexturesModuleClasses.h"

namespace
{
constexpr int kNodeCount = 100000;
constexpr int kCasterCount = 1000;
constexpr int kMaterialCount = 8;

// The static initialiser runs the set-up on the first call only, so later calls cost nothing and
// do not start the object model twice. The GLES3 flag is set here, before DrawScene processes its
// shaders, whose only programs are gles3 ones.
void StartEngine()
{
    static const bool started = [] {
        SetGfxDevice(new BindingSinkDevice());
        GetGraphicsCaps().allowsGLES3Programs = true;
        StartObjectModel({&RegisterObjectsModuleClasses, &RegisterPlayerModuleClasses,
                          &RegisterPersistenceModuleClasses, &RegisterCameraModuleClasses, &RegisterMonoModuleClasses,
                          &RegisterTexturesModuleClasses, &RegisterShadersModuleClasses,
                          &RegisterLightingModuleClasses});
        return true;
    }();
    benchmark::DoNotOptimize(started);
}

// ---- Caster culling -----------------------------------------------------------------------------------

struct CasterScene : StillRendererField
{
    // The base class is constructed before the members, so the field of 100,000 nodes exists by
    // the time LightCulling() fills parameters; the body then overrides a few of its fields.
    CasterScene() : StillRendererField(kNodeCount), parameters(LightCulling())
    {
        parameters.renderingPath = 1;
        parameters.isForward = 1;
        parameters.lodParameters.fieldOfView = 60.0f;
        Matrix4x4f sun;
        sun.SetIdentity();
        lights.push_back(Light(kCulledLightDirectional, Vector3f(0, 0, 0), 0.0f, sun));
        // The matrix moves the light's own position to the local origin: z 20 plus -20 gives 0.
        lights.push_back(Light(kCulledLightSpot, Vector3f(0, 0, 20), 40.0f, Matrix4x4f().SetTranslate(Vector3f(0, 0, -20))));
        lights.push_back(Light(kCulledLightPoint, Vector3f(10, 0, 40), 25.0f, Matrix4x4f::identity));
        lights.push_back(Light(kCulledLightPoint, Vector3f(-30, 2, 80), 25.0f, Matrix4x4f::identity));
    }
    static CulledLight Light(int type, const Vector3f& position, float range, const Matrix4x4f& worldToLocal)
    {
        // The braces zero every field, so whatever is not set below is 0 and not indeterminate.
        // All 32 bits of the culling mask are on, and the 60 degree spot angle is given to every
        // type, not just the spot light.
        CulledLight light{};
        light.type = uint8_t(type);
        light.position = position;
        light.range = range;
        light.spotAngle = 60.0f;
        light.cullingMask = 0xFFFFFFFFu;
        light.castsShadows = light.shadowsOnScreen = light.hasShadowType = 1;
        light.worldToLocal = worldToLocal;
        return light;
    }

    SceneCullingParameters parameters;
    std::vector<CulledLight> lights;
};

// The casters of four lights, from setting the lights up to the last list combined; 0 workers runs
// every job on the calling thread.
void BM_ShadowCasterCull(benchmark::State& state)
{
    // Built once and never deleted, so the runs with 8 and 0 workers cull the same nodes and no
    // destructor runs at exit.
    static CasterScene* scene = new CasterScene();
    // Each run makes its own queue from the benchmark argument and destroys it after the loop,
    // which lets the next run start with a different worker count. Both steps lie outside the
    // timing.
    CreateJobQueue(int(state.range(0)));
    int64_t casters = 0;
    for (auto _ : state)
    {
        // A fresh result per iteration keeps one iteration's lists out of the next. Its
        // construction, the copying of the lights and its destruction are therefore part of the
        // measured time.
        CullResults results;
        results.sceneCullParameters = scene->parameters;
        for (const CulledLight& light : scene->lights)
            results.culledLights.lights.push_back(light);
        results.shadowedLights.Reserve(scene->lights.size());
        CreateShadowedLights(results.culledLights, results.shadowedLights, 0, scene->lights.size());
        CullShadowCasters(results.sceneCullParameters, results, 0, results.shadowedLights.size(), true);
        // The caster lists are filled by jobs, so their sizes may be read only after this wait.
        results.SyncFences();
        // Reset in every iteration, so the counter reports one iteration's total and not a running
        // sum. A renderer that casts for two lights is counted twice, once in each light's list.
        casters = 0;
        for (const ShadowedLight& light : results.shadowedLights)
            casters += light.casterLists[kCullSourceDynamicScene].size;
        benchmark::DoNotOptimize(casters);
        benchmark::ClobberMemory();
    }
    DestroyJobQueue();
    state.counters["casters"] = double(casters);
}

// ---- Caster drawing -----------------------------------------------------------------------------------

// 1,000 casters of 8 materials, interleaved so that list order changes material at every caster.
struct DrawScene
{
    DrawScene() : parts(kMemShadow), passes(kMemShadow), casters(kMemShadow), materials(kMemShadow)
    {
        StartEngine();
        for (int m = 0; m < kMaterialCount; ++m)
        {
            // Each material gets a shader of its own, named Bench/Caster0 to Bench/Caster7, so a
            // change of material is also a change of shader.
            const std::string text = "Shader \"Bench/Caster" + std::to_string(m) +
                                     "\" { SubShader { Pass { Tags { \"LightMode\"=\"ShadowCaster\" }\n"
                                     "Program \"vp\" { SubProgram \"gles3 \" { \"!!GLES3 v\" } }\n"
                                     "Program \"fp\" { SubProgram \"gles3 \" { \"!!GLES3 f\" } }\n} } }";
            auto* shader = static_cast<Shader*>(ProduceObject(kClassShader, 0, kMemBaseObject, kCreateObjectDefault));
            shader->SetTextAndProcess(EngineString(text.c_str(), text.size()));
            shaderList.push_back(shader);
            materialList.push_back(Material::CreateWithShader(shader, 0));
        }
        for (int i = 0; i < kCasterCount; ++i)
        {
            // Caster 999 lands at x 19, y 5 and z 41: column 39, 999 % 7 and row 24. Its material
            // is 999 % 8 = 7, and each material ends up with 125 casters.
            const Vector3f position(float(i % 40) - 20.0f, float(i % 7), float(i / 40) * 1.5f + 5.0f);
            Material* material = materialList[size_t(i % kMaterialCount)];
            renderers.push_back(std::make_unique<CountedRenderer>(position, material->GetInstanceID()));
            bounds.push_back(renderers.back()->GetTransformInfo().worldAABB);
        }
        // A second loop is needed because the parts store pointers into bounds. Taken while bounds
        // was still growing, they would dangle after the vector reallocated.
        for (int i = 0; i < kCasterCount; ++i)
        {
            AddShadowCasterRenderer(casters, materials, *renderers[size_t(i)], kCullSourceDynamicScene, i);
            // Indexing by i relies on each AddShadowCasterRenderer call having appended exactly
            // one material entry; a renderer with two materials would shift all later ones.
            Material* material = materials[size_t(i)].material;
            passes.push_back(ShadowCasterPass{0, 0, material->GetShader(), material});
            // Part i refers to caster i and to a single pass: the pair i and i + 1 is the start
            // and the excluded end, so the last part has 999 and 1000 in an array of 1,000 passes.
            parts.push_back(ShadowCasterPart{&bounds[size_t(i)], 0.0f, i, 1u, uint64_t(i), uint64_t(i + 1)});
        }
        Matrix4x4f projection, view;
        projection.SetPerspective(60.0f, 1.0f, 0.3f, 200.0f);
        // The casters lie at z 5 to 41, while the projection looks down -z. Flipping z puts them
        // at -5 to -41, between the near plane at 0.3 and the far plane at 200.
        view.SetScale(Vector3f(1, 1, -1));
        worldToClip = projection;
        worldToClip.MultiplyInPlace(view);
    }
    // The context carries pointers into this scene and copies none of the arrays, so it is good
    // only while the scene lives and its arrays do not grow.
    ShadowCasterDrawContext Context()
    {
        return ShadowCasterDrawContext{&worldToClip, &GetShaderGlobalState(), parts.data(), parts.size(),
                                       passes.data(), passes.size(), casters.data()};
    }

    std::vector<Shader*> shaderList;
    std::vector<Material*> materialList;
    std::vector<std::unique_ptr<CountedRenderer>> renderers;
    std::vector<AABB> bounds;
    dynamic_array<ShadowCasterPart> parts;
    dynamic_array<ShadowCasterPass> passes;
    dynamic_array<ShadowCasterRenderer> casters;
    dynamic_array<ShadowCasterMaterial> materials;
    Matrix4x4f worldToClip;
};

// Both drawing benchmarks share this scene. It is built on the first call, ahead of the timed
// loop, and never deleted.
DrawScene& GetDrawScene()
{
    static DrawScene* scene = new DrawScene();
    return *scene;
}

void BM_RenderShadowCasters(benchmark::State& state)
{
    DrawScene& scene = GetDrawScene();
    const ShadowCasterDrawContext context = scene.Context();
    // The counter is static, and the library may call this function several times with different
    // iteration counts. Without the reset, earlier draws would inflate the average.
    CountedRenderer::draws = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(RenderShadowCasters(0, context));
        benchmark::ClobberMemory();
    }
    state.counters["drawsPerIteration"] = double(CountedRenderer::draws) / double(state.iterations());
}

// The same casters and passes in list order, each pass applied for its own caster and drawn at once.
void BM_ShadowCastersUnsortedUnbatched(benchmark::State& state)
{
    DrawScene& scene = GetDrawScene();
    GfxDevice& device = *GetGfxDevice();
    ShaderGlobalState& global = GetShaderGlobalState();
    CountedRenderer::draws = 0;
    for (auto _ : state)
    {
        for (const ShadowCasterPart& part : scene.parts)
        {
            // Only the first pass is read, which is enough because every part here has exactly
            // one; parts with more passes would need an inner loop.
            const ShadowCasterPass& pass = scene.passes[size_t(part.firstPass)];
            BaseRenderer& renderer = *scene.casters[size_t(part.casterIndex)].renderer;
            int passIndex = 0;
            Fragscape::RuntimePass* runtimePass = pass.shader->GetShadowCasterPass(pass.subShaderIndex, passIndex);
            // A caster without a shadow pass is passed over, as is one whose pass yields no
            // bindings below. Either would show as fewer than 1,000 draws per iteration.
            if (runtimePass == nullptr)
                continue;
            if (const VertexChannelBindings* bindings =
                    pass.material->ApplyPassOfShader(*runtimePass, global, *pass.shader, passIndex))
            {
                device.SetWorldMatrixAndType(renderer.GetTransformInfo().worldMatrix, 0);
                renderer.Render(int(pass.subsetIndex), *bindings);
            }
        }
        benchmark::ClobberMemory();
    }
    state.counters["drawsPerIteration"] = double(CountedRenderer::draws) / double(state.iterations());
}
} // namespace

// Real time is used because the work of the 8 workers does not appear in the calling thread's CPU
// time, which would make the threaded run look cheaper than it is.
BENCHMARK(BM_ShadowCasterCull)->Arg(8)->Arg(0)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RenderShadowCasters)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShadowCastersUnsortedUnbatched)->Unit(benchmark::kMicrosecond);

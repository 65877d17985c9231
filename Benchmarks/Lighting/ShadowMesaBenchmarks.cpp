// One directional shadow-map split of 1,000 box casters with 8 "Standard" materials, drawn into a
// 1024 x 1024 native shadow map through the OpenGL ES 3 device on Mesa (llvmpipe):
// RenderShadowCasters, sorted by state and batched, beside the same casters drawn in list order with
// the caster pass applied for each. Both end with glFinish, so llvmpipe's rasterisation is inside both
// sides. Skips without EGL.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "Benchmarks/Support/MesaLitBench.h"
#include "Platform/Host/GLContext.h"
#include "Runtime/Camera/CameraModuleClasses.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightingModuleClasses.h"
#include "Runtime/Lighting/ShadowCasterDrawing.h"
#include "Runtime/Lighting/ShadowKeywords.h"
#include "Runtime/Lighting/ShadowShaderValues.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Meshes/MeshesModuleClasses.h"
#include "Runtime/Mono/MonoModuleClasses.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectModelStartup.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/ObjectsModuleClasses.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Persistence/PersistenceModuleClasses.h"
#include "Runtime/Player/PlayerModuleClasses.h"
#include "Runtime/Shaders/BuiltinShaders.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderGlobalState.h"
#include "Runtime/Shaders/ShadersModuleClasses.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TexturesModuleClasses.h"

namespace
{
// Times one shadow split drawn in two ways over one shared scene. GetMesaScene builds a
// MesaCasterScene once: the device first, then the casters as parallel arrays of bounds, passes
// and parts, then the map and the sun's matrices. Both benchmarks begin an iteration with
// BeginSplit, so target, clear, matrices and keywords match; one then hands the arrays to
// RenderShadowCasters, while the other walks the parts itself. Device counters are reset before
// the loop and divided by the iteration count after it, so the two sides compare per split.
constexpr int kCasterCount = 1000;
constexpr int kMaterialCount = 8;
constexpr int kMapSize = 1024;


struct MesaCasterScene
{
    bool Start()
    {
        device = StartMesaLitBenchDevice();
        if (device == nullptr)
            return false;
        // The && stops at the first failure, so no map is made for a scene without casters.
        return MakeCasters() && MakeMap();
    }

    // Gives a box the same index i in bounds, passes and parts, so a part can name its pass and
    // caster by number. False means the shader text was refused, before anything was added to the
    // arrays.
    bool MakeCasters()
    {
        auto* standard = static_cast<Shader*>(ProduceObject(kClassShader, 0, kMemBaseObject, kCreateObjectDefault));
        const char* text = GetStandardShaderText();
        if (!standard->SetTextAndProcess(EngineString(text)))
            return false;
        std::vector<Material*> materialList;
        for (int m = 0; m < kMaterialCount; ++m)
            materialList.push_back(Material::CreateWithShader(standard, 0));
        Mesh* box = MakeUnitBoxMesh();
        // The reserve keeps the vector from moving: parts hold the address of bounds.back(), and a
        // reallocation during the loop would leave earlier parts pointing at freed memory. The
        // loop must not push more than is reserved here.
        bounds.reserve(kCasterCount);
        for (int i = 0; i < kCasterCount; ++i)
        {
            GameObject& object = CreateGameObject("Caster", "Transform", "MeshFilter", "MeshRenderer", nullptr);
            // A 40 x 25 grid of boxes on the ground, a few raised, under a light looking straight down.
            const Vector3f position(float(i % 40) * 1.5f - 30.0f, float(i % 3) * 0.5f, float(i / 40) * 1.5f - 18.0f);
            // For i = 41 the box lands at x = 1 * 1.5 - 30 = -28.5, y = 2 * 0.5 = 1, z = 1 * 1.5 -
            // 18 = -16.5. The last one, i = 999, has x = 28.5 and z = 18, so the grid stays inside
            // the 32-unit half-width set in MakeMap.
            static_cast<Transform*>(object.FindComponentByClassID(kClassTransform))->SetLocalPosition(position);
            static_cast<MeshFilter*>(object.FindComponentByClassID(kClassMeshFilter))->SetMesh(box);
            auto* renderer = static_cast<MeshRenderer*>(object.FindComponentByClassID(kClassMeshRenderer));
            // Neighbours in the list differ in material, 0 to 7 and round again. List order
            // therefore changes material from box to box, while sorting can bring the 125 boxes of
            // one material together.
            Material* material = materialList[size_t(i % kMaterialCount)];
            renderer->SetMaterialCount(1);
            renderer->SetMaterialAt(material->GetInstanceID(), 0);
            // 0.87 is just over half the diagonal of a unit cube, about 0.866, so the bounds would
            // hold such a box at whatever turn.
            bounds.push_back(AABB(position, Vector3f(0.87f, 0.87f, 0.87f)));
            AddShadowCasterRenderer(casters, materials, *renderer, kCullSourceDynamicScene, i);
            passes.push_back(ShadowCasterPass{0, 0, standard, material});
            // One pass per caster: part 9 covers the pass range from 9 up to 10, and passes[9]
            // holds material 9 % 8 = 1.
            parts.push_back(ShadowCasterPart{&bounds.back(), 0.0f, i, 1u, uint64_t(i), uint64_t(i + 1)});
        }
        return true;
    }

    bool MakeMap()
    {
        // No build settings here to allow render textures: the benchmark allows them itself.
        RenderTexture::SetTemporarilyEnabled(true);
        map = static_cast<RenderTexture*>(ProduceObject(kClassRenderTexture, 0, kMemBaseObject, kCreateObjectDefault));
        map->SetWidth(kMapSize);
        map->SetHeight(kMapSize);
        map->SetColorFormat(3);
        map->SetDepthFormat(1);
        if (!map->Create())
            return false;
        // An orthographic sun 20 units straight above the grid: right +x, up -z, looking down -y.
        projection.SetOrtho(-32, 32, -32, 32, 0.1f, 40.0f);
        // Row 1 gives view y = -z and row 2 gives view z = y - 20. The box at (-28.5, 1, -16.5)
        // goes to (-28.5, 16.5, -19), which is 19 units in front of the sun and within the 0.1 to
        // 40 depth range.
        view.SetIdentity();
        view.Get(1, 1) = 0.0f;
        view.Get(1, 2) = -1.0f;
        view.Get(2, 1) = 1.0f;
        view.Get(2, 2) = 0.0f;
        view.Get(2, 3) = -20.0f;
        // The product goes into the drawing context, while BeginSplit gives the device the two
        // factors. A change to either factor means forming this again, or the two would disagree.
        worldToClip = projection;
        worldToClip.MultiplyInPlace(view);
        return true;
    }

    // The map as the target, cleared, with the sun's matrices and the casters' depth variant.
    void BeginSplit()
    {
        // The target is set before the clear, which acts on the active target. Without a clear per
        // iteration, depths left by the previous one would take part in the depth test.
        RenderTexture::SetActive(map, 0, -1, 0);
        device->Clear(kGfxClearAll, ColorRGBA(1, 1, 1, 1), 1.0f, 0);
        device->SetProjectionMatrix(projection);
        device->SetViewMatrix(view);
        device->GetBuiltinParamValues().GetVector(kShadowVecLightShadowBias) = Vector4f(0.002f, 1, 0.02f, 0);
        SetLightAndShadowKeywords(GetShaderGlobalState().keywords, kLightDirectional, 1, false, false);
    }

    // Pass set-ups, draw calls and triangles the device counted, per iteration of the loop.
    void CountDraws(benchmark::State& state)
    {
        // The totals run from the ResetCounters call before the loop: 5,000 draw calls over 5
        // iterations are reported as 1,000.
        const GfxDeviceStats::Counters& counters = device->GetFrameStats().GetCounters();
        const GfxDeviceStats::DrawCounters& draws = counters.draws;
        const double iterations = double(state.iterations());
        state.counters["setPasses"] = double(counters.setPassCalls) / iterations;
        state.counters["drawCalls"] = double(draws.calls) / iterations;
        state.counters["triangles"] = double(draws.triangles) / iterations;
    }

    // The context holds pointers into this scene, so it stays valid only while the scene lives and
    // its arrays are not grown.
    ShadowCasterDrawContext Context()
    {
        return ShadowCasterDrawContext{&worldToClip,  &GetShaderGlobalState(), parts.data(),  parts.size(),
                                       passes.data(), passes.size(),           casters.data()};
    }

    GfxDeviceGLES* device = nullptr;
    RenderTexture* map = nullptr;
    Matrix4x4f projection, view, worldToClip;
    std::vector<AABB> bounds;
    dynamic_array<ShadowCasterPart> parts{kMemShadow};
    dynamic_array<ShadowCasterPass> passes{kMemShadow};
    dynamic_array<ShadowCasterRenderer> casters{kMemShadow};
    dynamic_array<ShadowCasterMaterial> materials{kMemShadow};
};

// Built at the first call and kept to the end of the process, so both benchmarks draw the same
// objects. A failed start is remembered as null too: later callers skip instead of trying again.
MesaCasterScene* GetMesaScene()
{
    static MesaCasterScene* scene = []
    {
        auto* made = new MesaCasterScene();
        return made->Start() ? made : nullptr;
    }();
    return scene;
}

void BM_RenderShadowCasters_Llvmpipe(benchmark::State& state)
{
    MesaCasterScene* scene = GetMesaScene();
    if (scene == nullptr)
        return state.SkipWithError("no EGL context or scene");
    const ShadowCasterDrawContext context = scene->Context();
    size_t drawn = 0;
    // The device is shared by both benchmarks, so the reset keeps the other one's draws out of
    // this total.
    scene->device->GetFrameStats().ResetCounters();
    for (auto _ : state)
    {
        scene->BeginSplit();
        drawn = RenderShadowCasters(0, context);
        scene->device->FinishRendering();
    }
    // The value from the last iteration, not a sum over the run.
    state.counters["passes"] = double(drawn);
    scene->CountDraws(state);
}
// Wall-clock time, because llvmpipe rasterises on worker threads whose work the main thread's CPU
// time would miss.
BENCHMARK(BM_RenderShadowCasters_Llvmpipe)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The peer: the same casters in list order, the caster pass applied and the box drawn for each.
void BM_ShadowCastersUnsortedUnbatched_Llvmpipe(benchmark::State& state)
{
    MesaCasterScene* scene = GetMesaScene();
    if (scene == nullptr)
        return state.SkipWithError("no EGL context or scene");
    ShaderGlobalState& global = GetShaderGlobalState();
    size_t drawn = 0;
    scene->device->GetFrameStats().ResetCounters();
    for (auto _ : state)
    {
        scene->BeginSplit();
        // Restarted per iteration so the reported number is passes per split, as in the sorted
        // benchmark.
        drawn = 0;
        for (const ShadowCasterPart& part : scene->parts)
        {
            const ShadowCasterPass& pass = scene->passes[size_t(part.firstPass)];
            BaseRenderer& renderer = *scene->casters[size_t(part.casterIndex)].renderer;
            int passIndex = 0;
            Fragscape::RuntimePass* runtimePass = pass.shader->GetShadowCasterPass(pass.subShaderIndex, passIndex);
            if (runtimePass == nullptr)
                continue;
            // Null bindings leave out both the draw and the count. The pass is applied again even
            // for boxes that share a material; that repeated state work is part of what this side
            // measures.
            if (const VertexChannelBindings* bindings =
                    pass.material->ApplyPassOfShader(*runtimePass, global, *pass.shader, passIndex))
            {
                scene->device->SetWorldMatrixAndType(renderer.GetTransformInfo().worldMatrix, 0);
                renderer.Render(int(pass.subsetIndex), *bindings);
                ++drawn;
            }
        }
        scene->device->FinishRendering();
    }
    state.counters["passes"] = double(drawn);
    scene->CountDraws(state);
}
BENCHMARK(BM_ShadowCastersUnsortedUnbatched_Llvmpipe)->Unit(benchmark::kMicrosecond)->UseRealTime();
} // namespace

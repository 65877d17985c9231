// The caustics projector over 1,000 visible renderers beside the same frame without it. The frame is
// what a render loop does per visible renderer (world matrix, the renderer's material pass, the draw);
// with the projector the frame also runs Projector::Render over the same culling results, which tests
// every renderer against the projector's volume and draws the ones inside a second time. The device
// binds nothing (no GL), so the ratio is the projector's CPU share of the frame.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "Benchmarks/Camera/StillRenderer.h"
#include "Benchmarks/Shaders/BindingSinkDevice.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/CameraModuleClasses.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Lighting/LightingModuleClasses.h"
#include "Runtime/Lighting/Projector.h"
#include "Runtime/Mono/MonoModuleClasses.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectModelStartup.h"
#include "Runtime/Objects/ObjectsModuleClasses.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Persistence/PersistenceModuleClasses.h"
#include "Runtime/Player/PlayerModuleClasses.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderGlobalState.h"
#include "Runtime/Shaders/ShadersModuleClasses.h"
#include "Runtime/Textures/TexturesModuleClasses.h"

namespace
{
constexpr int kProjectedRendererCount = 1000;

const char kProjectorBenchShader[] = R"(Shader "Bench/Projected" {
Properties { _Color ("C", Color) = (1,1,1,1) _MainTex ("T", 2D) = "white" {} }
SubShader { Pass {
Program "vp" { SubProgram "gles3 " { "!!GLES3 v" } }
Program "fp" { SubProgram "gles3 " { "!!GLES3 f" } }
} } }
)";

// A sea floor of 1,000 renderers on a grid under an orthographic projector looking straight down,
// as the caustics do; most of them lie inside its volume.
struct ProjectorBenchScene
{
    Material* material = nullptr;
    Projector* projector = nullptr;
    std::vector<std::unique_ptr<CountedRenderer>> renderers;
    std::unique_ptr<CullResults> results;
};

ProjectorBenchScene& Scene()
{
    static ProjectorBenchScene scene = []
    {
        SetGfxDevice(new BindingSinkDevice());
        GetGraphicsCaps().allowsGLES3Programs = true;
        StartObjectModel({&RegisterObjectsModuleClasses, &RegisterPlayerModuleClasses,
                          &RegisterPersistenceModuleClasses, &RegisterCameraModuleClasses, &RegisterMonoModuleClasses,
                          &RegisterTexturesModuleClasses, &RegisterShadersModuleClasses,
                          &RegisterLightingModuleClasses});
        ProjectorBenchScene made;
        auto* shader = static_cast<Shader*>(ProduceObject(kClassShader, 0, kMemBaseObject, kCreateObjectDefault));
        shader->SetTextAndProcess(EngineString(kProjectorBenchShader));
        made.material = Material::CreateWithShader(shader, 0);

        GameObject& holder = CreateGameObject("Caustics", "Transform", "Projector", nullptr);
        // Looking down -y: a quarter turn about x.
        holder.GetTransform().SetPositionAndRotation(Vector3f(0, 20, 0), Quaternionf(0.70710677f, 0, 0, 0.70710677f));
        made.projector = static_cast<Projector*>(&holder.GetComponentAtIndex(1));
        made.projector->SetOrthographic(true);
        made.projector->SetOrthographicSize(16.0f);
        made.projector->SetNearClipPlane(0.1f);
        made.projector->SetFarClipPlane(50.0f);
        made.projector->SetMaterial(made.material);

        made.results = std::make_unique<CullResults>();
        for (int i = 0; i < kProjectedRendererCount; ++i)
        {
            const Vector3f position(float(i % 40) - 20.0f, 0.0f, float(i / 40) * 1.5f - 18.0f);
            made.renderers.push_back(std::make_unique<CountedRenderer>(position, made.material->GetInstanceID()));
            CountedRenderer& renderer = *made.renderers.back();
            made.results->visibleNodes.push_back(VisibleNode{renderer.GetTransformInfo(), &renderer, 0.0f, 0});
        }
        return made;
    }();
    return scene;
}

// What the render loop does for every visible renderer: its world matrix, its pass, its draw.
void DrawFrame(ProjectorBenchScene& scene)
{
    GfxDevice& device = *GetGfxDevice();
    ShaderGlobalState& global = GetShaderGlobalState();
    for (const VisibleNode& node : scene.results->visibleNodes)
    {
        device.SetWorldMatrixAndType(node.transformInfo.worldMatrix, node.transformInfo.transformType);
        if (const VertexChannelBindings* bindings = scene.material->ApplyPass(0, global, 0))
            node.renderer->Render(0, *bindings);
    }
}

void BM_FrameWithoutProjector(benchmark::State& state)
{
    ProjectorBenchScene& scene = Scene();
    CountedRenderer::draws = 0;
    for (auto _ : state)
    {
        DrawFrame(scene);
        benchmark::ClobberMemory();
    }
    state.counters["draws/frame"] = double(CountedRenderer::draws) / double(state.iterations());
}
BENCHMARK(BM_FrameWithoutProjector)->Unit(benchmark::kMicrosecond);

void BM_FrameWithProjector(benchmark::State& state)
{
    ProjectorBenchScene& scene = Scene();
    CountedRenderer::draws = 0;
    for (auto _ : state)
    {
        DrawFrame(scene);
        scene.projector->Render(*scene.results);
        benchmark::ClobberMemory();
    }
    state.counters["draws/frame"] = double(CountedRenderer::draws) / double(state.iterations());
}
BENCHMARK(BM_FrameWithProjector)->Unit(benchmark::kMicrosecond);
} // namespace

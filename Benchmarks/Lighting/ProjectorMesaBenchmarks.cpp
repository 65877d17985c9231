// The caustics projector over 1,000 visible box renderers on Mesa (llvmpipe, OpenGL ES 3) beside the same
// frame without it. The frame draws every box with the "Standard" base pass into a 256 x 256 target seen
// from above; with the projector it then runs Projector::Render with the sky scene's "Samples/Caustics"
// over the same culling results, which draws the boxes inside its square a second time, added. Both end
// with glFinish, so llvmpipe's rasterisation is inside both sides. Skips without EGL.
#include <benchmark/benchmark.h>

#include <vector>

#include "Benchmarks/Support/MesaLitBench.h"
#include "Platform/Host/GLContext.h"
#include "Runtime/Camera/CameraModuleClasses.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Lighting/LightingModuleClasses.h"
#include "Runtime/Lighting/Projector.h"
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
#include "Tools/DataBuilder/SampleLitSkyScene.h"

namespace
{
constexpr int kProjectedBoxCount = 1000;
constexpr int kTargetSize = 256;

Shader* MakeShader(const char* text)
{
    auto* shader = static_cast<Shader*>(ProduceObject(kClassShader, 0, kMemBaseObject, kCreateObjectDefault));
    return shader->SetTextAndProcess(EngineString(text)) ? shader : nullptr;
}


struct MesaProjectorScene
{
    bool Start()
    {
        device = StartMesaLitBenchDevice();
        if (device == nullptr)
            return false;
        return MakeBoxes() && MakeProjector() && MakeTarget();
    }

    // A 40 x 25 grid of boxes on the sea floor, as in the CPU-only projector benchmark.
    bool MakeBoxes()
    {
        Shader* standard = MakeShader(GetStandardShaderText());
        if (standard == nullptr)
            return false;
        material = Material::CreateWithShader(standard, 0);
        Mesh* box = MakeUnitBoxMesh();
        for (int i = 0; i < kProjectedBoxCount; ++i)
        {
            GameObject& object = CreateGameObject("Box", "Transform", "MeshFilter", "MeshRenderer", nullptr);
            const Vector3f position(float(i % 40) - 20.0f, 0.0f, float(i / 40) * 1.5f - 18.0f);
            static_cast<Transform*>(object.FindComponentByClassID(kClassTransform))->SetLocalPosition(position);
            static_cast<MeshFilter*>(object.FindComponentByClassID(kClassMeshFilter))->SetMesh(box);
            auto* renderer = static_cast<MeshRenderer*>(object.FindComponentByClassID(kClassMeshRenderer));
            renderer->SetMaterialCount(1);
            renderer->SetMaterialAt(material->GetInstanceID(), 0);
            AABB bounds;
            renderer->GetWorldAABB(bounds);
            results.visibleNodes.push_back(VisibleNode{renderer->GetTransformInfo(), renderer, 0.0f, 0});
        }
        return true;
    }

    bool MakeProjector()
    {
        Shader* caustics = MakeShader(GetCausticsShaderText());
        if (caustics == nullptr)
            return false;
        GameObject& holder = CreateGameObject("Caustics", "Transform", "Projector", nullptr);
        // Looking down -y: a quarter turn about x.
        holder.GetTransform().SetPositionAndRotation(Vector3f(0, 20, 0), Quaternionf(0.70710677f, 0, 0, 0.70710677f));
        projector = static_cast<Projector*>(&holder.GetComponentAtIndex(1));
        projector->SetOrthographic(true);
        projector->SetOrthographicSize(16.0f);
        projector->SetNearClipPlane(0.1f);
        projector->SetFarClipPlane(50.0f);
        projector->SetMaterial(Material::CreateWithShader(caustics, 0));
        return true;
    }

    bool MakeTarget()
    {
        RenderTexture::SetTemporarilyEnabled(true);
        target =
            static_cast<RenderTexture*>(ProduceObject(kClassRenderTexture, 0, kMemBaseObject, kCreateObjectDefault));
        target->SetWidth(kTargetSize);
        target->SetHeight(kTargetSize);
        target->SetDepthFormat(1);
        if (!target->Create())
            return false;
        // An orthographic camera 30 units straight above the grid: right +x, up -z, looking down -y.
        projection.SetOrtho(-22, 22, -22, 22, 0.1f, 60.0f);
        view.SetIdentity();
        view.Get(1, 1) = 0.0f;
        view.Get(1, 2) = -1.0f;
        view.Get(2, 1) = 1.0f;
        view.Get(2, 2) = 0.0f;
        view.Get(2, 3) = -30.0f;
        return true;
    }

    // The render loop's part of a frame: the target cleared, each box's world matrix, pass and draw.
    void DrawFrame()
    {
        RenderTexture::SetActive(target, 0, -1, 0);
        device->Clear(kGfxClearAll, ColorRGBA(0, 0, 0, 1), 1.0f, 0);
        device->SetProjectionMatrix(projection);
        device->SetViewMatrix(view);
        ShaderGlobalState& global = GetShaderGlobalState();
        for (const VisibleNode& node : results.visibleNodes)
        {
            device->SetWorldMatrixAndType(node.transformInfo.worldMatrix, node.transformInfo.transformType);
            if (const VertexChannelBindings* bindings = material->ApplyPass(0, global, 0))
                node.renderer->Render(0, *bindings);
        }
    }

    // Draw calls and triangles the device counted, per iteration of the loop.
    void CountDraws(benchmark::State& state)
    {
        const GfxDeviceStats::DrawCounters& draws = device->GetFrameStats().GetCounters().draws;
        state.counters["drawCalls"] = double(draws.calls) / double(state.iterations());
        state.counters["triangles"] = double(draws.triangles) / double(state.iterations());
    }

    GfxDeviceGLES* device = nullptr;
    Material* material = nullptr;
    Projector* projector = nullptr;
    RenderTexture* target = nullptr;
    Matrix4x4f projection, view;
    CullResults results;
};

MesaProjectorScene* GetMesaProjectorScene()
{
    static MesaProjectorScene* scene = []
    {
        auto* made = new MesaProjectorScene();
        return made->Start() ? made : nullptr;
    }();
    return scene;
}

void BM_FrameWithoutProjector_Llvmpipe(benchmark::State& state)
{
    MesaProjectorScene* scene = GetMesaProjectorScene();
    if (scene == nullptr)
        return state.SkipWithError("no EGL context or scene");
    scene->device->GetFrameStats().ResetCounters();
    for (auto _ : state)
    {
        scene->DrawFrame();
        scene->device->FinishRendering();
    }
    scene->CountDraws(state);
}
BENCHMARK(BM_FrameWithoutProjector_Llvmpipe)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_FrameWithProjector_Llvmpipe(benchmark::State& state)
{
    MesaProjectorScene* scene = GetMesaProjectorScene();
    if (scene == nullptr)
        return state.SkipWithError("no EGL context or scene");
    scene->device->GetFrameStats().ResetCounters();
    for (auto _ : state)
    {
        scene->DrawFrame();
        scene->projector->Render(scene->results);
        scene->device->FinishRendering();
    }
    scene->CountDraws(state);
}
BENCHMARK(BM_FrameWithProjector_Llvmpipe)->Unit(benchmark::kMicrosecond)->UseRealTime();
} // namespace

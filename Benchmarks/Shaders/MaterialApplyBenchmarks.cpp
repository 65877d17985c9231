// A material applying one pass of its shader, as renderers do for every draw, beside the same pass
// applied directly from its runtime form with the same sheet and key: the ratio is what the material
// adds (keyword join and restore, the stale-key test, the set-pass count, the error-shader check).
#include <benchmark/benchmark.h>

#include "Runtime/GfxDevice/GfxThreadableDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Mono/MonoModuleClasses.h"
#include "Runtime/Objects/ObjectModelStartup.h"
#include "Runtime/Objects/ObjectsModuleClasses.h"
#include "Runtime/Persistence/PersistenceModuleClasses.h"
#include "Runtime/Player/PlayerModuleClasses.h"
#include "Runtime/Shaders/Fragscape/PassApply.h"
#include "Runtime/Shaders/Fragscape/RuntimeShader.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderGlobalState.h"
#include "Runtime/Shaders/ShadersModuleClasses.h"
#include "Runtime/Textures/TexturesModuleClasses.h"

namespace
{
// Makes programs reading a typical material's values and binds nothing (no GL).
class MaterialBenchDevice : public GfxThreadableDevice
{
public:
    MaterialBenchDevice() { m_Renderer = kGfxRendererOpenGLES3; }
    GpuProgram* CreateGpuProgram(const GpuProgramSource&, GpuProgramCreateOutput& output) override
    {
        GpuProgramParameterTable& table = output.GetParams();
        table.AddVectorParam("_Color", 0, 0, 4, -1, nullptr);
        table.AddVectorParam("_MainTex_ST", 1, 0, 4, -1, nullptr);
        table.AddVectorParam("_Glossiness", 2, 0, 1, -1, nullptr);
        table.AddMatrixParam("zentu_MatrixVP", 3, 0, 4, 4, -1, nullptr);
        table.Finalize();
        table.AddTextureParam("_MainTex", 0, 0, 2, nullptr);
        return new GpuProgram();
    }
    void SetShadersThreadable(const GpuProgramStageBinding* stages) override
    {
        benchmark::DoNotOptimize(stages[0].values);
        benchmark::ClobberMemory();
    }
    void SetBlendState(const DeviceBlendState* state) override { benchmark::DoNotOptimize(state); }
    void SetDepthState(const DeviceDepthState* state) override { benchmark::DoNotOptimize(state); }
    void SetRasterState(const DeviceRasterState* state) override { benchmark::DoNotOptimize(state); }
    void SetStencilState(const DeviceStencilState* state, int ref) override
    {
        benchmark::DoNotOptimize(state);
        benchmark::DoNotOptimize(ref);
    }
};

const char kMaterialBenchShader[] = R"(Shader "Bench/Material" {
Properties { _Color ("C", Color) = (1,1,1,1) _Glossiness ("G", Range(0,1)) = 0.5 _MainTex ("T", 2D) = "white" {} }
SubShader { Pass { Blend SrcAlpha OneMinusSrcAlpha ZWrite Off
Program "vp" { SubProgram "gles3 " { "!!GLES3 v" } SubProgram "gles3 " { Keywords { "SPOT" } "!!GLES3 v spot" } }
Program "fp" { SubProgram "gles3 " { "!!GLES3 f" } SubProgram "gles3 " { Keywords { "SPOT" } "!!GLES3 f spot" } }
} } }
)";

struct MaterialBenchScene
{
    Shader* shader = nullptr;
    Material* material = nullptr;
};

// The object model with the shader classes and the device, started once for the program.
const MaterialBenchScene& Scene()
{
    static const MaterialBenchScene scene = []
    {
        SetGfxDevice(new MaterialBenchDevice());
        GetGraphicsCaps().allowsGLES3Programs = true;
        StartObjectModel({&RegisterObjectsModuleClasses, &RegisterPlayerModuleClasses,
                          &RegisterPersistenceModuleClasses, &RegisterMonoModuleClasses, &RegisterTexturesModuleClasses,
                          &RegisterShadersModuleClasses});
        MaterialBenchScene made;
        made.shader = static_cast<Shader*>(ProduceObject(kClassShader, 0, kMemBaseObject, kCreateObjectDefault));
        made.shader->SetTextAndProcess(EngineString(kMaterialBenchShader));
        made.material = Material::CreateWithShader(made.shader, 0);
        made.material->EnableKeyword("SPOT");
        return made;
    }();
    return scene;
}

void BM_MaterialApplyPass(benchmark::State& state)
{
    const MaterialBenchScene& scene = Scene();
    if (!scene.shader->IsSupported())
    {
        state.SkipWithError("the shader did not build");
        return;
    }
    ShaderGlobalState& global = GetShaderGlobalState();
    scene.material->ApplyPass(0, global, 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(scene.material->ApplyPass(0, global, 0));
}
BENCHMARK(BM_MaterialApplyPass);

// The peer: the same pass, sheet, keywords and key applied straight from the runtime form.
void BM_RuntimePassApplyPeer(benchmark::State& state)
{
    const MaterialBenchScene& scene = Scene();
    if (!scene.shader->IsSupported())
    {
        state.SkipWithError("the shader did not build");
        return;
    }
    ShaderGlobalState& global = GetShaderGlobalState();
    Fragscape::RuntimePass& pass = *scene.shader->GetRuntimeShader()->GetActiveSubShader().GetPass(0);
    const ShaderKeywordSet saved = global.keywords;
    global.keywords.words[0] |= scene.material->GetShaderKeywordSet().words[0];
    global.keywords.words[1] |= scene.material->GetShaderKeywordSet().words[1];
    const int32_t key = int32_t(scene.material->GetStateKey());
    for (auto _ : state)
        benchmark::DoNotOptimize(
            Fragscape::ApplyPassState(pass, key, scene.material->PeekPropertySheet(), global, *GetGfxDevice()));
    global.keywords = saved;
}
BENCHMARK(BM_RuntimePassApplyPeer);
} // namespace

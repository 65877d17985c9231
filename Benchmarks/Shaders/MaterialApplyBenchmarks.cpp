// A material applying one pass of its shader, as renderers do for every draw, beside the same pass
// applied directly from its runtime form with the same sheet and key: the ratio is what the material
// adds (keyword join and restore, the stale-key test, the set-pass count, the error-shader check).
#include <benchmark/benchmark.h>

#include "Benchmarks/Shaders/BindingSinkDevice.h"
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
        SetGfxDevice(new BindingSinkDevice());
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

/*
 * Times the repeated application of one shader pass. The shader is built from text against the
 * sink device, its default sheet is copied as the material's, and one untimed application comes
 * before the loop.
 */
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>

#include "Benchmarks/Shaders/BindingSinkDevice.h"
#include "Runtime/Shaders/Fragscape/PassApply.h"
#include "Runtime/Shaders/Fragscape/ShaderBuild.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderGlobalState.h"

using namespace Fragscape;

namespace
{
// Each stage has a plain and a SPOT variant, so keywords have a choice to make; nothing in this
// benchmark enables SPOT.
const char kShaderText[] = R"(Shader "Bench/Apply" {
Properties { _Color ("C", Color) = (1,1,1,1) _Glossiness ("G", Range(0,1)) = 0.5 _MainTex ("T", 2D) = "white" {} }
SubShader { Pass { Blend SrcAlpha OneMinusSrcAlpha ZWrite Off
Program "vp" { SubProgram { "!!GLES3 v" } SubProgram { Keywords { "SPOT" } "!!GLES3 v spot" } }
Program "fp" { SubProgram { "!!GLES3 f" } SubProgram { Keywords { "SPOT" } "!!GLES3 f spot" } }
} } }
)";

// One pass applied with its cached key, as drawing does for every draw after the first.
void BM_ApplyPassCachedKey(benchmark::State& state)
{
    // Declared before the shader so that it is destroyed after it.
    BindingSinkDevice device;
    ShaderBuildContext context;
    context.device = &device;
    ShaderErrors errors;
    std::unique_ptr<ParserShader> parsed;
    std::unique_ptr<RuntimeShader> shader =
        ParseAndBuildShader(kShaderText, std::strlen(kShaderText), ShaderParseTarget(), context, errors, parsed);
    if (shader == nullptr)
    {
        state.SkipWithError("the shader did not build");
        return;
    }
    RuntimePass& pass = *shader->GetSubShader(0).GetPass(0);
    // A copy of the defaults, or an empty sheet when the shader has none.
    std::unique_ptr<PropertySheet> material(shader->GetDefaultSheet() != nullptr
                                                ? new PropertySheet(kMemShader, *shader->GetDefaultSheet())
                                                : new PropertySheet(kMemShader));
    ShaderGlobalState& global = GetShaderGlobalState();
    // Does the first-time work outside the timing, with the same key, sheet and global state as
    // the loop.
    ApplyPassState(pass, 0, material.get(), global, device);
    for (auto _ : state)
    {
        PassApplyResult result = ApplyPassState(pass, 0, material.get(), global, device);
        benchmark::DoNotOptimize(result);
    }
    // The sheet ends through its own Release, with the label it was created with, so the
    // unique_ptr must give it up first.
    material.release()->Release(kMemShader);
}
BENCHMARK(BM_ApplyPassCachedKey);
} // namespace

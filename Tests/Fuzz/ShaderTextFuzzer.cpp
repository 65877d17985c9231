// Fuzz target: a shader text in the shader description language, as a shader asset hands it to the
// parse. The first byte chooses the renderer whose sub-programs are kept; the rest is the text. A
// parsed shader is walked as the build walks it. The name registries the parse fills (tags,
// keywords, property names) start over for every input, so a long run holds no more memory than one
// input needs.
#include <cstdint>
#include <cstring>
#include <string>

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/Core/Utilities/StartupCallbacks.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Fragscape/ShaderParser.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Tests/Fuzz/FuzzSupport.h"

namespace
{
const char kSeed[] = R"SEED(Shader "Fuzz/Seed" {
Properties {
  [HDR] _Color ("Color", Color) = (1, 1, 1, 1)
  [NoScaleOffset] _MainTex ("Base (RGB)", 2D) = "white" { TexGen SphereMap }
  _Cutoff ("Cutoff", Range (0, 1)) = 0.5
  _Vec ("Vec", Float) = (1, 2, 3)
}
Category {
  Tags { "Queue"="Transparent+1" "RenderType"="Transparent" }
  Blend SrcAlpha OneMinusSrcAlpha, One Zero
  SubShader {
    LOD 200
    Pass {
      Name "Base"
      Tags { "LightMode"="ForwardBase" }
      ZTest [_ZTest] Cull Back ColorMask RGB ZWrite Off
      Stencil { Ref 2 Comp Always Pass Replace ZFailBack Keep }
      Fog { Mode Exp2 Color (0.1, 0.2, 0.3) }
      Material { Diffuse [_Color] Shininess 0.5 }
      BindChannels { Bind "vertex", vertex Bind "texcoord", texcoord0 }
      Program "vp" {
        SubProgram "gles3 " {
          Keywords { "DIRECTIONAL" "SHADOWS_OFF" }
          Bind "vertex" Vertex
          "!!GLES3
#ifdef VERTEX
void main() {}
#endif"
          Vector 0 [_Color]
          Matrix 4 [_Object2World] 3
          ConstBuffer "Globals" 64
          VectorInt 16 [_Count] 2
          BindCB "Globals" 0
          SetTexture 0 [_MainTex] 2D 0
        }
        SubProgram "gles " { "!!GLES" }
      }
      Program "fp" { SubProgram { "!!GLES3 fragment" } }
      SetTexture [_MainTex] { combine texture * primary double, texture alpha * previous alpha }
      SetTexture [_Second] { ConstantColor (1,0,0,1) combine previous lerp(texture) constant Matrix [zentu_LightmapMatrix] }
    }
    GrabPass { Name "grab" "_Grabbed" }
    UsePass "Other/Shader/BASE"
  }
}
/* comment /* nested */ */
#LINE 40
SubShader { Pass { AlphaTest Greater [_Cutoff] ColorMaterial AmbientAndDiffuse Offset -1, -1 } }
Fallback "Diffuse"
Dependency "Base"="Hidden/Base"
CustomEditor "Editor"
}
)SEED";

size_t s_Sink = 0;

void Walk(const Fragscape::ParserShader& shader)
{
    size_t count = shader.properties.size() + shader.dependencies.size();
    for (const auto& subShader : shader.subShaders)
    {
        count += subShader->tags.size();
        for (const auto& base : subShader->passes)
        {
            if (base->kind != Fragscape::kParserPassNormal)
                continue;
            const auto& pass = static_cast<const Fragscape::ParserPass&>(*base);
            count += pass.textureStages.size() + pass.state.tags.size();
            for (const auto& program : pass.programs)
                if (program != nullptr)
                    for (const auto& sub : program->subPrograms)
                        count += sub->text.size() + sub->vectorParams.size() + sub->textureParams.size();
        }
    }
    s_Sink += count;
}
} // namespace

extern "C" size_t ZentuFuzzBuiltinSeed(const uint8_t** data)
{
    static std::string seed = std::string(1, '\x0B') + kSeed;
    *data = reinterpret_cast<const uint8_t*>(seed.data());
    return seed.size();
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    CaptureMainThreadID();
    MemoryThreadInitialize();
    RunInitCallbacksInOrder();
    SilenceEngineLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    ShaderParseTarget target;
    switch (data[0] % 3)
    {
    case 0:
        target.renderer = kGfxRendererMetal;
        break;
    case 1:
        target.renderer = kGfxRendererNone;
        break;
    default:
        target.renderer = kGfxRendererOpenGLES3;
        target.platformNames.names[0] = "gles ";
        target.platformNames.names[1] = "gles3 ";
        target.platformNames.count = 2;
        break;
    }
    ShaderErrors errors;
    std::unique_ptr<Fragscape::ParserShader> shader =
        ParseShaderText(reinterpret_cast<const char*>(data) + 1, size - 1, target, errors);
    if (shader != nullptr)
        Walk(*shader);
    s_Sink += errors.size();
    shader.reset();

    DestroyShaderTags();
    RegisterBuiltinShaderTags();
    ShaderKeywordRegistry::Cleanup();
    ShaderKeywordRegistry::Initialize();
    PropertyNameRegistry::Cleanup();
    PropertyNameRegistry::Initialize();
    return 0;
}

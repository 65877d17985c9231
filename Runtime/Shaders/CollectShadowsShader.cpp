/*
 * Assembles the shader's text once, on first request, and hands out the same string afterwards.
 * One fixed vertex and fragment source per language is combined with keyword defines to give every
 * variant. CollectSubShader writes a whole subshader from them and runs twice, without and with
 * the 5 x 5 filter. Parameter layouts for Metal are spelled out as text beside the source, so the
 * two must be changed together.
 */
#include "Runtime/Shaders/BuiltinShaders.h"

#include <string>

#include "Runtime/Shaders/ShaderTextVariants.h"

// "Hidden/Internal-PrePassCollectShadows": collects the main directional light's cascaded map into a
// screen-sized texture. Each pixel rebuilds its world position from the camera depth and the far-plane
// ray its quad corner carries (view space with z forward, the space `_CameraToWorld` maps from), picks
// its cascade (by view depth, or by split sphere under stable fit), compares with the map and writes the
// light's visibility, faded out towards the shadow distance. The first subshader takes one sample; the
// one tagged "ShadowmapFilter"="PCF_5x5" averages 5 x 5 of them.
namespace
{
// Each row becomes its own sub-program with those keywords as defines. SHADOWS_NATIVE switches the
// shadow map to a comparison sampler, and SHADOWS_SPLIT_SPHERES switches how the GLSL code picks
// cascades. The two are independent, so all four combinations are listed; a row left out would
// have no matching program.
const ShaderTextKeywords kCollectVariants[] = {{"SHADOWS_DEPTH"},
                                               {"SHADOWS_DEPTH", "SHADOWS_NATIVE"},
                                               {"SHADOWS_DEPTH", "SHADOWS_SPLIT_SPHERES"},
                                               {"SHADOWS_DEPTH", "SHADOWS_NATIVE", "SHADOWS_SPLIT_SPHERES"}};

// The normal is bound because the quad carries its far-plane ray there, not a surface normal.
const char kCollectBinds[] = "Bind \"vertex\" Vertex\nBind \"normal\" Normal\nBind \"texcoord\" TexCoord0\n";

// The ray is passed on without normalising. Its length matters: the fragment program scales it by
// linear depth, and that only lands on the visible surface while the ray still reaches the far
// plane.
const char kCollectVertexGLSL[] = "attribute vec4 _glesVertex;\n"
                                  "attribute vec3 _glesNormal;\n"
                                  "attribute vec4 _glesMultiTexCoord0;\n"
                                  "uniform mat4 glstate_matrix_mvp;\n"
                                  "varying highp vec2 xlv_TEXCOORD0;\n"
                                  "varying highp vec3 xlv_RAY;\n"
                                  "void main() {\n"
                                  "  xlv_TEXCOORD0 = _glesMultiTexCoord0.xy;\n"
                                  "  xlv_RAY = _glesNormal;\n"
                                  "  gl_Position = glstate_matrix_mvp * _glesVertex;\n"
                                  "}\n";

const char kCollectFragmentGLSL[] =
    "uniform highp sampler2D _CameraDepthTexture;\n"
    "#if defined(SHADOWS_NATIVE)\n"
    "uniform lowp sampler2DShadow _ShadowMapTexture;\n"
    "#else\n"
    "uniform highp sampler2D _ShadowMapTexture;\n"
    "#endif\n"
    "uniform highp vec4 _ZBufferParams;\n"
    "uniform highp mat4 _CameraToWorld;\n"
    "uniform highp mat4 _World2Shadow;\n"
    "uniform highp mat4 _World2Shadow1;\n"
    "uniform highp mat4 _World2Shadow2;\n"
    "uniform highp mat4 _World2Shadow3;\n"
    "uniform highp vec4 _LightSplitsNear;\n"
    "uniform highp vec4 _LightSplitsFar;\n"
    "uniform highp vec4 zentu_ShadowSplitSpheres0;\n"
    "uniform highp vec4 zentu_ShadowSplitSpheres1;\n"
    "uniform highp vec4 zentu_ShadowSplitSpheres2;\n"
    "uniform highp vec4 zentu_ShadowSplitSpheres3;\n"
    "uniform highp vec4 zentu_ShadowSplitSqRadii;\n"
    "uniform highp vec4 zentu_ShadowFadeCenterAndType;\n"
    "uniform highp vec4 _LightShadowData;\n"
    "uniform highp vec4 _ShadowOffsets1;\n"
    "varying highp vec2 xlv_TEXCOORD0;\n"
    "varying highp vec3 xlv_RAY;\n"
    "mediump float ShadowSample(highp vec3 coord) {\n"
    "#if defined(SHADOWS_NATIVE)\n"
    "  return ZENTU_SAMPLE_SHADOW(_ShadowMapTexture, coord);\n"
    "#else\n"
    "  return ZENTU_SAMPLE_2D(_ShadowMapTexture, coord.xy).r < coord.z ? 0.0 : 1.0;\n"
    "#endif\n"
    "}\n"
    "void main() {\n"
    "  highp float depth = ZENTU_SAMPLE_2D(_CameraDepthTexture, xlv_TEXCOORD0).r;\n"
    "  highp vec3 viewPos = xlv_RAY * (1.0 / (_ZBufferParams.x * depth + _ZBufferParams.y));\n"
    "  highp vec4 worldPos = _CameraToWorld * vec4(viewPos, 1.0);\n"
    "#if defined(SHADOWS_SPLIT_SPHERES)\n"
    "  highp vec3 d0 = worldPos.xyz - zentu_ShadowSplitSpheres0.xyz;\n"
    "  highp vec3 d1 = worldPos.xyz - zentu_ShadowSplitSpheres1.xyz;\n"
    "  highp vec3 d2 = worldPos.xyz - zentu_ShadowSplitSpheres2.xyz;\n"
    "  highp vec3 d3 = worldPos.xyz - zentu_ShadowSplitSpheres3.xyz;\n"
    "  highp vec4 weights =\n"
    "      vec4(lessThan(vec4(dot(d0, d0), dot(d1, d1), dot(d2, d2), dot(d3, d3)), zentu_ShadowSplitSqRadii));\n"
    "  weights.yzw = clamp(weights.yzw - weights.xyz, 0.0, 1.0);\n"
    "#else\n"
    "  highp vec4 z = vec4(viewPos.z);\n"
    "  highp vec4 weights = vec4(greaterThanEqual(z, _LightSplitsNear)) * vec4(lessThan(z, _LightSplitsFar));\n"
    "#endif\n"
    "  highp vec4 coord = (_World2Shadow * worldPos) * weights.x + (_World2Shadow1 * worldPos) * weights.y +\n"
    "                     (_World2Shadow2 * worldPos) * weights.z + (_World2Shadow3 * worldPos) * weights.w;\n"
    "  mediump float visible = 1.0;\n"
    "  if (dot(weights, vec4(1.0)) > 0.0) {\n"
    "#if defined(ZENTU_PCF_5X5)\n"
    "    highp vec2 texel = 2.0 * abs(_ShadowOffsets1.xy);\n"
    "    mediump float sum = 0.0;\n"
    "    for (int y = -2; y <= 2; ++y)\n"
    "      for (int x = -2; x <= 2; ++x)\n"
    "        sum += ShadowSample(vec3(coord.xy + vec2(float(x), float(y)) * texel, coord.z));\n"
    "    visible = sum / 25.0;\n"
    "#else\n"
    "    visible = ShadowSample(coord.xyz);\n"
    "#endif\n"
    "  }\n"
    "  highp float fadeDistance = mix(viewPos.z, distance(worldPos.xyz, zentu_ShadowFadeCenterAndType.xyz),\n"
    "                                 zentu_ShadowFadeCenterAndType.w);\n"
    "  mediump float shadow = mix(_LightShadowData.x, 1.0, visible);\n"
    "  ZENTU_FRAGMENT_OUTPUT =\n"
    "      vec4(min(shadow + clamp(fadeDistance * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0), 1.0));\n"
    "}\n";

// The 64 bytes are the one float4x4 in Globals. The text both opens and closes its own quote here,
// whereas the fragment source gets its quotes from CollectSubShader because defines have to go in
// between.
const char kCollectVertexMetal[] =
    "ConstBuffer \"$Globals\" 64\n"
    "Matrix 0 [glstate_matrix_mvp]\n"
    "\"metal_vs\n"
    "#include <metal_stdlib>\n"
    "using namespace metal;\n"
    "struct Globals { float4x4 glstate_matrix_mvp; };\n"
    "struct In { float4 position [[attribute(0)]]; float3 normal [[attribute(2)]]; float4 uv [[attribute(3)]]; };\n"
    "struct Out { float4 position [[position]]; float2 uv; float3 ray; };\n"
    "vertex Out xlatMtlMain(In in [[stage_in]], constant Globals& g [[buffer(0)]])\n"
    "{ Out out; out.position = g.glstate_matrix_mvp * in.position; out.uv = in.uv.xy; out.ray = in.normal;\n"
    "  return out; }\n\"\n";

// Offsets must follow the Globals struct of the Metal source below. Five 64-byte matrices fill 0
// to 319, then seven 16-byte vectors run from 320 to 431, which gives the size of 432. The struct
// declares _World2Shadow as an array of four, so the four matrices named here must stay adjacent
// and in cascade order: element 2 is at 64 + 2 * 64 = 192. The SetTexture lines name the textures
// at the source's texture indices 0 and 1.
const char kCollectFragmentMetalBuffer[] = "ConstBuffer \"$Globals\" 432\n"
                                           "Matrix 0 [_CameraToWorld]\n"
                                           "Matrix 64 [_World2Shadow]\n"
                                           "Matrix 128 [_World2Shadow1]\n"
                                           "Matrix 192 [_World2Shadow2]\n"
                                           "Matrix 256 [_World2Shadow3]\n"
                                           "Vector 320 [_ZBufferParams]\n"
                                           "Vector 336 [_LightSplitsNear]\n"
                                           "Vector 352 [_LightSplitsFar]\n"
                                           "Vector 368 [zentu_ShadowSplitSqRadii]\n"
                                           "Vector 384 [zentu_ShadowFadeCenterAndType]\n"
                                           "Vector 400 [_LightShadowData]\n"
                                           "Vector 416 [_ShadowOffsets1]\n"
                                           "SetTexture 0 [_CameraDepthTexture] 2D 0\n"
                                           "SetTexture 1 [_ShadowMapTexture] 2D 1\n";

// Under stable fit the Metal variant picks cascades by view depth too: its buffer leaves out the
// spheres' centres to stay within one layout.
const char kCollectFragmentMetal[] =
    "#include <metal_stdlib>\n"
    "using namespace metal;\n"
    "struct Globals { float4x4 _CameraToWorld; float4x4 _World2Shadow[4]; float4 _ZBufferParams;\n"
    "  float4 _LightSplitsNear; float4 _LightSplitsFar; float4 zentu_ShadowSplitSqRadii;\n"
    "  float4 zentu_ShadowFadeCenterAndType; float4 _LightShadowData; float4 _ShadowOffsets1; };\n"
    "struct In { float4 position [[position]]; float2 uv; float3 ray; };\n"
    "#if defined(SHADOWS_NATIVE)\n"
    "#define ZENTU_SHADOW_MAP depth2d<float>\n"
    "#else\n"
    "#define ZENTU_SHADOW_MAP texture2d<float>\n"
    "#endif\n"
    "fragment half4 xlatMtlMain(In in [[stage_in]], constant Globals& g [[buffer(0)]],\n"
    "  texture2d<float> _CameraDepthTexture [[texture(0)]], sampler depthSampler [[sampler(0)]],\n"
    "  ZENTU_SHADOW_MAP _ShadowMapTexture [[texture(1)]], sampler shadowSampler [[sampler(1)]])\n"
    "{ float depth = _CameraDepthTexture.sample(depthSampler, in.uv).r;\n"
    "  float3 viewPos = in.ray * (1.0 / (g._ZBufferParams.x * depth + g._ZBufferParams.y));\n"
    "  float4 worldPos = g._CameraToWorld * float4(viewPos, 1.0);\n"
    "  float4 z = float4(viewPos.z);\n"
    "  float4 weights = float4(z >= g._LightSplitsNear) * float4(z < g._LightSplitsFar);\n"
    "  float4 coord = float4(0.0);\n"
    "  for (int k = 0; k < 4; ++k) coord += (g._World2Shadow[k] * worldPos) * weights[k];\n"
    "  float visible = 1.0;\n"
    "  if (dot(weights, float4(1.0)) > 0.0) {\n"
    "    float2 texel = 2.0 * abs(g._ShadowOffsets1.xy);\n"
    "    float sum = 0.0; int taps = 0;\n"
    // One loop head outside the #if: a bracket opened in both arms does not balance.
    "#if defined(ZENTU_PCF_5X5)\n"
    "    const int radius = 2;\n"
    "#else\n"
    "    const int radius = 0;\n"
    "#endif\n"
    "    for (int y = -radius; y <= radius; ++y) for (int x = -radius; x <= radius; ++x) {\n"
    "      float2 at = coord.xy + float2(x, y) * texel; ++taps;\n"
    "#if defined(SHADOWS_NATIVE)\n"
    "      constexpr sampler compare(compare_func::less_equal, filter::linear);\n"
    "      sum += _ShadowMapTexture.sample_compare(compare, at, coord.z);\n"
    "#else\n"
    "      sum += _ShadowMapTexture.sample(shadowSampler, at).r < coord.z ? 0.0 : 1.0;\n"
    "#endif\n"
    "    }\n"
    "    visible = sum / float(taps);\n"
    "  }\n"
    "  float fadeDistance = mix(viewPos.z, distance(worldPos.xyz, g.zentu_ShadowFadeCenterAndType.xyz),\n"
    "                          g.zentu_ShadowFadeCenterAndType.w);\n"
    "  float shadow = mix(g._LightShadowData.x, 1.0, visible);\n"
    "  return half4(min(shadow + saturate(fadeDistance * g._LightShadowData.z + g._LightShadowData.w), 1.0)); }\n";

// The filter size is a plain define and not a keyword, so it is fixed by the subshader and adds no
// keyword combinations.
std::string CollectDefines(ShaderTextKeywords keywords, bool pcf)
{
    return (pcf ? "#define ZENTU_PCF_5X5 1\n" : "") + KeywordDefines(keywords);
}

// Fills the vertex and fragment blocks side by side while walking the variants. Four variants
// times two GLES versions give eight GLES sub-programs in each block. Metal adds four to the
// fragment block but a single one to the vertex block, so the totals are 9 and 12.
std::string CollectSubShader(bool pcf)
{
    std::string vp = "Program \"vp\" {\n", fp = "Program \"fp\" {\n";
    for (const ShaderTextKeywords& keywords : kCollectVariants)
    {
        for (bool es3 : {false, true})
        {
            // Both blocks share this head, so a vertex sub-program and its fragment partner carry
            // the same device name and keywords. It leaves the brace open; the lines that append
            // it close it.
            const std::string head =
                std::string("SubProgram \"") + (es3 ? "gles3 " : "gles ") + "\" {\n" + QuotedKeywords(keywords);
            // Vertex and fragment source go in together, and the same combined text is written to
            // both blocks.
            const std::string text =
                VariantGLESText(es3, CollectDefines(keywords, pcf), kCollectVertexGLSL, kCollectFragmentGLSL);
            // The vertex side alone carries the channel bindings, since it is the stage that reads
            // the attributes.
            vp += head + kCollectBinds + text + "}\n";
            fp += head + text + "}\n";
        }
        // The layout lines stand outside the quoted program text and the defines inside it, ahead
        // of the source, because the source's #if lines test them. The closing quote is added here
        // too.
        fp += "SubProgram \"metal \" {\n" + QuotedKeywords(keywords) + kCollectFragmentMetalBuffer + "\"metal_fs\n" +
              CollectDefines(keywords, pcf) + kCollectFragmentMetal + "\"\n}\n";
    }
    // The Metal vertex source tests no define, so one sub-program without keywords is written
    // after the loop instead of one per variant.
    vp += std::string("SubProgram \"metal \" {\n") + kCollectBinds + kCollectVertexMetal + "}\n";
    // Depth testing and writing are off because the quad must cover every pixel and leave the
    // depth buffer as it was. The closing braces end, in order, the vertex block, the fragment
    // block, the pass and the subshader.
    return std::string("SubShader {\n") + (pcf ? "Tags { \"ShadowmapFilter\"=\"PCF_5x5\" }\n" : "") +
           "Pass {\nZWrite Off ZTest Always Cull Off\n" + vp + "}\n" + fp + "}\n}\n}\n";
}

// The untagged one-sample subshader comes first and the tagged one second. Swapping them would
// change which one is met first by code that ignores the tag.
std::string BuildCollectShadowsShader()
{
    return "Shader \"Hidden/Internal-PrePassCollectShadows\" {\n" + CollectSubShader(false) + CollectSubShader(true) +
           "Fallback Off\n}\n";
}
} // namespace

const char* GetCollectShadowsShaderText()
{
    // The static string owns the text, so the returned pointer stays valid for later calls and
    // must not be freed.
    static const std::string s_Text = BuildCollectShadowsShader();
    return s_Text.c_str();
}

#include "Runtime/Shaders/BuiltinShaders.h"

// The default lit shader: albedo texture times colour, lit by the main directional or point light
// with a Blinn highlight whose size follows _Glossiness and whose colour follows _Metallic, plus the
// ambient light; and a shadow-caster pass. Each device family gets the same maths.
namespace
{
#define ZENTU_STANDARD_GLES_VERTEX                                                                           \
    "attribute vec4 _glesVertex;\n"                                                                          \
    "attribute vec3 _glesNormal;\n"                                                                          \
    "attribute vec4 _glesMultiTexCoord0;\n"                                                                  \
    "uniform mat4 glstate_matrix_mvp;\n"                                                                     \
    "uniform mat4 _Object2World;\n"                                                                          \
    "uniform vec4 _MainTex_ST;\n"                                                                            \
    "varying highp vec2 xlv_TEXCOORD0;\n"                                                                    \
    "varying mediump vec3 xlv_NORMAL;\n"                                                                     \
    "varying highp vec3 xlv_WORLDPOS;\n"                                                                     \
    "void main() {\n"                                                                                        \
    "  xlv_TEXCOORD0 = _glesMultiTexCoord0.xy * _MainTex_ST.xy + _MainTex_ST.zw;\n"                          \
    "  xlv_NORMAL = normalize((_Object2World * vec4(_glesNormal, 0.0)).xyz);\n"                              \
    "  xlv_WORLDPOS = (_Object2World * _glesVertex).xyz;\n"                                                  \
    "  gl_Position = glstate_matrix_mvp * _glesVertex;\n"                                                    \
    "}\n"

#define ZENTU_STANDARD_LIGHTING                                                                              \
    "  mediump vec3 n = normalize(xlv_NORMAL);\n"                                                            \
    "  mediump vec3 l = normalize(_WorldSpaceLightPos0.xyz - xlv_WORLDPOS * _WorldSpaceLightPos0.w);\n"      \
    "  mediump vec3 v = normalize(_WorldSpaceCameraPos.xyz - xlv_WORLDPOS);\n"                               \
    "  mediump float ndl = max(dot(n, l), 0.0);\n"                                                           \
    "  mediump float highlight =\n"                                                                          \
    "      pow(max(dot(n, normalize(l + v)), 0.0), exp2(1.0 + 10.0 * _Glossiness)) * _Glossiness;\n"         \
    "  mediump vec3 diffuse = albedo.rgb * (1.0 - _Metallic);\n"                                             \
    "  mediump vec3 reflectance = mix(vec3(0.04), albedo.rgb, _Metallic);\n"                                 \
    "  mediump vec3 color = (diffuse + reflectance * highlight) * ndl * _LightColor0.rgb +\n"                \
    "                       diffuse * glstate_lightmodel_ambient.rgb * 2.0;\n"

#define ZENTU_STANDARD_GLES_FRAGMENT_UNIFORMS                                                                \
    "uniform sampler2D _MainTex;\n"                                                                          \
    "uniform lowp vec4 _Color;\n"                                                                            \
    "uniform mediump float _Glossiness;\n"                                                                   \
    "uniform mediump float _Metallic;\n"                                                                     \
    "uniform highp vec4 _WorldSpaceLightPos0;\n"                                                             \
    "uniform lowp vec4 _LightColor0;\n"                                                                      \
    "uniform lowp vec4 glstate_lightmodel_ambient;\n"                                                        \
    "uniform highp vec4 _WorldSpaceCameraPos;\n"

#define ZENTU_STANDARD_GLES                                                                                  \
    "\"!!GLES\n#ifdef VERTEX\n" ZENTU_STANDARD_GLES_VERTEX "#endif\n#ifdef FRAGMENT\n"                        \
    ZENTU_STANDARD_GLES_FRAGMENT_UNIFORMS                                                                    \
    "varying highp vec2 xlv_TEXCOORD0;\n"                                                                    \
    "varying mediump vec3 xlv_NORMAL;\n"                                                                     \
    "varying highp vec3 xlv_WORLDPOS;\n"                                                                     \
    "void main() {\n"                                                                                        \
    "  lowp vec4 albedo = texture2D(_MainTex, xlv_TEXCOORD0) * _Color;\n" ZENTU_STANDARD_LIGHTING            \
    "  gl_FragData[0] = vec4(color, albedo.a);\n"                                                            \
    "}\n#endif\n\"\n"

#define ZENTU_STANDARD_GLES3                                                                                 \
    "\"!!GLES3\n#version 300 es\n#ifdef VERTEX\n"                                                                             \
    "#define attribute in\n#define varying out\n" ZENTU_STANDARD_GLES_VERTEX "#endif\n#ifdef FRAGMENT\n"     \
    ZENTU_STANDARD_GLES_FRAGMENT_UNIFORMS                                                                    \
    "in highp vec2 xlv_TEXCOORD0;\n"                                                                         \
    "in mediump vec3 xlv_NORMAL;\n"                                                                          \
    "in highp vec3 xlv_WORLDPOS;\n"                                                                          \
    "layout(location = 0) out mediump vec4 _glesFragData;\n"                                                 \
    "void main() {\n"                                                                                        \
    "  lowp vec4 albedo = texture(_MainTex, xlv_TEXCOORD0) * _Color;\n" ZENTU_STANDARD_LIGHTING              \
    "  _glesFragData = vec4(color, albedo.a);\n"                                                             \
    "}\n#endif\n\"\n"

#define ZENTU_STANDARD_BINDS "Bind \"vertex\" Vertex\nBind \"normal\" Normal\nBind \"texcoord\" TexCoord0\n"

#define ZENTU_STANDARD_METAL_VERTEX                                                                          \
    "ConstBuffer \"$Globals\" 144\n"                                                                         \
    "Matrix 0 [glstate_matrix_mvp]\n"                                                                        \
    "Matrix 64 [_Object2World]\n"                                                                            \
    "Vector 128 [_MainTex_ST]\n"                                                                             \
    "\"metal_vs\n"                                                                                           \
    "#include <metal_stdlib>\n"                                                                              \
    "using namespace metal;\n"                                                                               \
    "struct Globals { float4x4 glstate_matrix_mvp; float4x4 _Object2World; float4 _MainTex_ST; };\n"         \
    "struct In { float4 position [[attribute(0)]]; float3 normal [[attribute(2)]]; float4 uv [[attribute(3)]]; };\n" \
    "struct Out { float4 position [[position]]; float2 uv; half3 normal; float3 worldPos; };\n"              \
    "vertex Out xlatMtlMain(In in [[stage_in]], constant Globals& g [[buffer(0)]])\n"                        \
    "{ Out out; out.position = g.glstate_matrix_mvp * in.position;\n"                                        \
    "  out.uv = in.uv.xy * g._MainTex_ST.xy + g._MainTex_ST.zw;\n"                                           \
    "  out.normal = half3(normalize((g._Object2World * float4(in.normal, 0.0)).xyz));\n"                     \
    "  out.worldPos = (g._Object2World * in.position).xyz; return out; }\n\"\n"

#define ZENTU_STANDARD_METAL_FRAGMENT                                                                        \
    "ConstBuffer \"$Globals\" 96\n"                                                                          \
    "Vector 0 [_Color]\n"                                                                                    \
    "Vector 16 [_WorldSpaceLightPos0]\n"                                                                     \
    "Vector 32 [_LightColor0]\n"                                                                             \
    "Vector 48 [glstate_lightmodel_ambient]\n"                                                               \
    "Vector 64 [_WorldSpaceCameraPos]\n"                                                                     \
    "Float 80 [_Glossiness]\n"                                                                               \
    "Float 84 [_Metallic]\n"                                                                                 \
    "SetTexture 0 [_MainTex] 2D 0\n"                                                                         \
    "\"metal_fs\n"                                                                                           \
    "#include <metal_stdlib>\n"                                                                              \
    "using namespace metal;\n"                                                                               \
    "struct Globals { float4 _Color; float4 _WorldSpaceLightPos0; float4 _LightColor0;\n"                    \
    "  float4 glstate_lightmodel_ambient; float4 _WorldSpaceCameraPos; float _Glossiness; float _Metallic; };\n" \
    "struct In { float2 uv; half3 normal; float3 worldPos; };\n"                                             \
    "fragment half4 xlatMtlMain(In in [[stage_in]], constant Globals& g [[buffer(0)]],\n"                    \
    "  texture2d<half> _MainTex [[texture(0)]], sampler s [[sampler(0)]])\n"                                 \
    "{ half4 albedo = _MainTex.sample(s, in.uv) * half4(g._Color);\n"                                        \
    "  float3 n = normalize(float3(in.normal));\n"                                                           \
    "  float3 l = normalize(g._WorldSpaceLightPos0.xyz - in.worldPos * g._WorldSpaceLightPos0.w);\n"         \
    "  float3 v = normalize(g._WorldSpaceCameraPos.xyz - in.worldPos);\n"                                    \
    "  float ndl = max(dot(n, l), 0.0);\n"                                                                   \
    "  float highlight = pow(max(dot(n, normalize(l + v)), 0.0), exp2(1.0 + 10.0 * g._Glossiness)) * g._Glossiness;\n" \
    "  float3 diffuse = float3(albedo.rgb) * (1.0 - g._Metallic);\n"                                         \
    "  float3 reflectance = mix(float3(0.04), float3(albedo.rgb), g._Metallic);\n"                           \
    "  float3 color = (diffuse + reflectance * highlight) * ndl * g._LightColor0.rgb +\n"                    \
    "                 diffuse * g.glstate_lightmodel_ambient.rgb * 2.0;\n"                                   \
    "  return half4(half3(color), albedo.a); }\n\"\n"

// The shadow caster writes depth only; the colour it returns is never seen.
#define ZENTU_STANDARD_CASTER_GLES                                                                           \
    "\"!!GLES\n#ifdef VERTEX\nattribute vec4 _glesVertex;\nuniform mat4 glstate_matrix_mvp;\n"               \
    "void main() { gl_Position = glstate_matrix_mvp * _glesVertex; }\n#endif\n"                              \
    "#ifdef FRAGMENT\nvoid main() { gl_FragData[0] = vec4(0.0); }\n#endif\n\"\n"
#define ZENTU_STANDARD_CASTER_GLES3                                                                          \
    "\"!!GLES3\n#version 300 es\n#ifdef VERTEX\nin vec4 _glesVertex;\nuniform mat4 glstate_matrix_mvp;\n"                     \
    "void main() { gl_Position = glstate_matrix_mvp * _glesVertex; }\n#endif\n"                              \
    "#ifdef FRAGMENT\nlayout(location = 0) out mediump vec4 _glesFragData;\n"                                \
    "void main() { _glesFragData = vec4(0.0); }\n#endif\n\"\n"
#define ZENTU_STANDARD_CASTER_METAL_VERTEX                                                                   \
    "ConstBuffer \"$Globals\" 64\nMatrix 0 [glstate_matrix_mvp]\n"                                           \
    "\"metal_vs\n#include <metal_stdlib>\nusing namespace metal;\n"                                          \
    "struct Globals { float4x4 glstate_matrix_mvp; };\n"                                                     \
    "struct In { float4 position [[attribute(0)]]; };\n"                                                     \
    "struct Out { float4 position [[position]]; };\n"                                                        \
    "vertex Out xlatMtlMain(In in [[stage_in]], constant Globals& g [[buffer(0)]])\n"                        \
    "{ Out out; out.position = g.glstate_matrix_mvp * in.position; return out; }\n\"\n"
#define ZENTU_STANDARD_CASTER_METAL_FRAGMENT                                                                 \
    "\"metal_fs\n#include <metal_stdlib>\nusing namespace metal;\n"                                          \
    "fragment half4 xlatMtlMain() { return half4(0.0h); }\n\"\n"

const char kStandardShader[] =
    "Shader \"Standard\" {\n"
    "Properties {\n"
    "_Color (\"Color\", Color) = (1, 1, 1, 1)\n"
    "_MainTex (\"Albedo\", 2D) = \"white\" {}\n"
    "_Glossiness (\"Smoothness\", Range (0, 1)) = 0.5\n"
    "[Gamma] _Metallic (\"Metallic\", Range (0, 1)) = 0\n"
    "}\n"
    "SubShader {\n"
    "Tags { \"RenderType\"=\"Opaque\" }\n"
    "LOD 300\n"
    "Pass {\n"
    "Name \"FORWARD\"\n"
    "Tags { \"LightMode\"=\"ForwardBase\" }\n"
    "Program \"vp\" {\n"
    "SubProgram \"gles \" {\n" ZENTU_STANDARD_BINDS ZENTU_STANDARD_GLES "}\n"
    "SubProgram \"gles3 \" {\n" ZENTU_STANDARD_BINDS ZENTU_STANDARD_GLES3 "}\n"
    "SubProgram \"metal \" {\n" ZENTU_STANDARD_BINDS ZENTU_STANDARD_METAL_VERTEX "}\n"
    "}\n"
    "Program \"fp\" {\n"
    "SubProgram \"gles \" {\n" ZENTU_STANDARD_GLES "}\n"
    "SubProgram \"gles3 \" {\n" ZENTU_STANDARD_GLES3 "}\n"
    "SubProgram \"metal \" {\n" ZENTU_STANDARD_METAL_FRAGMENT "}\n"
    "}\n"
    "}\n"
    "Pass {\n"
    "Name \"ShadowCaster\"\n"
    "Tags { \"LightMode\"=\"ShadowCaster\" }\n"
    "ZWrite On ZTest LEqual\n"
    "Program \"vp\" {\n"
    "SubProgram \"gles \" {\nBind \"vertex\" Vertex\n" ZENTU_STANDARD_CASTER_GLES "}\n"
    "SubProgram \"gles3 \" {\nBind \"vertex\" Vertex\n" ZENTU_STANDARD_CASTER_GLES3 "}\n"
    "SubProgram \"metal \" {\nBind \"vertex\" Vertex\n" ZENTU_STANDARD_CASTER_METAL_VERTEX "}\n"
    "}\n"
    "Program \"fp\" {\n"
    "SubProgram \"gles \" {\n" ZENTU_STANDARD_CASTER_GLES "}\n"
    "SubProgram \"gles3 \" {\n" ZENTU_STANDARD_CASTER_GLES3 "}\n"
    "SubProgram \"metal \" {\n" ZENTU_STANDARD_CASTER_METAL_FRAGMENT "}\n"
    "}\n"
    "}\n"
    "}\n"
    "Fallback Off\n"
    "}\n";
} // namespace

const char* GetStandardShaderText()
{
    return kStandardShader;
}

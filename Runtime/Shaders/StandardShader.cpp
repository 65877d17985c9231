/*
 * Assembles the source of one shader at run time from GLSL and Metal string constants and hands it
 * out as a C string. GetStandardShaderText triggers BuildStandardShader, which describes each kind
 * of pass in a StandardPassPrograms and gives it to StandardPrograms together with a keyword list.
 * StandardPrograms expands the list into ES 2, ES 3 and Metal subprograms, and
 * StandardMetalFragmentText wraps the Metal fragment source. The lighting is written out once per
 * language, so a change to a formula, uniform or keyword has to be made in both.
 */
#include "Runtime/Shaders/BuiltinShaders.h"

#include <string>

#include "Runtime/Shaders/ShaderTextVariants.h"

// The default lit shader: albedo texture times colour, lit with a Blinn highlight whose size follows
// _Glossiness and whose colour follows _Metallic. The base pass adds the main directional light and
// the ambient light; the additive pass one more pixel light (directional, point or spot) at a time.
// Both receive their light's shadow in the variant the shadow keywords select, and a shadow-caster
// pass draws the casters into depth maps and point lights' distance cubes. Deferred shading has a
// geometry pass, the light pre-pass a normals pass and a final pass (see "Deferred paths" below).
//
// The OpenGL ES texts carry both stages, so their vertex and fragment programs list the same variants;
// a variant's keywords become #define lines ahead of the one shared body.
namespace
{
// Every pass's variants. The first of each list, the unshadowed one, is what a request without light
// or shadow keywords gets.
const ShaderTextKeywords kBaseVariants[] = {
    {"SHADOWS_OFF"}, {"SHADOWS_DEPTH"}, {"SHADOWS_DEPTH", "SHADOWS_NATIVE"}, {"SHADOWS_SCREEN"},
    {"SHADOWS_SCREEN", "SHADOWS_NATIVE"}};
// Each entry names exactly one light kind, and that keyword is also what makes the lit fragment
// leave out the ambient term and write alpha 0. Cube shadows go with POINT and screen-space
// shadows with DIRECTIONAL. POINT has no SHADOWS_NATIVE entry, because the cube branch compares
// distances itself. These ten entries become 21 vertex and 30 fragment subprograms in
// StandardPrograms, so each added entry costs five more.
const ShaderTextKeywords kAddVariants[] = {{"POINT", "SHADOWS_OFF"},
                                           {"POINT", "SHADOWS_CUBE"},
                                           {"SPOT", "SHADOWS_OFF"},
                                           {"SPOT", "SHADOWS_DEPTH"},
                                           {"SPOT", "SHADOWS_DEPTH", "SHADOWS_NATIVE"},
                                           {"DIRECTIONAL", "SHADOWS_OFF"},
                                           {"DIRECTIONAL", "SHADOWS_DEPTH"},
                                           {"DIRECTIONAL", "SHADOWS_DEPTH", "SHADOWS_NATIVE"},
                                           {"DIRECTIONAL", "SHADOWS_SCREEN"},
                                           {"DIRECTIONAL", "SHADOWS_SCREEN", "SHADOWS_NATIVE"}};
// Here the keywords name the kind of map being written, not one being read. The caster sources
// test SHADOWS_CUBE alone and treat the other variant as a depth map, so a SHADOWS_NATIVE entry
// would produce the same program again.
const ShaderTextKeywords kCasterVariants[] = {{"SHADOWS_DEPTH"}, {"SHADOWS_CUBE"}};
// Passes whose lighting buffer the camera's HDR switch encodes differently; the other pre-pass pass has one.
const ShaderTextKeywords kHDRVariants[] = {{}, {"ZENTU_HDR_ON"}};
// One empty keyword set, not an empty list: the loops in StandardPrograms emit a program per
// entry, so the pass needs this entry to get its plain variant.
const ShaderTextKeywords kSingleVariant[] = {{}};

// Covers the three attributes both lit vertex stages read; the Metal one takes them as attributes
// 0, 2 and 3. An attribute added to those stages needs its line here too.
const char kLitBinds[] = "Bind \"vertex\" Vertex\nBind \"normal\" Normal\nBind \"texcoord\" TexCoord0\n";
// No texture coordinate: the caster samples no texture, so the albedo's alpha cuts no holes into a
// shadow. The normal is listed for both variants, although the GLSL cube variant does not declare
// it.
const char kCasterBinds[] = "Bind \"vertex\" Vertex\nBind \"normal\" Normal\n";

// ---- OpenGL ES -----------------------------------------------------------------------------------

const char kLitVertexGLSL[] = "attribute vec4 _glesVertex;\n"
                              "attribute vec3 _glesNormal;\n"
                              "attribute vec4 _glesMultiTexCoord0;\n"
                              "uniform mat4 glstate_matrix_mvp;\n"
                              "uniform mat4 _Object2World;\n"
                              "uniform vec4 _MainTex_ST;\n"
                              "varying highp vec2 xlv_TEXCOORD0;\n"
                              "varying mediump vec3 xlv_NORMAL;\n"
                              "varying highp vec3 xlv_WORLDPOS;\n"
                              "void main() {\n"
                              "  xlv_TEXCOORD0 = _glesMultiTexCoord0.xy * _MainTex_ST.xy + _MainTex_ST.zw;\n"
                              "  xlv_NORMAL = normalize((_Object2World * vec4(_glesNormal, 0.0)).xyz);\n"
                              "  xlv_WORLDPOS = (_Object2World * _glesVertex).xyz;\n"
                              "  gl_Position = glstate_matrix_mvp * _glesVertex;\n"
                              "}\n";

// The light's attenuation and its shadow; the additive pass is the one with a light-kind keyword.
const char kLitFragmentGLSL[] =
    "uniform sampler2D _MainTex;\n"
    "uniform lowp vec4 _Color;\n"
    "uniform mediump float _Glossiness;\n"
    "uniform mediump float _Metallic;\n"
    "uniform highp vec4 _WorldSpaceLightPos0;\n"
    "uniform lowp vec4 _LightColor0;\n"
    "uniform lowp vec4 glstate_lightmodel_ambient;\n"
    "uniform highp vec4 _WorldSpaceCameraPos;\n"
    "#if defined(POINT) || defined(SPOT)\n"
    "uniform highp mat4 _LightMatrix0;\n"
    "#endif\n"
    "#if defined(SHADOWS_CUBE)\n"
    "uniform highp samplerCube _ShadowMapTexture;\n"
    "uniform highp vec4 _LightPositionRange;\n"
    // A collected screen-space texture is a plain one, also where the device compares depth natively.
    "#elif defined(SHADOWS_SCREEN)\n"
    "uniform lowp sampler2D _ShadowMapTexture;\n"
    "#elif defined(SHADOWS_NATIVE)\n"
    "uniform lowp sampler2DShadow _ShadowMapTexture;\n"
    "#elif defined(SHADOWS_DEPTH)\n"
    "uniform highp sampler2D _ShadowMapTexture;\n"
    "#endif\n"
    "#if defined(SHADOWS_DEPTH) || defined(SHADOWS_CUBE)\n"
    "uniform highp mat4 _World2Shadow;\n"
    "uniform highp vec4 _LightShadowData;\n"
    "uniform highp vec4 zentu_ShadowFadeCenterAndType;\n"
    "#endif\n"
    "#if defined(SHADOWS_SCREEN)\n"
    "uniform highp vec4 _ScreenParams;\n"
    "#endif\n"
    "varying highp vec2 xlv_TEXCOORD0;\n"
    "varying mediump vec3 xlv_NORMAL;\n"
    "varying highp vec3 xlv_WORLDPOS;\n"
    // 1 where the light reaches the point, down to 1 - shadow strength where a caster hides it; shadows
    // fade out over the last part of the shadow distance from the fade centre.
    "mediump float ShadowAttenuation(highp vec3 worldPos) {\n"
    "#if defined(SHADOWS_CUBE)\n"
    "  highp vec3 fromLight = worldPos - _LightPositionRange.xyz;\n"
    "  highp float lightDistance = length(fromLight) * _LightPositionRange.w;\n"
    "  mediump float shadow =\n"
    "      ZENTU_SAMPLE_CUBE(_ShadowMapTexture, fromLight).r < lightDistance * 0.97 ? _LightShadowData.x : 1.0;\n"
    "#elif defined(SHADOWS_DEPTH)\n"
    "  highp vec4 coord = _World2Shadow * vec4(worldPos, 1.0);\n"
    "  coord.xyz /= coord.w;\n"
    "#if defined(SHADOWS_NATIVE)\n"
    "  mediump float shadow = mix(_LightShadowData.x, 1.0, ZENTU_SAMPLE_SHADOW(_ShadowMapTexture, coord.xyz));\n"
    "#else\n"
    "  mediump float shadow = ZENTU_SAMPLE_2D(_ShadowMapTexture, coord.xy).r < coord.z ? _LightShadowData.x : 1.0;\n"
    "#endif\n"
    "#elif defined(SHADOWS_SCREEN)\n"
    "  return ZENTU_SAMPLE_2D(_ShadowMapTexture, gl_FragCoord.xy / _ScreenParams.xy).r;\n"
    "#else\n"
    "  return 1.0;\n"
    "#endif\n"
    "#if defined(SHADOWS_DEPTH) || defined(SHADOWS_CUBE)\n"
    "  highp float fade = clamp(distance(worldPos, zentu_ShadowFadeCenterAndType.xyz) * _LightShadowData.z +\n"
    "                           _LightShadowData.w, 0.0, 1.0);\n"
    "  return min(shadow + fade, 1.0);\n"
    "#endif\n"
    "}\n"
    // Points within the range: 1 at the light, 0 at the range. A spot's cone also falls off towards its edge.
    "mediump float LightAttenuation(highp vec3 worldPos) {\n"
    "#if defined(POINT)\n"
    "  highp vec3 lightCoord = (_LightMatrix0 * vec4(worldPos, 1.0)).xyz;\n"
    "  return max(1.0 - dot(lightCoord, lightCoord), 0.0);\n"
    "#elif defined(SPOT)\n"
    "  highp vec4 lightCoord = _LightMatrix0 * vec4(worldPos, 1.0);\n"
    "  if (lightCoord.z <= 0.0) return 0.0;\n"
    "  highp vec2 cone = lightCoord.xy / lightCoord.w;\n"
    "  return max(1.0 - dot(lightCoord.xyz, lightCoord.xyz), 0.0) * clamp(1.0 - 4.0 * dot(cone, cone), 0.0, 1.0);\n"
    "#else\n"
    "  return 1.0;\n"
    "#endif\n"
    "}\n"
    "void main() {\n"
    "  lowp vec4 albedo = ZENTU_SAMPLE_2D(_MainTex, xlv_TEXCOORD0) * _Color;\n"
    "  mediump vec3 n = normalize(xlv_NORMAL);\n"
    "  mediump vec3 l = normalize(_WorldSpaceLightPos0.xyz - xlv_WORLDPOS * _WorldSpaceLightPos0.w);\n"
    "  mediump vec3 v = normalize(_WorldSpaceCameraPos.xyz - xlv_WORLDPOS);\n"
    "  mediump float ndl = max(dot(n, l), 0.0);\n"
    "  mediump float highlight =\n"
    "      pow(max(dot(n, normalize(l + v)), 0.0), exp2(1.0 + 10.0 * _Glossiness)) * _Glossiness;\n"
    "  mediump vec3 diffuse = albedo.rgb * (1.0 - _Metallic);\n"
    "  mediump vec3 reflectance = mix(vec3(0.04), albedo.rgb, _Metallic);\n"
    "  mediump float light = ndl * LightAttenuation(xlv_WORLDPOS) * ShadowAttenuation(xlv_WORLDPOS);\n"
    "  mediump vec3 color = (diffuse + reflectance * highlight) * light * _LightColor0.rgb;\n"
    "#if defined(POINT) || defined(SPOT) || defined(DIRECTIONAL)\n"
    "  ZENTU_FRAGMENT_OUTPUT = vec4(color, 0.0);\n"
    "#else\n"
    "  ZENTU_FRAGMENT_OUTPUT = vec4(color + diffuse * glstate_lightmodel_ambient.rgb * 2.0, albedo.a);\n"
    "#endif\n"
    "}\n";

// The caster writes depth, pushed away from the light by the bias the shadow-map set-up gives: by a
// constant in a directional map (zentu_LightShadowBias.y = 1), by a share of the remaining depth range
// in a spot's perspective one, which keeps it near a constant fraction of the distance to the light;
// a directional map's casters also shrink along their normals by the normal bias (zentu_LightShadowBias.z).
// Into a point light's cube it writes the distance to the light over the range instead.
const char kCasterVertexGLSL[] = "attribute vec4 _glesVertex;\n"
                                 "uniform mat4 glstate_matrix_mvp;\n"
                                 "uniform mat4 _Object2World;\n"
                                 "#if defined(SHADOWS_CUBE)\n"
                                 "varying highp vec3 xlv_WORLDPOS;\n"
                                 "#else\n"
                                 "attribute vec3 _glesNormal;\n"
                                 "uniform mat4 zentu_MatrixVP;\n"
                                 "uniform vec4 zentu_LightShadowBias;\n"
                                 "#endif\n"
                                 "void main() {\n"
                                 "#if defined(SHADOWS_CUBE)\n"
                                 "  gl_Position = glstate_matrix_mvp * _glesVertex;\n"
                                 "  xlv_WORLDPOS = (_Object2World * _glesVertex).xyz;\n"
                                 "#else\n"
                                 "  highp vec4 worldPos = _Object2World * _glesVertex;\n"
                                 "  highp vec3 worldNormal = normalize((_Object2World * vec4(_glesNormal, 0.0)).xyz);\n"
                                 "  worldPos.xyz -= worldNormal * zentu_LightShadowBias.z;\n"
                                 "  gl_Position = zentu_MatrixVP * worldPos;\n"
                                 "  gl_Position.z += zentu_LightShadowBias.x *\n"
                                 "      mix(gl_Position.w - gl_Position.z, gl_Position.w, zentu_LightShadowBias.y);\n"
                                 "#endif\n"
                                 "}\n";
// The defines are shared with kCasterVertexGLSL, so xlv_WORLDPOS is declared in both stages or in
// neither. The cube variant copies one number into all four channels, of which the receiver reads
// red. With _LightPositionRange.w = 0.1, a caster 4 units away stores 0.4; a receiver 5 units away
// behind it compares 0.4 with 0.5 * 0.97 = 0.485 and is in shadow. In the depth variant the colour
// is a constant, since the depth comes from the rasterised position.
const char kCasterFragmentGLSL[] =
    "#if defined(SHADOWS_CUBE)\n"
    "uniform highp vec4 _LightPositionRange;\n"
    "varying highp vec3 xlv_WORLDPOS;\n"
    "#endif\n"
    "void main() {\n"
    "#if defined(SHADOWS_CUBE)\n"
    "  ZENTU_FRAGMENT_OUTPUT =\n"
    "      vec4(length(xlv_WORLDPOS - _LightPositionRange.xyz) * _LightPositionRange.w);\n"
    "#else\n"
    "  ZENTU_FRAGMENT_OUTPUT = vec4(0.0);\n"
    "#endif\n"
    "}\n";

// ---- Deferred paths --------------------------------------------------------------------------------
// The surface values the forward pass lights, split for the deferred loops: the geometry pass writes
// diffuse colour, reflectance and smoothness, the normal, and the ambient term into the lighting buffer
// (as exp2(-light) without HDR, where the light passes multiply into it); the light pre-pass writes the
// normal and smoothness first and combines the light buffer with the surface in its final pass.
const char kSurfaceGLSL[] = "uniform sampler2D _MainTex;\n"
                            "uniform lowp vec4 _Color;\n"
                            "uniform mediump float _Glossiness;\n"
                            "uniform mediump float _Metallic;\n"
                            "uniform lowp vec4 glstate_lightmodel_ambient;\n"
                            "varying highp vec2 xlv_TEXCOORD0;\n"
                            "varying mediump vec3 xlv_NORMAL;\n"
                            "varying highp vec3 xlv_WORLDPOS;\n";

// OpenGL ES 2.0 has no multiple targets and never runs deferred shading: its text writes the first only.
const char kDeferredFragmentGLSL[] =
    "#if __VERSION__ >= 300\n"
    "layout(location = 1) out mediump vec4 _glesGBuffer1;\n"
    "layout(location = 2) out mediump vec4 _glesGBuffer2;\n"
    "layout(location = 3) out mediump vec4 _glesGBuffer3;\n"
    "#endif\n"
    "void main() {\n"
    "  lowp vec4 albedo = ZENTU_SAMPLE_2D(_MainTex, xlv_TEXCOORD0) * _Color;\n"
    "  mediump vec3 diffuse = albedo.rgb * (1.0 - _Metallic);\n"
    "  mediump vec3 ambient = diffuse * glstate_lightmodel_ambient.rgb * 2.0;\n"
    "  ZENTU_FRAGMENT_OUTPUT = vec4(diffuse, 1.0);\n"
    "#if __VERSION__ >= 300\n"
    "  _glesGBuffer1 = vec4(mix(vec3(0.04), albedo.rgb, _Metallic), _Glossiness);\n"
    "  _glesGBuffer2 = vec4(normalize(xlv_NORMAL) * 0.5 + 0.5, 1.0);\n"
    "#if defined(ZENTU_HDR_ON)\n"
    "  _glesGBuffer3 = vec4(ambient, 1.0);\n"
    "#else\n"
    "  _glesGBuffer3 = vec4(exp2(-ambient), 1.0);\n"
    "#endif\n"
    "#endif\n"
    "}\n";

// Not complete by itself: the varyings and _Glossiness are declared in kSurfaceGLSL, which
// BuildStandardShader puts in front. Halving and adding 0.5 moves the normal's components from
// -1..1 into 0..1, so that (0, 0, 1) is stored as (0.5, 0.5, 1).
const char kPrePassBaseFragmentGLSL[] = "void main() {\n"
                                        "  ZENTU_FRAGMENT_OUTPUT = vec4(normalize(xlv_NORMAL) * 0.5 + 0.5, _Glossiness);\n"
                                        "}\n";

// The light buffer holds each pixel's light colour and, in alpha, its highlight.
const char kPrePassFinalFragmentGLSL[] =
    "uniform sampler2D _LightBuffer;\n"
    "uniform highp vec4 _ScreenParams;\n"
    "void main() {\n"
    "  lowp vec4 albedo = ZENTU_SAMPLE_2D(_MainTex, xlv_TEXCOORD0) * _Color;\n"
    "  mediump vec4 light = ZENTU_SAMPLE_2D(_LightBuffer, gl_FragCoord.xy / _ScreenParams.xy);\n"
    "#if !defined(ZENTU_HDR_ON)\n"
    "  light = -log2(max(light, vec4(1.0 / 1024.0)));\n"
    "#endif\n"
    "  mediump vec3 diffuse = albedo.rgb * (1.0 - _Metallic);\n"
    "  mediump vec3 reflectance = mix(vec3(0.04), albedo.rgb, _Metallic);\n"
    "  mediump vec3 color = diffuse * light.rgb + reflectance * light.rgb * light.a +\n"
    "                       diffuse * glstate_lightmodel_ambient.rgb * 2.0;\n"
    "  ZENTU_FRAGMENT_OUTPUT = vec4(color, albedo.a);\n"
    "}\n";

// ---- Metal ---------------------------------------------------------------------------------------

const char kLitVertexMetal[] =
    "ConstBuffer \"$Globals\" 144\n"
    "Matrix 0 [glstate_matrix_mvp]\n"
    "Matrix 64 [_Object2World]\n"
    "Vector 128 [_MainTex_ST]\n"
    "\"metal_vs\n"
    "#include <metal_stdlib>\n"
    "using namespace metal;\n"
    "struct Globals { float4x4 glstate_matrix_mvp; float4x4 _Object2World; float4 _MainTex_ST; };\n"
    "struct In { float4 position [[attribute(0)]]; float3 normal [[attribute(2)]]; float4 uv [[attribute(3)]]; };\n"
    "struct Out { float4 position [[position]]; float2 uv; half3 normal; float3 worldPos; };\n"
    "vertex Out xlatMtlMain(In in [[stage_in]], constant Globals& g [[buffer(0)]])\n"
    "{ Out out; out.position = g.glstate_matrix_mvp * in.position;\n"
    "  out.uv = in.uv.xy * g._MainTex_ST.xy + g._MainTex_ST.zw;\n"
    "  out.normal = half3(normalize((g._Object2World * float4(in.normal, 0.0)).xyz));\n"
    "  out.worldPos = (g._Object2World * in.position).xyz; return out; }\n\"\n";

// One constant-buffer layout for every variant; each reads what its keywords need.
const char kLitFragmentMetalBuffer[] = "ConstBuffer \"$Globals\" 288\n"
                                       "Matrix 0 [_World2Shadow]\n"
                                       "Matrix 64 [_LightMatrix0]\n"
                                       "Vector 128 [_Color]\n"
                                       "Vector 144 [_WorldSpaceLightPos0]\n"
                                       "Vector 160 [_LightColor0]\n"
                                       "Vector 176 [glstate_lightmodel_ambient]\n"
                                       "Vector 192 [_WorldSpaceCameraPos]\n"
                                       "Vector 208 [_LightShadowData]\n"
                                       "Vector 224 [_LightPositionRange]\n"
                                       "Vector 240 [zentu_ShadowFadeCenterAndType]\n"
                                       "Vector 256 [_ScreenParams]\n"
                                       "Float 272 [_Glossiness]\n"
                                       "Float 276 [_Metallic]\n"
                                       "SetTexture 0 [_MainTex] 2D 0\n";

// Globals must keep the order and offsets of kLitFragmentMetalBuffer: two matrices end at 128,
// nine vectors at 272, two floats at 280, padded to 288. ZENTU_SHADOW_MAP begins with its own
// comma, so the unshadowed variant can leave the argument out. Worked values: a light-space length
// of 0.5 attenuates to 1 - 0.25 = 0.75; a spot's cone reaches 0 at a radius of 0.5; _Glossiness
// 0.5 gives the exponent 2^6 = 64 and halves the highlight; shadow 0.2 with fade 0.5 gives 0.7.
const char kLitFragmentMetal[] =
    "#include <metal_stdlib>\n"
    "using namespace metal;\n"
    "struct Globals { float4x4 _World2Shadow; float4x4 _LightMatrix0; float4 _Color; float4 _WorldSpaceLightPos0;\n"
    "  float4 _LightColor0; float4 glstate_lightmodel_ambient; float4 _WorldSpaceCameraPos; float4 _LightShadowData;\n"
    "  float4 _LightPositionRange; float4 zentu_ShadowFadeCenterAndType; float4 _ScreenParams;\n"
    "  float _Glossiness; float _Metallic; };\n"
    "struct In { float4 position [[position]]; float2 uv; half3 normal; float3 worldPos; };\n"
    "#if defined(SHADOWS_CUBE)\n"
    "#define ZENTU_SHADOW_MAP , texturecube<float> _ShadowMapTexture [[texture(1)]], sampler shadowSampler "
    "[[sampler(1)]]\n"
    "#elif defined(SHADOWS_NATIVE) && !defined(SHADOWS_SCREEN)\n"
    "#define ZENTU_SHADOW_MAP , depth2d<float> _ShadowMapTexture [[texture(1)]]\n"
    "#elif defined(SHADOWS_DEPTH) || defined(SHADOWS_SCREEN)\n"
    "#define ZENTU_SHADOW_MAP , texture2d<float> _ShadowMapTexture [[texture(1)]], sampler shadowSampler "
    "[[sampler(1)]]\n"
    "#else\n"
    "#define ZENTU_SHADOW_MAP\n"
    "#endif\n"
    "fragment half4 xlatMtlMain(In in [[stage_in]], constant Globals& g [[buffer(0)]],\n"
    "  texture2d<half> _MainTex [[texture(0)]], sampler s [[sampler(0)]] ZENTU_SHADOW_MAP)\n"
    "{ half4 albedo = _MainTex.sample(s, in.uv) * half4(g._Color);\n"
    "  float shadow = 1.0;\n"
    "#if defined(SHADOWS_CUBE)\n"
    "  float3 fromLight = in.worldPos - g._LightPositionRange.xyz;\n"
    "  float lightDistance = length(fromLight) * g._LightPositionRange.w;\n"
    "  shadow = _ShadowMapTexture.sample(shadowSampler, fromLight).r < lightDistance * 0.97 ? g._LightShadowData.x : "
    "1.0;\n"
    "#elif defined(SHADOWS_DEPTH)\n"
    "  float4 coord = g._World2Shadow * float4(in.worldPos, 1.0);\n"
    "  coord.xyz /= coord.w;\n"
    "#if defined(SHADOWS_NATIVE)\n"
    "  constexpr sampler compare(compare_func::less_equal, filter::linear);\n"
    "  shadow = mix(g._LightShadowData.x, 1.0, _ShadowMapTexture.sample_compare(compare, coord.xy, coord.z));\n"
    "#else\n"
    "  shadow = _ShadowMapTexture.sample(shadowSampler, coord.xy).r < coord.z ? g._LightShadowData.x : 1.0;\n"
    "#endif\n"
    "#endif\n"
    "#if defined(SHADOWS_DEPTH) || defined(SHADOWS_CUBE)\n"
    "  shadow = min(shadow + saturate(distance(in.worldPos, g.zentu_ShadowFadeCenterAndType.xyz) *\n"
    "                                     g._LightShadowData.z + g._LightShadowData.w), 1.0);\n"
    "#elif defined(SHADOWS_SCREEN)\n"
    "  shadow = _ShadowMapTexture.sample(shadowSampler, in.position.xy / g._ScreenParams.xy).r;\n"
    "#endif\n"
    "  float atten = 1.0;\n"
    "#if defined(POINT)\n"
    "  float3 lightCoord = (g._LightMatrix0 * float4(in.worldPos, 1.0)).xyz;\n"
    "  atten = max(1.0 - dot(lightCoord, lightCoord), 0.0);\n"
    "#elif defined(SPOT)\n"
    "  float4 lightCoord = g._LightMatrix0 * float4(in.worldPos, 1.0);\n"
    "  float2 cone = lightCoord.xy / lightCoord.w;\n"
    "  atten = lightCoord.z <= 0.0 ? 0.0 : max(1.0 - dot(lightCoord.xyz, lightCoord.xyz), 0.0) *\n"
    "                                    saturate(1.0 - 4.0 * dot(cone, cone));\n"
    "#endif\n"
    "  float3 n = normalize(float3(in.normal));\n"
    "  float3 l = normalize(g._WorldSpaceLightPos0.xyz - in.worldPos * g._WorldSpaceLightPos0.w);\n"
    "  float3 v = normalize(g._WorldSpaceCameraPos.xyz - in.worldPos);\n"
    "  float ndl = max(dot(n, l), 0.0);\n"
    "  float highlight = pow(max(dot(n, normalize(l + v)), 0.0), exp2(1.0 + 10.0 * g._Glossiness)) * g._Glossiness;\n"
    "  float3 diffuse = float3(albedo.rgb) * (1.0 - g._Metallic);\n"
    "  float3 reflectance = mix(float3(0.04), float3(albedo.rgb), g._Metallic);\n"
    "  float3 color = (diffuse + reflectance * highlight) * ndl * atten * shadow * g._LightColor0.rgb;\n"
    "#if defined(POINT) || defined(SPOT) || defined(DIRECTIONAL)\n"
    "  return half4(half3(color), 0.0h);\n"
    "#else\n"
    "  return half4(half3(color + diffuse * g.glstate_lightmodel_ambient.rgb * 2.0), albedo.a);\n"
    "#endif\n"
    "}\n";

// The buffer lines mirror Globals: three matrices take 192 bytes and the bias vector brings it to
// 208. out.worldPos is stored before the shift along the normal, so the cube variant's distance is
// measured to the unshifted surface. For the depth bias take x = 0.01, z = 4 and w = 10: with y =
// 0 the position gains 0.01 * (10 - 4) = 0.06, while y = 1 adds 0.1, which the division by w turns
// into the same 0.01 at any distance.
const char kCasterVertexMetal[] =
    "ConstBuffer \"$Globals\" 208\nMatrix 0 [glstate_matrix_mvp]\nMatrix 64 [_Object2World]\n"
    "Matrix 128 [zentu_MatrixVP]\nVector 192 [zentu_LightShadowBias]\n"
    "\"metal_vs\n#include <metal_stdlib>\nusing namespace metal;\n"
    "struct Globals { float4x4 glstate_matrix_mvp; float4x4 _Object2World; float4x4 zentu_MatrixVP;\n"
    "  float4 zentu_LightShadowBias; };\n"
    "struct In { float4 position [[attribute(0)]]; float3 normal [[attribute(2)]]; };\n"
    "struct Out { float4 position [[position]]; float3 worldPos; };\n"
    "vertex Out xlatMtlMain(In in [[stage_in]], constant Globals& g [[buffer(0)]])\n"
    "{ Out out; float4 worldPos = g._Object2World * in.position; out.worldPos = worldPos.xyz;\n"
    "  worldPos.xyz -= normalize((g._Object2World * float4(in.normal, 0.0)).xyz) * g.zentu_LightShadowBias.z;\n"
    "  out.position = g.zentu_MatrixVP * worldPos;\n"
    "  out.position.z += g.zentu_LightShadowBias.x *\n"
    "      mix(out.position.w - out.position.z, out.position.w, g.zentu_LightShadowBias.y);\n"
    "  return out; }\n\"\n";
// The signature is shared and the keyword picks one of two bodies after it, so each variant must
// supply a whole braced block. Globals is one vector, matching the 16-byte buffer text that
// BuildStandardShader gives the caster. The comparison in the lit fragment relies on this value
// being distance times _LightPositionRange.w, the same scaling it applies to its own distance.
const char kCasterFragmentMetal[] =
    "#include <metal_stdlib>\nusing namespace metal;\n"
    "struct Globals { float4 _LightPositionRange; };\n"
    "struct In { float4 position [[position]]; float3 worldPos; };\n"
    "fragment float4 xlatMtlMain(In in [[stage_in]], constant Globals& g [[buffer(0)]])\n"
    "#if defined(SHADOWS_CUBE)\n"
    "{ return float4(length(in.worldPos - g._LightPositionRange.xyz) * g._LightPositionRange.w); }\n"
    "#else\n"
    "{ return float4(0.0); }\n"
    "#endif\n";

// Offsets follow Globals in ZENTU_SURFACE_METAL: three vectors fill 48 bytes, the floats sit at 48
// and 52, and the size is rounded up to 64. Change both together, or the shader reads a value from
// another one's place. The deferred pass and both pre-pass passes use this layout.
const char kSurfaceMetalBuffer[] = "ConstBuffer \"$Globals\" 64\n"
                                   "Vector 0 [_Color]\n"
                                   "Vector 16 [glstate_lightmodel_ambient]\n"
                                   "Vector 32 [_ScreenParams]\n"
                                   "Float 48 [_Glossiness]\n"
                                   "Float 52 [_Metallic]\n"
                                   "SetTexture 0 [_MainTex] 2D 0\n";
// A macro, because adjacent string literals join at compile time while a const char array could
// not be joined that way; the GLSL counterpart is concatenated at run time instead. It ends after
// the input struct, so each user continues with its own output type and function. In has to agree
// with the Out struct of kLitVertexMetal, which these passes use as their vertex stage.
#define ZENTU_SURFACE_METAL                                                                                  \
    "#include <metal_stdlib>\nusing namespace metal;\n"                                                      \
    "struct Globals { float4 _Color; float4 glstate_lightmodel_ambient; float4 _ScreenParams;\n"            \
    "  float _Glossiness; float _Metallic; };\n"                                                             \
    "struct In { float4 position [[position]]; float2 uv; half3 normal; float3 worldPos; };\n"

// With albedo 0.8 and _Metallic 0.5 the diffuse part is 0.4 and the reflectance 0.42, halfway
// between 0.04 and 0.8; kPrePassFinalFragmentMetal derives the same values. Without HDR an ambient
// term of 1 is stored as 0.5, and multiplying by a light of 2 stored as 0.25 gives 0.125, which is
// exp2(-3): the product adds up the light. No ambient stores 1, which leaves later products
// unchanged.
const char kDeferredFragmentMetal[] =
    ZENTU_SURFACE_METAL
    "struct Out { half4 g0 [[color(0)]]; half4 g1 [[color(1)]]; half4 g2 [[color(2)]]; half4 g3 [[color(3)]]; };\n"
    "fragment Out xlatMtlMain(In in [[stage_in]], constant Globals& g [[buffer(0)]],\n"
    "  texture2d<half> _MainTex [[texture(0)]], sampler s [[sampler(0)]])\n"
    "{ half4 albedo = _MainTex.sample(s, in.uv) * half4(g._Color);\n"
    "  float3 diffuse = float3(albedo.rgb) * (1.0 - g._Metallic);\n"
    "  float3 ambient = diffuse * g.glstate_lightmodel_ambient.rgb * 2.0;\n"
    "  Out out; out.g0 = half4(half3(diffuse), 1.0h);\n"
    "  out.g1 = half4(half3(mix(float3(0.04), float3(albedo.rgb), g._Metallic)), half(g._Glossiness));\n"
    "  out.g2 = half4(normalize(in.normal) * 0.5h + 0.5h, 1.0h);\n"
    "#if defined(ZENTU_HDR_ON)\n"
    "  out.g3 = half4(half3(ambient), 1.0h);\n"
    "#else\n"
    "  out.g3 = half4(half3(exp2(-ambient)), 1.0h);\n"
    "#endif\n"
    "  return out; }\n";

// Tests no keyword, which is why kSingleVariant suffices for its pass. The normal is renormalised
// because interpolation between vertices shortens it. Encoding and channels match
// kPrePassBaseFragmentGLSL, so whatever reads the buffer can decode both alike.
const char kPrePassBaseFragmentMetal[] =
    ZENTU_SURFACE_METAL
    "fragment half4 xlatMtlMain(In in [[stage_in]], constant Globals& g [[buffer(0)]])\n"
    "{ return half4(normalize(in.normal) * 0.5h + 0.5h, half(g._Glossiness)); }\n";

// Dividing the pixel position by _ScreenParams.xy gives 0..1 coordinates into the screen-sized
// light buffer. Without HDR the logarithm undoes the exp2(-light) encoding for all four channels,
// the highlight in alpha included: 0.25 becomes 2. The floor of 1/1024 keeps log2 away from zero
// and so caps the decoded light at 10. The light buffer's slot 1 comes from the line
// BuildStandardShader adds to the surface buffer text.
const char kPrePassFinalFragmentMetal[] =
    ZENTU_SURFACE_METAL
    "fragment half4 xlatMtlMain(In in [[stage_in]], constant Globals& g [[buffer(0)]],\n"
    "  texture2d<half> _MainTex [[texture(0)]], sampler s [[sampler(0)]],\n"
    "  texture2d<float> _LightBuffer [[texture(1)]], sampler lightSampler [[sampler(1)]])\n"
    "{ half4 albedo = _MainTex.sample(s, in.uv) * half4(g._Color);\n"
    "  float4 light = _LightBuffer.sample(lightSampler, in.position.xy / g._ScreenParams.xy);\n"
    "#if !defined(ZENTU_HDR_ON)\n"
    "  light = -log2(max(light, float4(1.0 / 1024.0)));\n"
    "#endif\n"
    "  float3 diffuse = float3(albedo.rgb) * (1.0 - g._Metallic);\n"
    "  float3 reflectance = mix(float3(0.04), float3(albedo.rgb), g._Metallic);\n"
    "  float3 color = diffuse * light.rgb + reflectance * light.rgb * light.a +\n"
    "                 diffuse * g.glstate_lightmodel_ambient.rgb * 2.0;\n"
    "  return half4(half3(color), albedo.a); }\n";

// The shadow map's binding follows the variant: a cube for point lights, else a 2D map.
std::string StandardMetalFragmentText(ShaderTextKeywords keywords, const char* buffer, bool readsShadowMap,
                                      const char* body)
{
    // The binding lines stay outside the quoted program, so they are gathered first and the quote
    // is opened last.
    std::string text = buffer;
    // The flag is needed because the keywords alone are ambiguous: the caster's variants carry
    // SHADOWS_DEPTH and SHADOWS_CUBE too, but its function takes no texture. For the lit pass
    // these tests must agree with the ZENTU_SHADOW_MAP choices, so that slot 1 is bound exactly
    // when the function has a second texture; a SHADOWS_OFF variant gets neither.
    if (readsShadowMap && HasKeyword(keywords, "SHADOWS_CUBE"))
        text += "SetTexture 1 [_ShadowMapTexture] CUBE 1\n";
    else if (readsShadowMap && (HasKeyword(keywords, "SHADOWS_DEPTH") || HasKeyword(keywords, "SHADOWS_SCREEN")))
        text += "SetTexture 1 [_ShadowMapTexture] 2D 1\n";
    // The defines must come before the body, whose #if lines test them. The body is passed without
    // quotes; both the opening and the closing one are added here.
    return text + "\"metal_fs\n" + KeywordDefines(keywords) + body + "\"\n";
}

// ---- Passes --------------------------------------------------------------------------------------

// No Keywords line for the variant without keywords.
std::string KeywordList(ShaderTextKeywords keywords)
{
    // Reached with an empty set by kSingleVariant and by the first entry of kHDRVariants. The
    // returned text goes into the subprogram's header, apart from the #define lines in its source.
    return keywords.size() != 0 ? QuotedKeywords(keywords) : std::string();
}

// The sources of one kind of pass, independent of its keyword list, so that one description can
// serve several passes. It owns nothing: the pointers must stay valid until StandardPrograms
// returns, which literals and the static strings in BuildStandardShader do. The objects are filled
// by position, so reordering the fields would silently swap texts of the same type.
struct StandardPassPrograms
{
    // Written into vertex subprograms, for ES and Metal alike; the fragment ones do without.
    const char* binds;
    // Combined with fragmentGLSL into a single text, so the varyings of the two must match under
    // the same defines.
    const char* vertexGLSL;
    const char* fragmentGLSL;
    // Complete with its own buffer lines, header and quotes, unlike fragmentMetal.
    const char* vertexMetal; // one variant: the Metal vertex stage reads no keyword
    // Constant-buffer and texture lines placed before the quoted source; the offsets must agree
    // with the Globals struct in fragmentMetal.
    const char* fragmentMetalBuffer;
    // True where the fragment samples _ShadowMapTexture, as in the two forward passes. It affects
    // the Metal binding line and nothing in the ES texts.
    bool readsShadowMap;
    // Bare source: StandardMetalFragmentText adds the header, the defines and the quotes.
    const char* fragmentMetal;
};

// Returns the vertex block followed by the fragment block of one pass. N is deduced from the
// array, so the loops follow a list's length without a count to maintain. For N variants the
// vertex block holds 2N + 1 subprograms and the fragment block 3N: the five base variants give 11
// and 15.
template <size_t N>
std::string StandardPrograms(const ShaderTextKeywords (&variants)[N], const StandardPassPrograms& pass)
{
    // Both blocks grow side by side in one loop, so their ES entries keep the same order and
    // number. The closing braces follow in the return statement.
    std::string vp = "Program \"vp\" {\n", fp = "Program \"fp\" {\n";
    // List order carries over into the text, which matters because the first entry is the one used
    // when no keyword matches a request. Each variant is written for ES 2 and then for ES 3.
    for (const ShaderTextKeywords& keywords : variants)
        for (bool es3 : {false, true})
        {
            // The keywords go in twice, as a list in this header for choosing the subprogram and
            // as #define lines in the source for compiling it. Both come from the same set, so the
            // selected variant and the compiled code cannot drift apart.
            const std::string head =
                std::string("SubProgram \"") + (es3 ? "gles3 " : "gles ") + "\" {\n" + KeywordList(keywords);
            // Built once per variant and ES version, then used in both blocks. The flag matters to
            // the sources too: kDeferredFragmentGLSL declares its further outputs for version 300
            // and up.
            const std::string text = VariantGLESText(es3, KeywordDefines(keywords), pass.vertexGLSL, pass.fragmentGLSL);
            // The bind lines must stand between the keyword header and the program text, and they
            // belong to the vertex side.
            vp += head + pass.binds + text + "}\n";
            // The same two-stage text again, without binds, so the fragment entry of a variant
            // matches its vertex entry exactly.
            fp += head + text + "}\n";
        }
    // Placed after the loop because one Metal vertex program serves all the variants; it has no
    // keyword list. A keyword test added to a Metal vertex source would therefore have no effect
    // until this line is expanded per variant as well.
    vp += std::string("SubProgram \"metal \" {\n") + pass.binds + pass.vertexMetal + "}\n";
    // The Metal fragment stage does depend on keywords, so it gets a subprogram per entry, its
    // source specialised by the #define lines.
    for (const ShaderTextKeywords& keywords : variants)
        fp += "SubProgram \"metal \" {\n" + KeywordList(keywords) +
              StandardMetalFragmentText(keywords, pass.fragmentMetalBuffer, pass.readsShadowMap, pass.fragmentMetal) +
              "}\n";
    // Closes both blocks. The vertex block comes first in the pass, and the caller adds the brace
    // that ends the pass itself.
    return vp + "}\n" + fp + "}\n";
}

// Describes the kinds of pass first and then joins them into one text, calling StandardPrograms
// once per pass. The two forward passes share a description and differ in keyword list and render
// state; the other four have a description each. The result is large and costs many string copies,
// which is why GetStandardShaderText keeps it.
std::string BuildStandardShader()
{
    // Shared by the base and the additive pass: the light keyword in kAddVariants, absent from
    // kBaseVariants, selects the additive output within the same source.
    const StandardPassPrograms lit{
        kLitBinds, kLitVertexGLSL, kLitFragmentGLSL, kLitVertexMetal, kLitFragmentMetalBuffer, true, kLitFragmentMetal};
    // The 16-byte buffer text has to match Globals in kCasterFragmentMetal. The false keeps the
    // SHADOWS_ keywords of this pass from adding a shadow-map binding.
    const StandardPassPrograms caster{kCasterBinds,
                                      kCasterVertexGLSL,
                                      kCasterFragmentGLSL,
                                      kCasterVertexMetal,
                                      "ConstBuffer \"$Globals\" 16\nVector 0 [_LightPositionRange]\n",
                                      false,
                                      kCasterFragmentMetal};
    // The declarations go first, since the bodies use _MainTex, _Color and the varyings without
    // declaring them. The statics are not changed after they are built, so the c_str() pointers
    // stored in the descriptions below stay valid.
    static const std::string deferredGLSL = std::string(kSurfaceGLSL) + kDeferredFragmentGLSL;
    static const std::string prePassBaseGLSL = std::string(kSurfaceGLSL) + kPrePassBaseFragmentGLSL;
    static const std::string prePassFinalGLSL = std::string(kSurfaceGLSL) + kPrePassFinalFragmentGLSL;
    // Adds slot 1 for the light buffer to a copy of the shared layout, matching texture(1) and
    // sampler(1) in kPrePassFinalFragmentMetal. The other two users of the layout do not get this
    // line. The pass has readsShadowMap false, so no shadow map competes for the slot.
    static const std::string prePassFinalBuffer = std::string(kSurfaceMetalBuffer) + "SetTexture 1 [_LightBuffer] 2D 1\n";
    // Reuses the lit vertex stage and its binds, as both pre-pass descriptions do: kSurfaceGLSL
    // and ZENTU_SURFACE_METAL declare the inputs that stage writes. Changing its outputs therefore
    // affects the deferred paths as well as the forward ones.
    const StandardPassPrograms deferred{kLitBinds,           kLitVertexGLSL, deferredGLSL.c_str(), kLitVertexMetal,
                                        kSurfaceMetalBuffer, false,          kDeferredFragmentMetal};
    const StandardPassPrograms prePassBase{kLitBinds,           kLitVertexGLSL, prePassBaseGLSL.c_str(), kLitVertexMetal,
                                           kSurfaceMetalBuffer, false,          kPrePassBaseFragmentMetal};
    // Needs prePassFinalBuffer in place of the plain surface layout, because its fragment samples
    // the light buffer. It draws the surface again and computes diffuse and reflectance anew, so
    // the first pass has to store no more than normal and smoothness.
    const StandardPassPrograms prePassFinal{kLitBinds,
                                            kLitVertexGLSL,
                                            prePassFinalGLSL.c_str(),
                                            kLitVertexMetal,
                                            prePassFinalBuffer.c_str(),
                                            false,
                                            kPrePassFinalFragmentMetal};
    // The property names are the uniform names in the sources, so renaming one means changing it
    // in both languages. FORWARD_DELTA blends One One without writing depth: each light's colour
    // is added to what the base pass drew, and its alpha of 0 leaves the stored alpha as it was.
    // PrePassFinal tests with LEqual because it draws the same surfaces again at equal depth.
    // Fallback Off means that no other shader supplies a pass, the shadow caster included.
    return "Shader \"Standard\" {\n"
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
           "Tags { \"LightMode\"=\"ForwardBase\" }\n" +
           StandardPrograms(kBaseVariants, lit) +
           "}\n"
           "Pass {\n"
           "Name \"FORWARD_DELTA\"\n"
           "Tags { \"LightMode\"=\"ForwardAdd\" }\n"
           "ZWrite Off Blend One One\n" +
           StandardPrograms(kAddVariants, lit) +
           "}\n"
           "Pass {\n"
           "Name \"ShadowCaster\"\n"
           "Tags { \"LightMode\"=\"ShadowCaster\" }\n"
           "ZWrite On ZTest LEqual\n" +
           StandardPrograms(kCasterVariants, caster) +
           "}\n"
           "Pass {\n"
           "Name \"DEFERRED\"\n"
           "Tags { \"LightMode\"=\"Deferred\" }\n" +
           StandardPrograms(kHDRVariants, deferred) +
           "}\n"
           "Pass {\n"
           "Name \"PREPASS\"\n"
           "Tags { \"LightMode\"=\"PrePassBase\" }\n" +
           StandardPrograms(kSingleVariant, prePassBase) +
           "}\n"
           "Pass {\n"
           "Name \"PREPASS\"\n"
           "Tags { \"LightMode\"=\"PrePassFinal\" }\n"
           "ZWrite Off ZTest LEqual\n" +
           StandardPrograms(kHDRVariants, prePassFinal) +
           "}\n"
           "}\n"
           "Fallback Off\n"
           "}\n";
}
} // namespace

// The pointer is the same on each call and stays owned by this function; callers must not free it.
const char* GetStandardShaderText()
{
    // Built on the first call and kept until the program ends. The language guarantees that the
    // initialisation of a function's static runs once, even if threads race for the first call.
    static const std::string s_Text = BuildStandardShader();
    // Stays valid because the string is const and is not rebuilt.
    return s_Text.c_str();
}

/*
 * Supplies the source text of two skybox shaders and the alpha falloff of a round, soft-edged
 * cookie. The shader texts are put together at compile time: macros hold the program of each stage
 * for GLES, GLES3 and Metal, and adjacent string literals join them into passes and then into one
 * constant per shader. The getters return those constants. The cookie function is separate
 * arithmetic and shares no state with them.
 */
#include "Tools/DataBuilder/SampleSky.h"

#include <algorithm>
#include <cmath>

namespace
{
// ---- "Skybox/6 Sided": one pass per face, the face's texture at the vertex uv --------------------------
#define ZENTU_SKY_FACE_GLES_VERTEX                                                                           \
    "attribute vec4 _glesVertex;\n"                                                                          \
    "attribute vec4 _glesMultiTexCoord0;\n"                                                                  \
    "uniform mat4 glstate_matrix_mvp;\n"                                                                     \
    "varying highp vec2 xlv_TEXCOORD0;\n"                                                                    \
    "void main() { xlv_TEXCOORD0 = _glesMultiTexCoord0.xy; gl_Position = glstate_matrix_mvp * _glesVertex; }\n"

// The tex argument must be a string literal, since it is joined to its neighbours by the compiler.
// One text holds both stages, and VERTEX or FRAGMENT selects which is compiled. The escaped quotes
// at both ends delimit the program inside the shader text.
#define ZENTU_SKY_FACE_GLES(tex)                                                                             \
    "\"!!GLES\n#ifdef VERTEX\n" ZENTU_SKY_FACE_GLES_VERTEX "#endif\n#ifdef FRAGMENT\n"                       \
    "uniform sampler2D " tex ";\nuniform lowp vec4 _Tint;\nvarying highp vec2 xlv_TEXCOORD0;\n"              \
    "void main() { gl_FragData[0] = texture2D(" tex ", xlv_TEXCOORD0) * _Tint; }\n#endif\n\"\n"

// The two defines let the ES 2 style vertex source compile as ES 3.00, where attribute and varying
// became in and out. They stand inside the VERTEX branch, so the fragment stage writes its own in.
// It also declares an output, because gl_FragData does not exist in ES 3.00.
#define ZENTU_SKY_FACE_GLES3(tex)                                                                            \
    "\"!!GLES3\n#version 300 es\n#ifdef VERTEX\n#define attribute in\n#define varying out\n" ZENTU_SKY_FACE_GLES_VERTEX       \
    "#endif\n#ifdef FRAGMENT\n"                                                                              \
    "uniform sampler2D " tex ";\nuniform lowp vec4 _Tint;\nin highp vec2 xlv_TEXCOORD0;\n"                   \
    "layout(location = 0) out mediump vec4 _glesFragData;\n"                                                 \
    "void main() { _glesFragData = texture(" tex ", xlv_TEXCOORD0) * _Tint; }\n#endif\n\"\n"

// The lines before the quoted source describe its constant buffer and must agree with Globals: one
// float4x4 takes 64 bytes, and the matrix sits at offset 0. Adding a member to Globals means
// changing both.
#define ZENTU_SKY_FACE_METAL_VERTEX                                                                          \
    "ConstBuffer \"$Globals\" 64\nMatrix 0 [glstate_matrix_mvp]\n"                                           \
    "\"metal_vs\n#include <metal_stdlib>\nusing namespace metal;\n"                                          \
    "struct Globals { float4x4 glstate_matrix_mvp; };\n"                                                     \
    "struct In { float4 position [[attribute(0)]]; float4 uv [[attribute(3)]]; };\n"                         \
    "struct Out { float4 position [[position]]; float2 uv; };\n"                                             \
    "vertex Out xlatMtlMain(In in [[stage_in]], constant Globals& g [[buffer(0)]])\n"                        \
    "{ Out out; out.position = g.glstate_matrix_mvp * in.position; out.uv = in.uv.xy; return out; }\n\"\n"

// Here Globals is a single float4, hence 16 bytes with _Tint at offset 0. The uv member must keep
// the name and type it has in the vertex stage's Out, because Metal matches the two structs by
// name. The texture name appears in the SetTexture line as well as in the source, and one argument
// feeds both.
#define ZENTU_SKY_FACE_METAL_FRAGMENT(tex)                                                                   \
    "ConstBuffer \"$Globals\" 16\nVector 0 [_Tint]\nSetTexture 0 [" tex "] 2D 0\n"                           \
    "\"metal_fs\n#include <metal_stdlib>\nusing namespace metal;\n"                                          \
    "struct Globals { float4 _Tint; };\nstruct In { float2 uv; };\n"                                         \
    "fragment half4 xlatMtlMain(In in [[stage_in]], constant Globals& g [[buffer(0)]],\n"                    \
    "  texture2d<half> " tex " [[texture(0)]], sampler s [[sampler(0)]])\n"                                  \
    "{ return " tex ".sample(s, in.uv) * half4(g._Tint); }\n\"\n"

// Connects mesh channels to shader inputs, so it goes with the vertex programs only. Despite the
// 2D in its name the cubemap shader uses it too; how many texture coordinate components are read
// is up to the vertex source.
#define ZENTU_SKY_BINDS_2D "Bind \"vertex\" Vertex\nBind \"texcoord\" TexCoord0\n"

// A complete pass for one face. Depth is not written, so geometry drawn later covers the sky at
// whatever distance it lies, and culling is off, so the face shows from inside whatever its
// winding. The GLES and GLES3 texts hold both stages and are therefore repeated unchanged under
// "vp" and "fp", whereas Metal has a separate source for each.
#define ZENTU_SKY_FACE_PASS(tex)                                                                             \
    "Pass {\n"                                                                                               \
    "ZWrite Off Cull Off\n"                                                                                  \
    "Program \"vp\" {\n"                                                                                     \
    "SubProgram \"gles \" {\n" ZENTU_SKY_BINDS_2D ZENTU_SKY_FACE_GLES(tex) "}\n"                             \
    "SubProgram \"gles3 \" {\n" ZENTU_SKY_BINDS_2D ZENTU_SKY_FACE_GLES3(tex) "}\n"                           \
    "SubProgram \"metal \" {\n" ZENTU_SKY_BINDS_2D ZENTU_SKY_FACE_METAL_VERTEX "}\n"                         \
    "}\n"                                                                                                    \
    "Program \"fp\" {\n"                                                                                     \
    "SubProgram \"gles \" {\n" ZENTU_SKY_FACE_GLES(tex) "}\n"                                                \
    "SubProgram \"gles3 \" {\n" ZENTU_SKY_FACE_GLES3(tex) "}\n"                                              \
    "SubProgram \"metal \" {\n" ZENTU_SKY_FACE_METAL_FRAGMENT(tex) "}\n"                                     \
    "}\n"                                                                                                    \
    "}\n"

// The passes follow the order of the texture properties: front, back, left, right, up, down, as
// passes 0 to 5. Code that draws a face picks it by that index, so reordering the passes would put
// pictures on the wrong faces. Each name given to ZENTU_SKY_FACE_PASS must match a property above.
// An unassigned face falls back to white and then shows the plain tint.
const char kSixSidedSkyboxShader[] =
    "Shader \"Skybox/6 Sided\" {\n"
    "Properties {\n"
    "_Tint (\"Tint Color\", Color) = (1, 1, 1, 1)\n"
    "_FrontTex (\"Front (+Z)\", 2D) = \"white\" {}\n"
    "_BackTex (\"Back (-Z)\", 2D) = \"white\" {}\n"
    "_LeftTex (\"Left (+X)\", 2D) = \"white\" {}\n"
    "_RightTex (\"Right (-X)\", 2D) = \"white\" {}\n"
    "_UpTex (\"Up (+Y)\", 2D) = \"white\" {}\n"
    "_DownTex (\"Down (-Y)\", 2D) = \"white\" {}\n"
    "}\n"
    "SubShader {\n"
    "Tags { \"Queue\"=\"Background\" \"RenderType\"=\"Background\" }\n"
    ZENTU_SKY_FACE_PASS("_FrontTex") ZENTU_SKY_FACE_PASS("_BackTex") ZENTU_SKY_FACE_PASS("_LeftTex")
    ZENTU_SKY_FACE_PASS("_RightTex") ZENTU_SKY_FACE_PASS("_UpTex") ZENTU_SKY_FACE_PASS("_DownTex")
    "}\n"
    "Fallback Off\n"
    "}\n";

// ---- "Skybox/Cubemap": one pass on the sphere, the cube texture along the vertex direction -------------
#define ZENTU_SKY_CUBE_GLES_VERTEX                                                                           \
    "attribute vec4 _glesVertex;\n"                                                                          \
    "attribute vec4 _glesMultiTexCoord0;\n"                                                                  \
    "uniform mat4 glstate_matrix_mvp;\n"                                                                     \
    "varying highp vec3 xlv_TEXCOORD0;\n"                                                                    \
    "void main() { xlv_TEXCOORD0 = _glesMultiTexCoord0.xyz; gl_Position = glstate_matrix_mvp * _glesVertex; }\n"

// Differs from the face program in passing on three texture coordinate components and sampling a
// cube. The interpolated direction needs no normalising, as a cube lookup depends on the direction
// and not on the length.
#define ZENTU_SKY_CUBE_GLES                                                                                  \
    "\"!!GLES\n#ifdef VERTEX\n" ZENTU_SKY_CUBE_GLES_VERTEX "#endif\n#ifdef FRAGMENT\n"                       \
    "uniform samplerCube _Tex;\nuniform lowp vec4 _Tint;\nvarying highp vec3 xlv_TEXCOORD0;\n"               \
    "void main() { gl_FragData[0] = textureCube(_Tex, xlv_TEXCOORD0) * _Tint; }\n#endif\n\"\n"

// Reuses the vertex source of the ES 2 program through the same two defines. The lookup is the
// overloaded texture function, which takes the place of textureCube in ES 3.00.
#define ZENTU_SKY_CUBE_GLES3                                                                                 \
    "\"!!GLES3\n#version 300 es\n#ifdef VERTEX\n#define attribute in\n#define varying out\n" ZENTU_SKY_CUBE_GLES_VERTEX       \
    "#endif\n#ifdef FRAGMENT\n"                                                                              \
    "uniform samplerCube _Tex;\nuniform lowp vec4 _Tint;\nin highp vec3 xlv_TEXCOORD0;\n"                    \
    "layout(location = 0) out mediump vec4 _glesFragData;\n"                                                 \
    "void main() { _glesFragData = texture(_Tex, xlv_TEXCOORD0) * _Tint; }\n#endif\n\"\n"

// Reads the direction from the texture coordinate, not from the position, so the mesh drawn with
// it has to carry three-component coordinates.
#define ZENTU_SKY_CUBE_METAL_VERTEX                                                                          \
    "ConstBuffer \"$Globals\" 64\nMatrix 0 [glstate_matrix_mvp]\n"                                           \
    "\"metal_vs\n#include <metal_stdlib>\nusing namespace metal;\n"                                          \
    "struct Globals { float4x4 glstate_matrix_mvp; };\n"                                                     \
    "struct In { float4 position [[attribute(0)]]; float4 uv [[attribute(3)]]; };\n"                         \
    "struct Out { float4 position [[position]]; float3 uv; };\n"                                             \
    "vertex Out xlatMtlMain(In in [[stage_in]], constant Globals& g [[buffer(0)]])\n"                        \
    "{ Out out; out.position = g.glstate_matrix_mvp * in.position; out.uv = in.uv.xyz; return out; }\n\"\n"

// The word CUBE in the SetTexture line has to go together with texturecube in the source. _Tint
// arrives as float4 and is narrowed to half4 to match the sampled colour.
#define ZENTU_SKY_CUBE_METAL_FRAGMENT                                                                        \
    "ConstBuffer \"$Globals\" 16\nVector 0 [_Tint]\nSetTexture 0 [_Tex] CUBE 0\n"                            \
    "\"metal_fs\n#include <metal_stdlib>\nusing namespace metal;\n"                                          \
    "struct Globals { float4 _Tint; };\nstruct In { float3 uv; };\n"                                         \
    "fragment half4 xlatMtlMain(In in [[stage_in]], constant Globals& g [[buffer(0)]],\n"                    \
    "  texturecube<half> _Tex [[texture(0)]], sampler s [[sampler(0)]])\n"                                   \
    "{ return _Tex.sample(s, in.uv) * half4(g._Tint); }\n\"\n"

// A single pass is enough because one cube texture covers all directions. With no texture assigned
// it falls back to grey, where the six-sided shader falls back to white.
const char kCubemapSkyboxShader[] =
    "Shader \"Skybox/Cubemap\" {\n"
    "Properties {\n"
    "_Tint (\"Tint Color\", Color) = (1, 1, 1, 1)\n"
    "_Tex (\"Cubemap\", Cube) = \"grey\" {}\n"
    "}\n"
    "SubShader {\n"
    "Tags { \"Queue\"=\"Background\" \"RenderType\"=\"Background\" }\n"
    "Pass {\n"
    "ZWrite Off Cull Off\n"
    "Program \"vp\" {\n"
    "SubProgram \"gles \" {\n" ZENTU_SKY_BINDS_2D ZENTU_SKY_CUBE_GLES "}\n"
    "SubProgram \"gles3 \" {\n" ZENTU_SKY_BINDS_2D ZENTU_SKY_CUBE_GLES3 "}\n"
    "SubProgram \"metal \" {\n" ZENTU_SKY_BINDS_2D ZENTU_SKY_CUBE_METAL_VERTEX "}\n"
    "}\n"
    "Program \"fp\" {\n"
    "SubProgram \"gles \" {\n" ZENTU_SKY_CUBE_GLES "}\n"
    "SubProgram \"gles3 \" {\n" ZENTU_SKY_CUBE_GLES3 "}\n"
    "SubProgram \"metal \" {\n" ZENTU_SKY_CUBE_METAL_FRAGMENT "}\n"
    "}\n"
    "}\n"
    "}\n"
    "Fallback Off\n"
    "}\n";
} // namespace

// The text is a constant with static storage: the pointer stays valid for the whole run and the
// caller must not free it. The same holds for the cubemap getter.
const char* GetSixSidedSkyboxShaderText()
{
    return kSixSidedSkyboxShader;
}

const char* GetCubemapSkyboxShaderText()
{
    return kCubemapSkyboxShader;
}

// Alpha of pixel (x, y) in a square cookie of size by size pixels: full at the centre, falling
// smoothly to 0 at the inscribed circle. The size must be above 0, since half of it is used as a
// divisor.
uint8_t SoftCookieAlpha(int x, int y, int size)
{
    const float half = 0.5f * float(size);
    // The added 0.5 measures from the pixel's centre, which keeps the picture symmetric. For size
    // 4, x = 0 to 3 gives -0.75, -0.25, 0.25 and 0.75.
    const float dx = (float(x) + 0.5f - half) / half;
    const float dy = (float(y) + 0.5f - half) / half;
    // The distance from the centre turned round, so that 1 is the middle. Corners lie farther than
    // 1 from it and would go negative without the clamp: pixel (0, 0) of size 4 has a distance of
    // 1.06 and gets 0.
    const float t = std::clamp(1.0f - std::sqrt(dx * dx + dy * dy), 0.0f, 1.0f);
    // The smoothstep curve, flat at both ends, so neither the centre nor the rim shows a crease.
    // Pixel (1, 1) of size 4 has t = 0.646, which gives 0.713 and an alpha of 182. As t stays
    // within 0 and 1, the result fits a byte.
    return uint8_t(std::lround(255.0f * t * t * (3.0f - 2.0f * t)));
}

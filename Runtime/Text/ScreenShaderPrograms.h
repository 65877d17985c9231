/*
 * Assembles complete shader pass text at compile time, purely by joining adjacent string literals.
 * ZENTU_SCREEN_PASS is the entry point: it pastes its variant, PLAIN or CLIPPED, onto the vertex
 * and fragment macro names, so a new variant needs all four macros, GLSL and Metal. The GLES texts
 * hold both stages and appear unchanged under "vp" and "fp", while Metal has a separate text for
 * each. One body string goes into the three fragment programs, so it must be a literal that
 * compiles as both GLSL and Metal: a vec4(...) constructor, for example, would fail in the Metal
 * text.
 */
#pragma once
// Program texts shared by the built-in shaders that draw on screen from one texture and the vertex
// colour: the font shader and the GUI's shaders. Each pass has a GLES 2, a GLES 3 and a Metal
// sub-program; the clipped variant also carries the GUI clip coordinate, which is the GUI clip
// transform ("_GUIClipTextureMatrix") applied to the vertex in the GUI's local space (model-view),
// and multiplies in the clip texture's alpha there.
//
// A fragment body is given as GLSL that sees `tex` (the main texture's sample), `color` (the vertex
// colour) and `clip` (the clip texture's alpha, 1 when unclipped) and sets `result`; the Metal body is
// the same formula over half4/half values.

#define ZENTU_SCREEN_BINDS "Bind \"vertex\" Vertex\nBind \"color\" Color\nBind \"texcoord\" TexCoord0\n"

// Writes a constant to xlv_TEXCOORD1 although the plain fragment never samples with it.
// ZENTU_SCREEN_GLES declares the same three varyings for both variants, so keeping all three
// outputs here lets either vertex macro fit the one fragment header. The names and precisions must
// stay equal to those declarations.
#define ZENTU_SCREEN_VERTEX_PLAIN                                                                            \
    "attribute vec4 _glesVertex;\nattribute vec4 _glesColor;\nattribute vec4 _glesMultiTexCoord0;\n"         \
    "uniform mat4 glstate_matrix_mvp;\nvarying lowp vec4 xlv_COLOR;\nvarying highp vec2 xlv_TEXCOORD0;\n"    \
    "varying highp vec2 xlv_TEXCOORD1;\n"                                                                    \
    "void main() { xlv_COLOR = _glesColor; xlv_TEXCOORD0 = _glesMultiTexCoord0.xy; "                        \
    "xlv_TEXCOORD1 = vec2(0.5); gl_Position = glstate_matrix_mvp * _glesVertex; }\n"

// The products apply from right to left: model-view first, then the clip matrix. Only xy is kept,
// with no division by w, so the clip coordinate is right only while both matrices leave w at 1.
// gl_Position is computed as in the plain variant, so clipping changes what a pixel shows and not
// where the vertex lands.
#define ZENTU_SCREEN_VERTEX_CLIPPED                                                                          \
    "attribute vec4 _glesVertex;\nattribute vec4 _glesColor;\nattribute vec4 _glesMultiTexCoord0;\n"         \
    "uniform mat4 glstate_matrix_mvp;\nuniform mat4 glstate_matrix_modelview0;\n"                            \
    "uniform mat4 _GUIClipTextureMatrix;\nvarying lowp vec4 xlv_COLOR;\nvarying highp vec2 xlv_TEXCOORD0;\n" \
    "varying highp vec2 xlv_TEXCOORD1;\n"                                                                    \
    "void main() { xlv_COLOR = _glesColor; xlv_TEXCOORD0 = _glesMultiTexCoord0.xy;\n"                       \
    "  xlv_TEXCOORD1 = (_GUIClipTextureMatrix * (glstate_matrix_modelview0 * _glesVertex)).xy;\n"            \
    "  gl_Position = glstate_matrix_mvp * _glesVertex; }\n"

// The body is pasted as whole statements, so it must end with its own semicolon and assign every
// channel of result, which starts undefined. Commas inside it are harmless because it is one
// string literal, but a double quote would end the quoted program text. The constant clip lets a
// body multiply by it in both variants: with color.a 0.5, tex.a 0.5 and clip 1, an alpha product
// gives 0.25.
#define ZENTU_SCREEN_FRAGMENT_PLAIN(body)                                                                    \
    "uniform sampler2D _MainTex;\n"                                                                          \
    "void main() { lowp vec4 tex = texture2D(_MainTex, xlv_TEXCOORD0); lowp vec4 color = xlv_COLOR;\n"      \
    "  lowp float clip = 1.0; lowp vec4 result; " body " gl_FragData[0] = result; }\n"

// Offers the body the same local names as the plain macro, so one formula serves both. Nothing is
// discarded here: clipping happens only if the body uses clip. When it multiplies clip into the
// alpha, a clip of 0 gives a source alpha of 0, and the pass's blending then leaves the target
// colour as it was.
#define ZENTU_SCREEN_FRAGMENT_CLIPPED(body)                                                                  \
    "uniform sampler2D _MainTex;\nuniform sampler2D _GUIClipTexture;\n"                                      \
    "void main() { lowp vec4 tex = texture2D(_MainTex, xlv_TEXCOORD0); lowp vec4 color = xlv_COLOR;\n"      \
    "  lowp float clip = texture2D(_GUIClipTexture, xlv_TEXCOORD1).a; lowp vec4 result; " body               \
    " gl_FragData[0] = result; }\n"

// One program text for both stages: GLES 2, and GLES 3 through a few renames of the same code.
#define ZENTU_SCREEN_GLES(vertex, fragment)                                                                  \
    "\"!!GLES\n#ifdef VERTEX\n" vertex "#endif\n#ifdef FRAGMENT\nprecision mediump float;\n"                 \
    "varying lowp vec4 xlv_COLOR;\nvarying highp vec2 xlv_TEXCOORD0;\nvarying highp vec2 xlv_TEXCOORD1;\n"   \
    fragment "#endif\n\"\n"
// The defines let the GLES 2 code compile as GLSL ES 3.00. "varying" becomes "out" in the vertex
// stage only, which is why the fragment inputs are spelled out with "in". gl_FragData maps to a
// one-element array, so the fragment macros' gl_FragData[0] still names the output at location 0.
// The #version line has to stay ahead of the other GLSL, as the language demands.
#define ZENTU_SCREEN_GLES3(vertex, fragment)                                                                 \
    "\"!!GLES3\n#version 300 es\n#ifdef VERTEX\n#define attribute in\n#define varying out\n" vertex          \
    "#endif\n#ifdef FRAGMENT\nprecision mediump float;\n#define texture2D texture\n"                         \
    "layout(location = 0) out mediump vec4 _glesFragData[1];\n#define gl_FragData _glesFragData\n"          \
    "in lowp vec4 xlv_COLOR;\nin highp vec2 xlv_TEXCOORD0;\nin highp vec2 xlv_TEXCOORD1;\n" fragment         \
    "#endif\n\"\n"

// The buffer size and the matrix offset describe struct Globals by hand: one float4x4 is 16 floats
// of 4 bytes, hence 64 bytes with the matrix at 0. Nothing in this text checks that the two agree,
// so change them together. The texture coordinate is read from attribute 3, not 2, and the indices
// must match the vertex descriptor that feeds stage_in.
#define ZENTU_SCREEN_METAL_VERTEX_PLAIN                                                                      \
    "ConstBuffer \"$Globals\" 64\nMatrix 0 [glstate_matrix_mvp]\n"                                           \
    "\"metal_vs\n#include <metal_stdlib>\nusing namespace metal;\n"                                          \
    "struct Globals { float4x4 glstate_matrix_mvp; };\n"                                                     \
    "struct In { float4 position [[attribute(0)]]; float4 color [[attribute(1)]]; float4 uv [[attribute(3)]]; };\n" \
    "struct Out { float4 position [[position]]; half4 color; float2 uv; float2 clipUV; };\n"                 \
    "vertex Out xlatMtlMain(In in [[stage_in]], constant Globals& g [[buffer(0)]])\n"                        \
    "{ Out out; out.position = g.glstate_matrix_mvp * in.position; out.color = half4(in.color);\n"          \
    "  out.uv = in.uv.xy; out.clipUV = float2(0.5); return out; }\n\"\n"

// Three float4x4 members take 3 * 64 = 192 bytes, at offsets 0, 64 and 128 in the order the struct
// declares them. Reordering or inserting a member means updating the Matrix lines too, or a matrix
// would be read from another one's bytes. The clip coordinate follows the same model-view then
// clip matrix order as the GLSL.
#define ZENTU_SCREEN_METAL_VERTEX_CLIPPED                                                                    \
    "ConstBuffer \"$Globals\" 192\nMatrix 0 [glstate_matrix_mvp]\nMatrix 64 [glstate_matrix_modelview0]\n"   \
    "Matrix 128 [_GUIClipTextureMatrix]\n"                                                                   \
    "\"metal_vs\n#include <metal_stdlib>\nusing namespace metal;\n"                                          \
    "struct Globals { float4x4 glstate_matrix_mvp; float4x4 glstate_matrix_modelview0;\n"                    \
    "  float4x4 _GUIClipTextureMatrix; };\n"                                                                 \
    "struct In { float4 position [[attribute(0)]]; float4 color [[attribute(1)]]; float4 uv [[attribute(3)]]; };\n" \
    "struct Out { float4 position [[position]]; half4 color; float2 uv; float2 clipUV; };\n"                 \
    "vertex Out xlatMtlMain(In in [[stage_in]], constant Globals& g [[buffer(0)]])\n"                        \
    "{ Out out; out.position = g.glstate_matrix_mvp * in.position; out.color = half4(in.color);\n"          \
    "  out.uv = in.uv.xy;\n"                                                                                 \
    "  out.clipUV = (g._GUIClipTextureMatrix * (g.glstate_matrix_modelview0 * in.position)).xy; return out; }\n\"\n"

// The In struct is matched to the vertex stage's Out by member name and type, so color, uv and
// clipUV must be spelled alike in both texts. It leaves out position, which this stage does not
// need. The body assigns result, and the return that follows it takes the place of the gl_FragData
// write in GLSL.
#define ZENTU_SCREEN_METAL_FRAGMENT_PLAIN(body)                                                              \
    "SetTexture 0 [_MainTex] 2D 0\n"                                                                         \
    "\"metal_fs\n#include <metal_stdlib>\nusing namespace metal;\n"                                          \
    "struct In { half4 color; float2 uv; float2 clipUV; };\n"                                                \
    "fragment half4 xlatMtlMain(In in [[stage_in]], texture2d<half> _MainTex [[texture(0)]],\n"              \
    "  sampler s0 [[sampler(0)]])\n"                                                                         \
    "{ half4 tex = _MainTex.sample(s0, in.uv); half4 color = in.color; half clip = 1.0h; half4 result;\n"   \
    "  " body " return result; }\n\"\n"

// The clip texture has index 1 in three places that must agree: the SetTexture line, texture(1)
// and sampler(1). It is sampled through its own s1 and not s0, so its filtering and wrapping stay
// independent of the main texture's. Only the alpha channel is used.
#define ZENTU_SCREEN_METAL_FRAGMENT_CLIPPED(body)                                                            \
    "SetTexture 0 [_MainTex] 2D 0\nSetTexture 1 [_GUIClipTexture] 2D 1\n"                                    \
    "\"metal_fs\n#include <metal_stdlib>\nusing namespace metal;\n"                                          \
    "struct In { half4 color; float2 uv; float2 clipUV; };\n"                                                \
    "fragment half4 xlatMtlMain(In in [[stage_in]], texture2d<half> _MainTex [[texture(0)]],\n"              \
    "  sampler s0 [[sampler(0)]], texture2d<half> _GUIClipTexture [[texture(1)]], sampler s1 [[sampler(1)]])\n" \
    "{ half4 tex = _MainTex.sample(s0, in.uv); half4 color = in.color;\n"                                    \
    "  half clip = _GUIClipTexture.sample(s1, in.clipUV).a; half4 result;\n"                                 \
    "  " body " return result; }\n\"\n"

// A blended screen pass: no depth, no culling, straight alpha blending.
#define ZENTU_SCREEN_PASS(variant, body)                                                                     \
    "Pass {\nZTest Always ZWrite Off Cull Off Blend SrcAlpha OneMinusSrcAlpha\n"                             \
    "Program \"vp\" {\n"                                                                                     \
    "SubProgram \"gles \" {\n" ZENTU_SCREEN_BINDS ZENTU_SCREEN_GLES(ZENTU_SCREEN_VERTEX_##variant,            \
                                                                    ZENTU_SCREEN_FRAGMENT_##variant(body)) "}\n" \
    "SubProgram \"gles3 \" {\n" ZENTU_SCREEN_BINDS ZENTU_SCREEN_GLES3(ZENTU_SCREEN_VERTEX_##variant,          \
                                                                      ZENTU_SCREEN_FRAGMENT_##variant(body)) "}\n" \
    "SubProgram \"metal \" {\n" ZENTU_SCREEN_BINDS ZENTU_SCREEN_METAL_VERTEX_##variant "}\n}\n"              \
    "Program \"fp\" {\n"                                                                                     \
    "SubProgram \"gles \" {\n" ZENTU_SCREEN_GLES(ZENTU_SCREEN_VERTEX_##variant,                               \
                                                 ZENTU_SCREEN_FRAGMENT_##variant(body)) "}\n"                 \
    "SubProgram \"gles3 \" {\n" ZENTU_SCREEN_GLES3(ZENTU_SCREEN_VERTEX_##variant,                             \
                                                   ZENTU_SCREEN_FRAGMENT_##variant(body)) "}\n"               \
    "SubProgram \"metal \" {\n" ZENTU_SCREEN_METAL_FRAGMENT_##variant(body) "}\n}\n}\n"

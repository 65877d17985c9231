/*
 * Builds the texts of the full-screen, cube-face and depth-normals shaders from string macros.
 * ZENTU_FX_PASS turns a coordinate type, a swizzle and a fragment body into a complete pass for
 * GLES 2 and GLES 3, and the blit, cube and tint blur shaders are made of such passes. The
 * depth-normals shader draws scene meshes instead of a quad, so it has its own program text with
 * normals and view matrices. The getters only return the static results.
 */
#include "Tools/DataBuilder/SampleImageEffects.h"

namespace
{
#define ZENTU_FX_BINDS "Bind \"vertex\" Vertex\nBind \"texcoord\" TexCoord0\n"

// The two arguments must agree in size: vec2 with xy for a picture, vec3 with xyz where the quad's
// texture coordinate carries a cube direction. A mismatch would fail when the shader compiles, not
// when this code does.
#define ZENTU_FX_VERTEX(uvType, uvSwizzle)                                                                   \
    "attribute vec4 _glesVertex;\nattribute vec4 _glesMultiTexCoord0;\nuniform mat4 glstate_matrix_mvp;\n"    \
    "varying highp " uvType " xlv_TEXCOORD0;\n"                                                              \
    "void main() { xlv_TEXCOORD0 = _glesMultiTexCoord0." uvSwizzle "; gl_Position = glstate_matrix_mvp * "   \
    "_glesVertex; }\n"

// One program text for both stages: GLES 2, and GLES 3 through a few renames of the same code.
// ZENTU_CUBE_LEVEL (t, d) reads cube t along d at mip _Level (the cube filters' shaders): an explicit
// level on GLES 3; GLES 2 has none in fragment programs and biases from the mip _Mip the quad picks.
#define ZENTU_FX_GLES(uvType, uvSwizzle, fragment)                                                           \
    "\"!!GLES\n#ifdef VERTEX\n" ZENTU_FX_VERTEX(uvType, uvSwizzle) "#endif\n#ifdef FRAGMENT\n"               \
    "precision mediump float;\nvarying highp " uvType " xlv_TEXCOORD0;\n"                                      \
    "#define ZENTU_CUBE_LEVEL(t, d) textureCube(t, d, _Level - _Mip)\n" fragment "#endif\n\"\n"
// GLSL ES 3 has one overloaded texture function, so both older names map to it. The level macro is
// plain text until a fragment body uses it, so shaders without cube lookups need not declare
// _Level or _Mip.
#define ZENTU_FX_GLES3(uvType, uvSwizzle, fragment)                                                          \
    "\"!!GLES3\n#version 300 es\n#ifdef VERTEX\n#define attribute in\n#define varying out\n"                 \
    ZENTU_FX_VERTEX(uvType, uvSwizzle) "#endif\n#ifdef FRAGMENT\nprecision mediump float;\n"                 \
    "#define texture2D texture\n#define textureCube texture\n"                                               \
    "#define ZENTU_CUBE_LEVEL(t, d) textureLod(t, d, _Level)\n"                                              \
    "layout(location = 0) out mediump vec4 _glesFragData[1];\n#define gl_FragData _glesFragData\n"          \
    "in highp " uvType " xlv_TEXCOORD0;\n" fragment "#endif\n\"\n"

// Each use yields one whole pass, so a shader with several passes simply joins several uses, and
// they are numbered in that order. The fixed state makes the quad reach every pixel it covers,
// whatever the depth buffer holds and whichever way the quad faces.
#define ZENTU_FX_PASS(uvType, uvSwizzle, fragment)                                                           \
    "Pass {\nZTest Always ZWrite Off Cull Off\n"                                                             \
    "Program \"vp\" {\n"                                                                                     \
    "SubProgram \"gles \" {\n" ZENTU_FX_BINDS ZENTU_FX_GLES(uvType, uvSwizzle, fragment) "}\n"               \
    "SubProgram \"gles3 \" {\n" ZENTU_FX_BINDS ZENTU_FX_GLES3(uvType, uvSwizzle, fragment) "}\n}\n"          \
    "Program \"fp\" {\n"                                                                                     \
    "SubProgram \"gles \" {\n" ZENTU_FX_GLES(uvType, uvSwizzle, fragment) "}\n"                              \
    "SubProgram \"gles3 \" {\n" ZENTU_FX_GLES3(uvType, uvSwizzle, fragment) "}\n}\n}\n"

const char kBlitCopyShader[] =
    "Shader \"Hidden/BlitCopy\" {\n"
    "Properties { _MainTex (\"Texture\", 2D) = \"white\" {} }\n"
    "SubShader {\n" ZENTU_FX_PASS(
        "vec2", "xy", "uniform sampler2D _MainTex;\nvoid main() { gl_FragData[0] = texture2D(_MainTex, xlv_TEXCOORD0); }\n")
    "}\nFallback Off\n}\n";

// A normal facing the eye, (0, 0, 1), encodes to (0.5, 0.5), and (1, 0, 0) to about (0.78, 0.5).
// Depth is split into a coarse and a fine part: 0.5 gives fractions (0.5, 0.5), and taking 0.5 /
// 255 off the first leaves 127 / 255, which an 8-bit channel holds exactly. A reader restores it
// as x + y / 255. The clamp stops just short of 1 because fract(1.0) is 0, which would turn the
// farthest depth into the nearest.
#define ZENTU_DEPTH_NORMALS_GLES                                                                             \
    "\"!!GLES\n#ifdef VERTEX\n"                                                                              \
    "attribute vec4 _glesVertex;\nattribute vec3 _glesNormal;\nuniform mat4 glstate_matrix_mvp;\n"            \
    "uniform mat4 glstate_matrix_modelview0;\nuniform mat4 glstate_matrix_invtrans_modelview0;\n"            \
    "uniform vec4 _ProjectionParams;\nvarying highp vec4 xlv_TEXCOORD0;\n"                                   \
    "void main() {\n"                                                                                        \
    "  gl_Position = glstate_matrix_mvp * _glesVertex;\n"                                                    \
    "  xlv_TEXCOORD0.xyz = normalize((glstate_matrix_invtrans_modelview0 * vec4(_glesNormal, 0.0)).xyz);\n"  \
    "  xlv_TEXCOORD0.w = -(glstate_matrix_modelview0 * _glesVertex).z * _ProjectionParams.w;\n"              \
    "}\n#endif\n#ifdef FRAGMENT\nprecision mediump float;\nvarying highp vec4 xlv_TEXCOORD0;\n"              \
    "void main() {\n"                                                                                        \
    "  highp vec3 n = normalize(xlv_TEXCOORD0.xyz);\n"                                                       \
    "  highp vec2 enc = n.xy / (n.z + 1.0) / 1.7777 * 0.5 + 0.5;\n"                                          \
    "  highp vec2 depth = vec2(1.0, 255.0) * clamp(xlv_TEXCOORD0.w, 0.0, 0.99999);\n"                        \
    "  depth = fract(depth); depth.x -= depth.y / 255.0;\n"                                                  \
    "  gl_FragData[0] = vec4(enc, depth);\n"                                                                 \
    "}\n#endif\n\"\n"

// No ZTest, ZWrite or Cull line appears here, unlike in the blits: the defaults must hold so that
// the nearest surface ends up in the texture.
const char kDepthNormalsShader[] =
    "Shader \"Hidden/Camera-DepthNormalTexture\" {\n"
    "SubShader {\nTags { \"RenderType\"=\"Opaque\" }\n"
    "Pass {\n"
    "Program \"vp\" {\nSubProgram \"gles \" {\nBind \"vertex\" Vertex\nBind \"normal\" Normal\n" ZENTU_DEPTH_NORMALS_GLES
    "}\n}\n"
    "Program \"fp\" {\nSubProgram \"gles \" {\n" ZENTU_DEPTH_NORMALS_GLES "}\n}\n"
    "}\n}\nFallback Off\n}\n";

// The cube filters draw one full-face quad into mip _Mip of a cube as large as the one they sample, so
// the sampler already picks mip _Mip of the source by itself; a bias of _Level - _Mip makes it read
// mip _Level, with or without explicit-level lookups (OpenGL ES 2 has none).
const char kCubeBlendShader[] =
    "Shader \"Hidden/CubeBlend\" {\n"
    "Properties { _TexA (\"A\", Cube) = \"grey\" {} _TexB (\"B\", Cube) = \"grey\" {} _value (\"Blend\", Float) = 0.5 "
    "_Level (\"Level\", Float) = 0 _Mip (\"Mip\", Float) = 0 }\n"
    "SubShader {\n" ZENTU_FX_PASS(
        "vec3", "xyz",
        "uniform samplerCube _TexA;\nuniform samplerCube _TexB;\nuniform float _value;\n"
        "uniform float _Level;\nuniform float _Mip;\n"
        "void main() { gl_FragData[0] = mix(ZENTU_CUBE_LEVEL(_TexA, xlv_TEXCOORD0), "
        "ZENTU_CUBE_LEVEL(_TexB, xlv_TEXCOORD0), _value); }\n")
    "}\nFallback Off\n}\n";

// With _Level 2 and _Mip 3, GLES 2 biases the mip it picked by -1 and GLES 3 asks for level 2
// outright, so both read mip 2. Both values must be set for each target mip, as the defaults of 0
// fit only the top one.
const char kCubeCopyShader[] =
    "Shader \"Hidden/CubeCopy\" {\n"
    "Properties { _MainTex (\"Cube\", Cube) = \"grey\" {} _Level (\"Level\", Float) = 0 _Mip (\"Mip\", Float) = 0 }\n"
    "SubShader {\n" ZENTU_FX_PASS(
        "vec3", "xyz",
        "uniform samplerCube _MainTex;\nuniform float _Level;\nuniform float _Mip;\n"
        "void main() { gl_FragData[0] = ZENTU_CUBE_LEVEL(_MainTex, xlv_TEXCOORD0); }\n")
    "}\nFallback Off\n}\n";

// The weights are 4 in the centre, 2 beside it and 1 in the corners, 16 in all, so dividing by
// their sum keeps the brightness and _Scale alone changes it. u and v are the two axes across the
// face: on an x face they are z and y, on a y face x and z, on a z face x and y. With the defaults
// the taps lie 0.0078125 * 3 = 0.0234 apart. The direction needs no normalizing, since a cube
// lookup ignores its length.
const char kCubeBlurShader[] =
    "Shader \"Hidden/CubeBlur\" {\n"
    "Properties { _MainTex (\"Cube\", Cube) = \"grey\" {} _Texel (\"Texel\", Float) = 0.0078125 "
    "_Level (\"Level\", Float) = 0 _Mip (\"Mip\", Float) = 0 _Scale (\"Scale\", Float) = 1 _Radius (\"Radius\", Float) = 3 }\n"
    "SubShader {\n" ZENTU_FX_PASS(
        "vec3", "xyz",
        "uniform samplerCube _MainTex;\nuniform float _Texel;\nuniform float _Level;\nuniform float _Mip;\n"
        "uniform float _Scale;\nuniform float _Radius;\n"
        "void main() {\n"
        // The taps step along the face's own axes, the same for every pixel of the face, so an implicit
        // level (OpenGL ES 2) follows the face position as it does for the copies.
        "  highp vec3 p = xlv_TEXCOORD0;\n"
        "  highp vec3 a = abs(p);\n"
        "  highp vec3 u = a.x >= max(a.y, a.z) ? vec3(0.0, 0.0, 1.0) : vec3(1.0, 0.0, 0.0);\n"
        "  highp vec3 v = a.y >= max(a.x, a.z) ? vec3(0.0, 0.0, 1.0) : vec3(0.0, 1.0, 0.0);\n"
        "  highp float spread = _Texel * _Radius;\n"
        "  vec4 sum = vec4(0.0);\n"
        "  float weights = 0.0;\n"
        "  for (int i = -1; i <= 1; ++i)\n"
        "    for (int j = -1; j <= 1; ++j) {\n"
        "      float w = (2.0 - abs(float(i))) * (2.0 - abs(float(j)));\n"
        "      sum += w * ZENTU_CUBE_LEVEL(_MainTex, p + (float(i) * u + float(j) * v) * spread);\n"
        "      weights += w;\n"
        "    }\n"
        "  gl_FragData[0] = sum / weights * _Scale;\n"
        "}\n")
    "}\nFallback Off\n}\n";
// The game's tint blur, drawn by its image effect in two blits: pass 0 tints and blurs across, pass 1
// blurs down. Each pass is a 1-2-1 tent of _MainTex samples _Step apart (in uv, set by the effect).
#define ZENTU_TINT_BLUR_PASS(direction, tint)                                                                \
    ZENTU_FX_PASS("vec2", "xy",                                                                              \
                  "uniform sampler2D _MainTex;\nuniform highp vec4 _Step;\nuniform vec4 _Tint;\n"              \
                  "void main() {\n"                                                                          \
                  "  highp vec2 offset = " direction " * _Step.xy;\n"                                         \
                  "  vec4 sum = texture2D(_MainTex, xlv_TEXCOORD0 - offset) + 2.0 * texture2D(_MainTex, "      \
                  "xlv_TEXCOORD0) + texture2D(_MainTex, xlv_TEXCOORD0 + offset);\n"                             \
                  "  gl_FragData[0] = sum * 0.25" tint ";\n"                                                 \
                  "}\n")

// The tint is given to the first pass alone, because in both it would be multiplied in twice. A
// _Step of (0.01, 0.02) moves the samples by (0.01, 0) in pass 0 and by (0, 0.02) in pass 1, so
// pass 1 must read the output of pass 0 to blur both ways. At the default step of zero the three
// samples coincide and only the tint shows.
const char kTintBlurShader[] =
    "Shader \"Hidden/TintBlur\" {\n"
    "Properties { _MainTex (\"Texture\", 2D) = \"white\" {} _Tint (\"Tint\", Color) = (1, 0.8, 0.6, 1) "
    "_Step (\"Step\", Vector) = (0, 0, 0, 0) }\n"
    "SubShader {\n" ZENTU_TINT_BLUR_PASS("vec2(1.0, 0.0)", " * _Tint") ZENTU_TINT_BLUR_PASS("vec2(0.0, 1.0)", "")
    "}\nFallback Off\n}\n";
} // namespace

// Points to a static array, as the other getters do: callers neither free nor change it.
const char* GetTintBlurShaderText()
{
    return kTintBlurShader;
}

const char* GetBlitCopyShaderText()
{
    return kBlitCopyShader;
}

const char* GetDepthNormalsShaderText()
{
    return kDepthNormalsShader;
}

const char* GetCubeBlendShaderText()
{
    return kCubeBlendShader;
}

const char* GetCubeCopyShaderText()
{
    return kCubeCopyShader;
}

const char* GetCubeBlurShaderText()
{
    return kCubeBlurShader;
}

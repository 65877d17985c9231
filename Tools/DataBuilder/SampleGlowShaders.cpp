/*
 * Joins the shader texts of the halo, flare, ribbon and sprite passes at compile time from string
 * macros. The four shaders share one vertex program and its bindings, and differ in blend and
 * depth state, texture and the line that writes the pixel. ZENTU_GLOW_PASS wraps that line into a
 * GLES 2 and a GLES 3 program, and the getters return the finished static texts, which stay valid
 * for the whole run.
 */
#include "Tools/DataBuilder/SampleGlowShaders.h"

namespace
{
// Ties the mesh channels to the attributes of the vertex program, so the vp subprograms carry it
// and the fp ones do not.
#define ZENTU_GLOW_BINDS "Bind \"vertex\" Vertex\nBind \"color\" Color\nBind \"texcoord\" TexCoord0\n"

#define ZENTU_GLOW_VERTEX                                                                                    \
    "attribute vec4 _glesVertex;\nattribute vec4 _glesColor;\nattribute vec4 _glesMultiTexCoord0;\n"         \
    "uniform mat4 glstate_matrix_mvp;\nvarying lowp vec4 xlv_COLOR;\nvarying highp vec2 xlv_TEXCOORD0;\n"    \
    "void main() { xlv_COLOR = _glesColor; xlv_TEXCOORD0 = _glesMultiTexCoord0.xy; "                        \
    "gl_Position = glstate_matrix_mvp * _glesVertex; }\n"

// One program text for both stages: GLES 2, and GLES 3 through a few renames of the same code.
#define ZENTU_GLOW_GLES(fragment)                                                                            \
    "\"!!GLES\n#ifdef VERTEX\n" ZENTU_GLOW_VERTEX "#endif\n#ifdef FRAGMENT\nprecision mediump float;\n"      \
    "varying lowp vec4 xlv_COLOR;\nvarying highp vec2 xlv_TEXCOORD0;\n" fragment "#endif\n\"\n"
// The #version line has to open a GLSL ES 3 text, so it follows the marker directly. The renames
// serve each stage separately: in the vertex half varying becomes out, while the fragment half
// declares its inputs with in and writes gl_FragData[0] through a one-element output array.
#define ZENTU_GLOW_GLES3(fragment)                                                                           \
    "\"!!GLES3\n#version 300 es\n#ifdef VERTEX\n#define attribute in\n#define varying out\n"                 \
    ZENTU_GLOW_VERTEX "#endif\n#ifdef FRAGMENT\nprecision mediump float;\n#define texture2D texture\n"       \
    "layout(location = 0) out mediump vec4 _glesFragData[1];\n#define gl_FragData _glesFragData\n"          \
    "in lowp vec4 xlv_COLOR;\nin highp vec2 xlv_TEXCOORD0;\n" fragment "#endif\n\"\n"

// The same two-stage text stands under vp and fp, and the VERTEX and FRAGMENT guards pick the half
// that compiles. Commas in the arguments must stay inside the quotes, or the preprocessor splits
// them.
#define ZENTU_GLOW_PASS(state, fragment)                                                                     \
    "Pass {\n" state "\n"                                                                                    \
    "Program \"vp\" {\n"                                                                                     \
    "SubProgram \"gles \" {\n" ZENTU_GLOW_BINDS ZENTU_GLOW_GLES(fragment) "}\n"                              \
    "SubProgram \"gles3 \" {\n" ZENTU_GLOW_BINDS ZENTU_GLOW_GLES3(fragment) "}\n}\n"                         \
    "Program \"fp\" {\n"                                                                                     \
    "SubProgram \"gles \" {\n" ZENTU_GLOW_GLES(fragment) "}\n"                                               \
    "SubProgram \"gles3 \" {\n" ZENTU_GLOW_GLES3(fragment) "}\n}\n}\n"

const char kHaloShader[] =
    "Shader \"Hidden/Internal-Halo\" {\n"
    "SubShader {\nTags { \"Queue\"=\"Transparent\" }\n" ZENTU_GLOW_PASS(
        "ZWrite Off Cull Off Blend One One",
        "uniform sampler2D _HaloFalloff;\n"
        "void main() { gl_FragData[0] = xlv_COLOR * texture2D(_HaloFalloff, xlv_TEXCOORD0).a; }\n")
    "}\nFallback Off\n}\n";

// ZTest Always sets this apart from the halo: a flare also shows over nearer geometry. With the
// black default texture the pass adds zero, so nothing appears until a texture is set.
const char kFlareShader[] =
    "Shader \"Hidden/Internal-Flare\" {\n"
    "Properties { _FlareTexture (\"Flare\", 2D) = \"black\" {} }\n"
    "SubShader {\nTags { \"Queue\"=\"Transparent\" }\n" ZENTU_GLOW_PASS(
        "ZWrite Off ZTest Always Cull Off Blend One One",
        "uniform sampler2D _FlareTexture;\n"
        "void main() { gl_FragData[0] = xlv_COLOR * texture2D(_FlareTexture, xlv_TEXCOORD0); }\n")
    "}\nFallback Off\n}\n";

// The vertex alpha weighs line against picture: 128 of 255 shows about half of each.
const char kTraceLineShader[] =
    "Shader \"Samples/Trace Line\" {\n"
    "SubShader {\nTags { \"Queue\"=\"Transparent\" }\n" ZENTU_GLOW_PASS(
        "ZWrite Off Cull Off Blend SrcAlpha OneMinusSrcAlpha", "void main() { gl_FragData[0] = xlv_COLOR; }\n")
    "}\nFallback Off\n}\n";

// The white default leaves the tint unchanged when no texture is set, since it multiplies by one.
const char kSpritesDefaultShader[] =
    "Shader \"Sprites/Default\" {\n"
    "Properties { _MainTex (\"Sprite\", 2D) = \"white\" {} }\n"
    "SubShader {\nTags { \"Queue\"=\"Transparent\" }\n" ZENTU_GLOW_PASS(
        "ZWrite Off Cull Off Blend SrcAlpha OneMinusSrcAlpha",
        "uniform sampler2D _MainTex;\n"
        "void main() { gl_FragData[0] = xlv_COLOR * texture2D(_MainTex, xlv_TEXCOORD0); }\n")
    "}\nFallback Off\n}\n";
} // namespace

const char* GetHaloShaderText()
{
    return kHaloShader;
}

const char* GetFlareShaderText()
{
    return kFlareShader;
}

const char* GetTraceLineShaderText()
{
    return kTraceLineShader;
}

const char* GetSpritesDefaultShaderText()
{
    return kSpritesDefaultShader;
}

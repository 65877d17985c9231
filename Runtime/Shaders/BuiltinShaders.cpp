/*
 * Keeps the source text of a few shaders inside the program, so that they can be had by file name
 * without reading a file. Two of the texts are raw string literals held here, and the third is
 * fetched from a function defined elsewhere. One constant table pairs each text with its file
 * name, and both public functions read that table: one hands out the whole of it with its length,
 * the other searches it for a single name. The error shader paints everything it draws in solid
 * magenta, whatever the vertex colour, while the clear shader passes the vertex colour through.
 * Nothing here parses or compiles the texts.
 */
#include "Runtime/Shaders/BuiltinShaders.h"

#include <cstring>

namespace
{
// One vertex/fragment program pair per device family; the clear shader repeats it in eight passes
// that differ only in what they write.
const char kErrorShader[] = R"ZSHADER(Shader "Hidden/InternalErrorShader" {
SubShader {
Pass {
Program "vp" {
SubProgram "gles " {
Bind "vertex" Vertex
Bind "color" Color
"!!GLES
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec4 _glesColor;
uniform mat4 glstate_matrix_mvp;
varying lowp vec4 xlv_COLOR;
void main() { xlv_COLOR = vec4(1.0, 0.0, 1.0, 1.0); gl_Position = glstate_matrix_mvp * _glesVertex; }
#endif
#ifdef FRAGMENT
varying lowp vec4 xlv_COLOR;
void main() { gl_FragData[0] = xlv_COLOR; }
#endif
"
}
SubProgram "gles3 " {
Bind "vertex" Vertex
Bind "color" Color
"!!GLES3
#version 300 es
#ifdef VERTEX
in vec4 _glesVertex;
in vec4 _glesColor;
uniform mat4 glstate_matrix_mvp;
out lowp vec4 xlv_COLOR;
void main() { xlv_COLOR = vec4(1.0, 0.0, 1.0, 1.0); gl_Position = glstate_matrix_mvp * _glesVertex; }
#endif
#ifdef FRAGMENT
in lowp vec4 xlv_COLOR;
layout(location = 0) out mediump vec4 _glesFragData;
void main() { _glesFragData = xlv_COLOR; }
#endif
"
}
SubProgram "metal " {
Bind "vertex" Vertex
Bind "color" Color
ConstBuffer "$Globals" 64
Matrix 0 [glstate_matrix_mvp]
"metal_vs
#include <metal_stdlib>
using namespace metal;
struct Globals { float4x4 glstate_matrix_mvp; };
struct In { float4 position [[attribute(0)]]; float4 color [[attribute(1)]]; };
struct Out { float4 position [[position]]; half4 color; };
vertex Out xlatMtlMain(In in [[stage_in]], constant Globals& globals [[buffer(0)]])
{ Out out; out.position = globals.glstate_matrix_mvp * in.position; out.color = half4(1.0h, 0.0h, 1.0h, 1.0h); return out; }
"
}
}
Program "fp" {
SubProgram "gles " {
"!!GLES
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec4 _glesColor;
uniform mat4 glstate_matrix_mvp;
varying lowp vec4 xlv_COLOR;
void main() { xlv_COLOR = vec4(1.0, 0.0, 1.0, 1.0); gl_Position = glstate_matrix_mvp * _glesVertex; }
#endif
#ifdef FRAGMENT
varying lowp vec4 xlv_COLOR;
void main() { gl_FragData[0] = xlv_COLOR; }
#endif
"
}
SubProgram "gles3 " {
"!!GLES3
#version 300 es
#ifdef VERTEX
in vec4 _glesVertex;
in vec4 _glesColor;
uniform mat4 glstate_matrix_mvp;
out lowp vec4 xlv_COLOR;
void main() { xlv_COLOR = vec4(1.0, 0.0, 1.0, 1.0); gl_Position = glstate_matrix_mvp * _glesVertex; }
#endif
#ifdef FRAGMENT
in lowp vec4 xlv_COLOR;
layout(location = 0) out mediump vec4 _glesFragData;
void main() { _glesFragData = xlv_COLOR; }
#endif
"
}
SubProgram "metal " {
"metal_fs
#include <metal_stdlib>
using namespace metal;
struct In { half4 color; };
fragment half4 xlatMtlMain(In in [[stage_in]]) { return in.color; }
"
}
}
}
}
Fallback Off
}
)ZSHADER";

// The order of the passes is a code for what gets written: add 1 for colour, 2 for depth and 4 for
// stencil, counting passes from 0. Colour with stencil is 1 + 4 = 5, the pass with ColorMask RGBA,
// ZWrite Off and a Stencil block; all three make 7, the last one. Pass 0 writes nothing but keeps
// the sum valid, so passes must not be removed or reordered. ZTest Always stops old depth values
// from rejecting pixels, and Cull Off makes the winding irrelevant. Depth comes from the
// transformed vertex position, colour from the vertices, and the stencil passes store the
// reference value 0.
const char kClearShader[] = R"ZSHADER(Shader "Hidden/Internal-Clear" {
SubShader {
Tags { "Queue"="Overlay" }
Pass {
ColorMask 0 ZWrite Off ZTest Always Cull Off
Program "vp" {
SubProgram "gles " {
Bind "vertex" Vertex
Bind "color" Color
"!!GLES
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec4 _glesColor;
uniform mat4 glstate_matrix_mvp;
varying lowp vec4 xlv_COLOR;
void main() { xlv_COLOR = _glesColor; gl_Position = glstate_matrix_mvp * _glesVertex; }
#endif
#ifdef FRAGMENT
varying lowp vec4 xlv_COLOR;
void main() { gl_FragData[0] = xlv_COLOR; }
#endif
"
}
SubProgram "gles3 " {
Bind "vertex" Vertex
Bind "color" Color
"!!GLES3
#version 300 es
#ifdef VERTEX
in vec4 _glesVertex;
in vec4 _glesColor;
uniform mat4 glstate_matrix_mvp;
out lowp vec4 xlv_COLOR;
void main() { xlv_COLOR = _glesColor; gl_Position = glstate_matrix_mvp * _glesVertex; }
#endif
#ifdef FRAGMENT
in lowp vec4 xlv_COLOR;
layout(location = 0) out mediump vec4 _glesFragData;
void main() { _glesFragData = xlv_COLOR; }
#endif
"
}
SubProgram "metal " {
Bind "vertex" Vertex
Bind "color" Color
ConstBuffer "$Globals" 64
Matrix 0 [glstate_matrix_mvp]
"metal_vs
#include <metal_stdlib>
using namespace metal;
struct Globals { float4x4 glstate_matrix_mvp; };
struct In { float4 position [[attribute(0)]]; float4 color [[attribute(1)]]; };
struct Out { float4 position [[position]]; half4 color; };
vertex Out xlatMtlMain(In in [[stage_in]], constant Globals& globals [[buffer(0)]])
{ Out out; out.position = globals.glstate_matrix_mvp * in.position; out.color = half4(in.color); return out; }
"
}
}
Program "fp" {
SubProgram "gles " {
"!!GLES
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec4 _glesColor;
uniform mat4 glstate_matrix_mvp;
varying lowp vec4 xlv_COLOR;
void main() { xlv_COLOR = _glesColor; gl_Position = glstate_matrix_mvp * _glesVertex; }
#endif
#ifdef FRAGMENT
varying lowp vec4 xlv_COLOR;
void main() { gl_FragData[0] = xlv_COLOR; }
#endif
"
}
SubProgram "gles3 " {
"!!GLES3
#version 300 es
#ifdef VERTEX
in vec4 _glesVertex;
in vec4 _glesColor;
uniform mat4 glstate_matrix_mvp;
out lowp vec4 xlv_COLOR;
void main() { xlv_COLOR = _glesColor; gl_Position = glstate_matrix_mvp * _glesVertex; }
#endif
#ifdef FRAGMENT
in lowp vec4 xlv_COLOR;
layout(location = 0) out mediump vec4 _glesFragData;
void main() { _glesFragData = xlv_COLOR; }
#endif
"
}
SubProgram "metal " {
"metal_fs
#include <metal_stdlib>
using namespace metal;
struct In { half4 color; };
fragment half4 xlatMtlMain(In in [[stage_in]]) { return in.color; }
"
}
}
}
Pass {
ColorMask RGBA ZWrite Off ZTest Always Cull Off
Program "vp" {
SubProgram "gles " {
Bind "vertex" Vertex
Bind "color" Color
"!!GLES
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec4 _glesColor;
uniform mat4 glstate_matrix_mvp;
varying lowp vec4 xlv_COLOR;
void main() { xlv_COLOR = _glesColor; gl_Position = glstate_matrix_mvp * _glesVertex; }
#endif
#ifdef FRAGMENT
varying lowp vec4 xlv_COLOR;
void main() { gl_FragData[0] = xlv_COLOR; }
#endif
"
}
SubProgram "gles3 " {
Bind "vertex" Vertex
Bind "color" Color
"!!GLES3
#version 300 es
#ifdef VERTEX
in vec4 _glesVertex;
in vec4 _glesColor;
uniform mat4 glstate_matrix_mvp;
out lowp vec4 xlv_COLOR;
void main() { xlv_COLOR = _glesColor; gl_Position = glstate_matrix_mvp * _glesVertex; }
#endif
#ifdef FRAGMENT
in lowp vec4 xlv_COLOR;
layout(location = 0) out mediump vec4 _glesFragData;
void main() { _glesFragData = xlv_COLOR; }
#endif
"
}
SubProgram "metal " {
Bind "vertex" Vertex
Bind "color" Color
ConstBuffer "$Globals" 64
Matrix 0 [glstate_matrix_mvp]
"metal_vs
#include <metal_stdlib>
using namespace metal;
struct Globals { float4x4 glstate_matrix_mvp; };
struct In { float4 position [[attribute(0)]]; float4 color [[attribute(1)]]; };
struct Out { float4 position [[position]]; half4 color; };
vertex Out xlatMtlMain(In in [[stage_in]], constant Globals& globals [[buffer(0)]])
{ Out out; out.position = globals.glstate_matrix_mvp * in.position; out.color = half4(in.color); return out; }
"
}
}
Program "fp" {
SubProgram "gles " {
"!!GLES
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec4 _glesColor;
uniform mat4 glstate_matrix_mvp;
varying lowp vec4 xlv_COLOR;
void main() { xlv_COLOR = _glesColor; gl_Position = glstate_matrix_mvp * _glesVertex; }
#endif
#ifdef FRAGMENT
varying lowp vec4 xlv_COLOR;
void main() { gl_FragData[0] = xlv_COLOR; }
#endif
"
}
SubProgram "gles3 " {
"!!GLES3
#version 300 es
#ifdef VERTEX
in vec4 _glesVertex;
in vec4 _glesColor;
uniform mat4 glstate_matrix_mvp;
out lowp vec4 xlv_COLOR;
void main() { xlv_COLOR = _glesColor; gl_Position = glstate_matrix_mvp * _glesVertex; }
#endif
#ifdef FRAGMENT
in lowp vec4 xlv_COLOR;
layout(location = 0) out mediump vec4 _glesFragData;
void main() { _glesFragData = xlv_COLOR; }
#endif
"
}
SubProgram "metal " {
"metal_fs
#include <metal_stdlib>
using namespace metal;
struct In { half4 color; };
fragment half4 xlatMtlMain(In in [[stage_in]]) { return in.color; }
"
}
}
}
Pass {
ColorMask 0 ZWrite On ZTest Always Cull Off
Program "vp" {
SubProgram "gles " {
Bind "vertex" Vertex
Bind "color" Color
"!!GLES
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec4 _glesColor;
uniform mat4 glstate_matrix_mvp;
varying lowp vec4 xlv_COLOR;
void main() { xlv_COLOR = _glesColor; gl_Position = glstate_matrix_mvp * _glesVertex; }
#endif
#ifdef FRAGMENT
varying lowp vec4 xlv_COLOR;
void main() { gl_FragData[0] = xlv_COLOR; }
#endif
"
}
SubProgram "gles3 " {
Bind "vertex" Vertex
Bind "color" Color
"!!GLES3
#version 300 es
#ifdef VERTEX
in vec4 _glesVertex;
in vec4 _glesColor;
uniform mat4 glstate_matrix_mvp;
out lowp vec4 xlv_COLOR;
void main() { xlv_COLOR = _glesColor; gl_Position = glstate_matrix_mvp * _glesVertex; }
#endif
#ifdef FRAGMENT
in lowp vec4 xlv_COLOR;
layout(location = 0) out mediump vec4 _glesFragData;
void main() { _glesFragData = xlv_COLOR; }
#endif
"
}
SubProgram "metal " {
Bind "vertex" Vertex
Bind "color" Color
ConstBuffer "$Globals" 64
Matrix 0 [glstate_matrix_mvp]
"metal_vs
#include <metal_stdlib>
using namespace metal;
struct Globals { float4x4 glstate_matrix_mvp; };
struct In { float4 position [[attribute(0)]]; float4 color [[attribute(1)]]; };
struct Out { float4 position [[position]]; half4 color; };
vertex Out xlatMtlMain(In in [[stage_in]], constant Globals& globals [[buffer(0)]])
{ Out out; out.position = globals.glstate_matrix_mvp * in.position; out.color = half4(in.color); return out; }
"
}
}
Program "fp" {
SubProgram "gles " {
"!!GLES
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec4 _glesColor;
uniform mat4 glstate_matrix_mvp;
varying lowp vec4 xlv_COLOR;
void main() { xlv_COLOR = _glesColor; gl_Position = glstate_matrix_mvp * _glesVertex; }
#endif
#ifdef FRAGMENT
varying lowp vec4 xlv_COLOR;
void main() { gl_FragData[0] = xlv_COLOR; }
#endif
"
}
SubProgram "gles3 " {
"!!GLES3
#version 300 es
#ifdef VERTEX
in vec4 _glesVertex;
in vec4 _glesColor;
uniform mat4 glstate_matrix_mvp;
out lowp vec4 xlv_COLOR;
void main() { xlv_COLOR = _glesColor; gl_Position = glstate_matrix_mvp * _glesVertex; }
#endif
#ifdef FRAGMENT
in lowp vec4 xlv_COLOR;
layout(location = 0) out mediump vec4 _glesFragData;
void main() { _glesFragData = xlv_COLOR; }
#endif
"
}
SubProgram "metal " {
"metal_fs
#include <metal_stdlib>
using namespace metal;
struct In { half4 color; };
fragment half4 xlatMtlMain(In in [[stage_in]]) { return in.color; }
"
}
}
}
Pass {
ColorMask RGBA ZWrite On ZTest Always Cull Off
Program "vp" {
SubProgram "gles " {
Bind "vertex" Vertex
Bind "color" Color
"!!GLES
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec4 _glesColor;
uniform mat4 glstate_matrix_mvp;
varying lowp vec4 xlv_COLOR;
void main() { xlv_COLOR = _glesColor; gl_Position = glstate_matrix_mvp * _glesVertex; }
#endif
#ifdef FRAGMENT
varying lowp vec4 xlv_COLOR;
void main() { gl_FragData[0] = xlv_COLOR; }
#endif
"
}
SubProgram "gles3 " {
Bind "vertex" Vertex
Bind "color" Color
"!!GLES3
#version 300 es
#ifdef VERTEX
in vec4 _glesVertex;
in vec4 _glesColor;
uniform mat4 glstate_matrix_mvp;
out lowp vec4 xlv_COLOR;
void main() { xlv_COLOR = _glesColor; gl_Position = glstate_matrix_mvp * _glesVertex; }
#endif
#ifdef FRAGMENT
in lowp vec4 xlv_COLOR;
layout(location = 0) out mediump vec4 _glesFragData;
void main() { _glesFragData = xlv_COLOR; }
#endif
"
}
SubProgram "metal " {
Bind "vertex" Vertex
Bind "color" Color
ConstBuffer "$Globals" 64
Matrix 0 [glstate_matrix_mvp]
"metal_vs
#include <metal_stdlib>
using namespace metal;
struct Globals { float4x4 glstate_matrix_mvp; };
struct In { float4 position [[attribute(0)]]; float4 color [[attribute(1)]]; };
struct Out { float4 position [[position]]; half4 color; };
vertex Out xlatMtlMain(In in [[stage_in]], constant Globals& globals [[buffer(0)]])
{ Out out; out.position = globals.glstate_matrix_mvp * in.position; out.color = half4(in.color); return out; }
"
}
}
Program "fp" {
SubProgram "gles " {
"!!GLES
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec4 _glesColor;
uniform mat4 glstate_matrix_mvp;
varying lowp vec4 xlv_COLOR;
void main() { xlv_COLOR = _glesColor; gl_Position = glstate_matrix_mvp * _glesVertex; }
#endif
#ifdef FRAGMENT
varying lowp vec4 xlv_COLOR;
void main() { gl_FragData[0] = xlv_COLOR; }
#endif
"
}
SubProgram "gles3 " {
"!!GLES3
#version 300 es
#ifdef VERTEX
in vec4 _glesVertex;
in vec4 _glesColor;
uniform mat4 glstate_matrix_mvp;
out lowp vec4 xlv_COLOR;
void main() { xlv_COLOR = _glesColor; gl_Position = glstate_matrix_mvp * _glesVertex; }
#endif
#ifdef FRAGMENT
in lowp vec4 xlv_COLOR;
layout(location = 0) out mediump vec4 _glesFragData;
void main() { _glesFragData = xlv_COLOR; }
#endif
"
}
SubProgram "metal " {
"metal_fs
#include <metal_stdlib>
using namespace metal;
struct In { half4 color; };
fragment half4 xlatMtlMain(In in [[stage_in]]) { return in.color; }
"
}
}
}
Pass {
ColorMask 0 ZWrite Off ZTest Always Cull Off Stencil { Ref 0 Comp Always Pass Replace }
Program "vp" {
SubProgram "gles " {
Bind "vertex" Vertex
Bind "color" Color
"!!GLES
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec4 _glesColor;
uniform mat4 glstate_matrix_mvp;
varying lowp vec4 xlv_COLOR;
void main() { xlv_COLOR = _glesColor; gl_Position = glstate_matrix_mvp * _glesVertex; }
#endif
#ifdef FRAGMENT
varying lowp vec4 xlv_COLOR;
void main() { gl_FragData[0] = xlv_COLOR; }
#endif
"
}
SubProgram "gles3 " {
Bind "vertex" Vertex
Bind "color" Color
"!!GLES3
#version 300 es
#ifdef VERTEX
in vec4 _glesVertex;
in vec4 _glesColor;
uniform mat4 glstate_matrix_mvp;
out lowp vec4 xlv_COLOR;
void main() { xlv_COLOR = _glesColor; gl_Position = glstate_matrix_mvp * _glesVertex; }
#endif
#ifdef FRAGMENT
in lowp vec4 xlv_COLOR;
layout(location = 0) out mediump vec4 _glesFragData;
void main() { _glesFragData = xlv_COLOR; }
#endif
"
}
SubProgram "metal " {
Bind "vertex" Vertex
Bind "color" Color
ConstBuffer "$Globals" 64
Matrix 0 [glstate_matrix_mvp]
"metal_vs
#include <metal_stdlib>
using namespace metal;
struct Globals { float4x4 glstate_matrix_mvp; };
struct In { float4 position [[attribute(0)]]; float4 color [[attribute(1)]]; };
struct Out { float4 position [[position]]; half4 color; };
vertex Out xlatMtlMain(In in [[stage_in]], constant Globals& globals [[buffer(0)]])
{ Out out; out.position = globals.glstate_matrix_mvp * in.position; out.color = half4(in.color); return out; }
"
}
}
Program "fp" {
SubProgram "gles " {
"!!GLES
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec4 _glesColor;
uniform mat4 glstate_matrix_mvp;
varying lowp vec4 xlv_COLOR;
void main() { xlv_COLOR = _glesColor; gl_Position = glstate_matrix_mvp * _glesVertex; }
#endif
#ifdef FRAGMENT
varying lowp vec4 xlv_COLOR;
void main() { gl_FragData[0] = xlv_COLOR; }
#endif
"
}
SubProgram "gles3 " {
"!!GLES3
#version 300 es
#ifdef VERTEX
in vec4 _glesVertex;
in vec4 _glesColor;
uniform mat4 glstate_matrix_mvp;
out lowp vec4 xlv_COLOR;
void main() { xlv_COLOR = _glesColor; gl_Position = glstate_matrix_mvp * _glesVertex; }
#endif
#ifdef FRAGMENT
in lowp vec4 xlv_COLOR;
layout(location = 0) out mediump vec4 _glesFragData;
void main() { _glesFragData = xlv_COLOR; }
#endif
"
}
SubProgram "metal " {
"metal_fs
#include <metal_stdlib>
using namespace metal;
struct In { half4 color; };
fragment half4 xlatMtlMain(In in [[stage_in]]) { return in.color; }
"
}
}
}
Pass {
ColorMask RGBA ZWrite Off ZTest Always Cull Off Stencil { Ref 0 Comp Always Pass Replace }
Program "vp" {
SubProgram "gles " {
Bind "vertex" Vertex
Bind "color" Color
"!!GLES
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec4 _glesColor;
uniform mat4 glstate_matrix_mvp;
varying lowp vec4 xlv_COLOR;
void main() { xlv_COLOR = _glesColor; gl_Position = glstate_matrix_mvp * _glesVertex; }
#endif
#ifdef FRAGMENT
varying lowp vec4 xlv_COLOR;
void main() { gl_FragData[0] = xlv_COLOR; }
#endif
"
}
SubProgram "gles3 " {
Bind "vertex" Vertex
Bind "color" Color
"!!GLES3
#version 300 es
#ifdef VERTEX
in vec4 _glesVertex;
in vec4 _glesColor;
uniform mat4 glstate_matrix_mvp;
out lowp vec4 xlv_COLOR;
void main() { xlv_COLOR = _glesColor; gl_Position = glstate_matrix_mvp * _glesVertex; }
#endif
#ifdef FRAGMENT
in lowp vec4 xlv_COLOR;
layout(location = 0) out mediump vec4 _glesFragData;
void main() { _glesFragData = xlv_COLOR; }
#endif
"
}
SubProgram "metal " {
Bind "vertex" Vertex
Bind "color" Color
ConstBuffer "$Globals" 64
Matrix 0 [glstate_matrix_mvp]
"metal_vs
#include <metal_stdlib>
using namespace metal;
struct Globals { float4x4 glstate_matrix_mvp; };
struct In { float4 position [[attribute(0)]]; float4 color [[attribute(1)]]; };
struct Out { float4 position [[position]]; half4 color; };
vertex Out xlatMtlMain(In in [[stage_in]], constant Globals& globals [[buffer(0)]])
{ Out out; out.position = globals.glstate_matrix_mvp * in.position; out.color = half4(in.color); return out; }
"
}
}
Program "fp" {
SubProgram "gles " {
"!!GLES
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec4 _glesColor;
uniform mat4 glstate_matrix_mvp;
varying lowp vec4 xlv_COLOR;
void main() { xlv_COLOR = _glesColor; gl_Position = glstate_matrix_mvp * _glesVertex; }
#endif
#ifdef FRAGMENT
varying lowp vec4 xlv_COLOR;
void main() { gl_FragData[0] = xlv_COLOR; }
#endif
"
}
SubProgram "gles3 " {
"!!GLES3
#version 300 es
#ifdef VERTEX
in vec4 _glesVertex;
in vec4 _glesColor;
uniform mat4 glstate_matrix_mvp;
out lowp vec4 xlv_COLOR;
void main() { xlv_COLOR = _glesColor; gl_Position = glstate_matrix_mvp * _glesVertex; }
#endif
#ifdef FRAGMENT
in lowp vec4 xlv_COLOR;
layout(location = 0) out mediump vec4 _glesFragData;
void main() { _glesFragData = xlv_COLOR; }
#endif
"
}
SubProgram "metal " {
"metal_fs
#include <metal_stdlib>
using namespace metal;
struct In { half4 color; };
fragment half4 xlatMtlMain(In in [[stage_in]]) { return in.color; }
"
}
}
}
Pass {
ColorMask 0 ZWrite On ZTest Always Cull Off Stencil { Ref 0 Comp Always Pass Replace }
Program "vp" {
SubProgram "gles " {
Bind "vertex" Vertex
Bind "color" Color
"!!GLES
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec4 _glesColor;
uniform mat4 glstate_matrix_mvp;
varying lowp vec4 xlv_COLOR;
void main() { xlv_COLOR = _glesColor; gl_Position = glstate_matrix_mvp * _glesVertex; }
#endif
#ifdef FRAGMENT
varying lowp vec4 xlv_COLOR;
void main() { gl_FragData[0] = xlv_COLOR; }
#endif
"
}
SubProgram "gles3 " {
Bind "vertex" Vertex
Bind "color" Color
"!!GLES3
#version 300 es
#ifdef VERTEX
in vec4 _glesVertex;
in vec4 _glesColor;
uniform mat4 glstate_matrix_mvp;
out lowp vec4 xlv_COLOR;
void main() { xlv_COLOR = _glesColor; gl_Position = glstate_matrix_mvp * _glesVertex; }
#endif
#ifdef FRAGMENT
in lowp vec4 xlv_COLOR;
layout(location = 0) out mediump vec4 _glesFragData;
void main() { _glesFragData = xlv_COLOR; }
#endif
"
}
SubProgram "metal " {
Bind "vertex" Vertex
Bind "color" Color
ConstBuffer "$Globals" 64
Matrix 0 [glstate_matrix_mvp]
"metal_vs
#include <metal_stdlib>
using namespace metal;
struct Globals { float4x4 glstate_matrix_mvp; };
struct In { float4 position [[attribute(0)]]; float4 color [[attribute(1)]]; };
struct Out { float4 position [[position]]; half4 color; };
vertex Out xlatMtlMain(In in [[stage_in]], constant Globals& globals [[buffer(0)]])
{ Out out; out.position = globals.glstate_matrix_mvp * in.position; out.color = half4(in.color); return out; }
"
}
}
Program "fp" {
SubProgram "gles " {
"!!GLES
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec4 _glesColor;
uniform mat4 glstate_matrix_mvp;
varying lowp vec4 xlv_COLOR;
void main() { xlv_COLOR = _glesColor; gl_Position = glstate_matrix_mvp * _glesVertex; }
#endif
#ifdef FRAGMENT
varying lowp vec4 xlv_COLOR;
void main() { gl_FragData[0] = xlv_COLOR; }
#endif
"
}
SubProgram "gles3 " {
"!!GLES3
#version 300 es
#ifdef VERTEX
in vec4 _glesVertex;
in vec4 _glesColor;
uniform mat4 glstate_matrix_mvp;
out lowp vec4 xlv_COLOR;
void main() { xlv_COLOR = _glesColor; gl_Position = glstate_matrix_mvp * _glesVertex; }
#endif
#ifdef FRAGMENT
in lowp vec4 xlv_COLOR;
layout(location = 0) out mediump vec4 _glesFragData;
void main() { _glesFragData = xlv_COLOR; }
#endif
"
}
SubProgram "metal " {
"metal_fs
#include <metal_stdlib>
using namespace metal;
struct In { half4 color; };
fragment half4 xlatMtlMain(In in [[stage_in]]) { return in.color; }
"
}
}
}
Pass {
ColorMask RGBA ZWrite On ZTest Always Cull Off Stencil { Ref 0 Comp Always Pass Replace }
Program "vp" {
SubProgram "gles " {
Bind "vertex" Vertex
Bind "color" Color
"!!GLES
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec4 _glesColor;
uniform mat4 glstate_matrix_mvp;
varying lowp vec4 xlv_COLOR;
void main() { xlv_COLOR = _glesColor; gl_Position = glstate_matrix_mvp * _glesVertex; }
#endif
#ifdef FRAGMENT
varying lowp vec4 xlv_COLOR;
void main() { gl_FragData[0] = xlv_COLOR; }
#endif
"
}
SubProgram "gles3 " {
Bind "vertex" Vertex
Bind "color" Color
"!!GLES3
#version 300 es
#ifdef VERTEX
in vec4 _glesVertex;
in vec4 _glesColor;
uniform mat4 glstate_matrix_mvp;
out lowp vec4 xlv_COLOR;
void main() { xlv_COLOR = _glesColor; gl_Position = glstate_matrix_mvp * _glesVertex; }
#endif
#ifdef FRAGMENT
in lowp vec4 xlv_COLOR;
layout(location = 0) out mediump vec4 _glesFragData;
void main() { _glesFragData = xlv_COLOR; }
#endif
"
}
SubProgram "metal " {
Bind "vertex" Vertex
Bind "color" Color
ConstBuffer "$Globals" 64
Matrix 0 [glstate_matrix_mvp]
"metal_vs
#include <metal_stdlib>
using namespace metal;
struct Globals { float4x4 glstate_matrix_mvp; };
struct In { float4 position [[attribute(0)]]; float4 color [[attribute(1)]]; };
struct Out { float4 position [[position]]; half4 color; };
vertex Out xlatMtlMain(In in [[stage_in]], constant Globals& globals [[buffer(0)]])
{ Out out; out.position = globals.glstate_matrix_mvp * in.position; out.color = half4(in.color); return out; }
"
}
}
Program "fp" {
SubProgram "gles " {
"!!GLES
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec4 _glesColor;
uniform mat4 glstate_matrix_mvp;
varying lowp vec4 xlv_COLOR;
void main() { xlv_COLOR = _glesColor; gl_Position = glstate_matrix_mvp * _glesVertex; }
#endif
#ifdef FRAGMENT
varying lowp vec4 xlv_COLOR;
void main() { gl_FragData[0] = xlv_COLOR; }
#endif
"
}
SubProgram "gles3 " {
"!!GLES3
#version 300 es
#ifdef VERTEX
in vec4 _glesVertex;
in vec4 _glesColor;
uniform mat4 glstate_matrix_mvp;
out lowp vec4 xlv_COLOR;
void main() { xlv_COLOR = _glesColor; gl_Position = glstate_matrix_mvp * _glesVertex; }
#endif
#ifdef FRAGMENT
in lowp vec4 xlv_COLOR;
layout(location = 0) out mediump vec4 _glesFragData;
void main() { _glesFragData = xlv_COLOR; }
#endif
"
}
SubProgram "metal " {
"metal_fs
#include <metal_stdlib>
using namespace metal;
struct In { half4 color; };
fragment half4 xlatMtlMain(In in [[stage_in]]) { return in.color; }
"
}
}
}
}
Fallback Off
}
)ZSHADER";

// Each entry pairs a file name, the key for lookups, with the shader's text. The key is not the
// name declared inside the text: the clear shader is found as "Internal-Clear.shader", while its
// text calls itself "Hidden/Internal-Clear". To add a shader, add one entry; the count and the
// search both follow the array's size. Keep the names distinct, because the search stops at the
// first match and a second entry of the same name would only be seen by callers that walk the
// table. The last text comes from a function call, so unless that function is constexpr the table
// may be filled only during static initialization, and lookups belong after that.
const BuiltinShaderText kBuiltinShaders[] = {
    {"Internal-ErrorShader.shader", kErrorShader},
    {"Internal-Clear.shader", kClearShader},
    {"Internal-PrePassCollectShadows.shader", GetCollectShadowsShaderText()},
};
} // namespace

// Gives callers the whole table for walking through it, in the order in which the entries are
// written above. The table has no closing null entry, so the count is the only way to know where
// it ends: valid indexes run from 0 to count - 1. Whatever the caller had in count is overwritten,
// never read. The entries have static storage and are constant, so the caller must neither free
// nor change them, and the pointer stays usable while the program runs. Use FindBuiltinShaderText
// instead when a single text is wanted by name.
const BuiltinShaderText* GetBuiltinShaderTexts(size_t& count)
{
    // Dividing the bytes of the whole array by the bytes of one entry gives the number of entries:
    // if an entry takes 16 bytes, the three entries take 48, and 48 / 16 = 3. The result is a
    // compile-time constant that follows the table when an entry is added or removed. It works
    // only because the table is a true array in this file; if kBuiltinShaders were turned into a
    // pointer, sizeof would measure the pointer and the count would be wrong without any error
    // being required.
    count = sizeof(kBuiltinShaders) / sizeof(kBuiltinShaders[0]);
    // The array turns into a pointer to its first entry here and its length is lost from the type,
    // which is why the count has to travel separately. No copy is made, so every call returns the
    // same address.
    return kBuiltinShaders;
}

// Looks up one text by its file name with a linear search through the same table that
// GetBuiltinShaderTexts hands out. The name has to match in full, including the ".shader" ending
// and upper and lower case: "internal-clear.shader" and "Internal-Clear" both find nothing.
// fileName must point to a null-terminated string, since strcmp reads it without a check for null.
// The result is the pointer stored in the table, not a copy, so the caller must not free it, and
// it has to be tested for null before use.
const char* FindBuiltinShaderText(const char* fileName)
{
    // Entries are visited by reference in table order and the first equal name ends the search.
    // strcmp answers 0 for equal strings, hence the comparison with 0; comparing the pointers with
    // == would test addresses and could miss an equal name stored elsewhere. For
    // "Internal-Clear.shader" the first comparison, with "Internal-ErrorShader.shader", differs at
    // the character after "Internal-", the second gives 0, and the clear shader's text is returned
    // without looking at the third entry. With so few entries a plain scan needs no sorted order,
    // so new entries can go anywhere in the table.
    for (const BuiltinShaderText& shader : kBuiltinShaders)
        if (std::strcmp(shader.fileName, fileName) == 0)
            return shader.text;
    // Reached only after every entry has been compared without a match. An unknown name is thus an
    // ordinary result that the caller has to handle, not an error raised here: nothing is logged,
    // and the error shader's text is not substituted.
    return nullptr;
}

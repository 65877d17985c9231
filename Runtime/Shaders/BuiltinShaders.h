#pragma once
// The engine's own shaders as text in the shader description language, with sub-programs for the
// OpenGL ES 2 and 3 devices and for Metal. The data builder writes them into the built-in resources
// under their file names; tests build them directly.
//
//   "Internal-ErrorShader.shader"  what a shader that cannot run draws with: opaque magenta.
//   "Internal-Clear.shader"        eight passes, pass i clearing what the clear flags i ask for
//                                  (bit 0 colour, bit 1 depth, bit 2 stencil) by drawing a quad
//                                  in the immediate-mode vertex colour on the far plane.
//   "Internal-PrePassCollectShadows.shader"  the main directional light's shadow map collected into a
//                                  screen-sized visibility texture (one sample, or 5 x 5 in the
//                                  subshader tagged "ShadowmapFilter"="PCF_5x5").
#include <cstddef>

struct BuiltinShaderText
{
    const char* fileName;
    const char* text;
};

// Every built-in shader, in a fixed order.
const BuiltinShaderText* GetBuiltinShaderTexts(size_t& count);
// The text of the built-in shader with that file name; null when there is none.
const char* FindBuiltinShaderText(const char* fileName);

// The text of "Standard", the default lit shader. It is not a built-in resource: the data builder
// lists it in the build's shader list, where the default materials find it by name.
const char* GetStandardShaderText();

// The text of "Hidden/Internal-PrePassCollectShadows", the screen-space shadow collection.
const char* GetCollectShadowsShaderText();

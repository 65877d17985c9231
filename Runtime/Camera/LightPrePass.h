#pragma once
// The light pre-pass loop (rendering path 2): the objects' pre-pass base passes write normals and
// specular power into "Deferred NormalsSpec" (built-in slot 7) with the deferred stencil layout; the
// lights are accumulated from it into the "Light Buffer" (slot 8) by the deferred light stage with the
// legacy deferred material (pass 0, or pass 1 in HDR); the final passes draw every object again,
// reading the light buffer. Without any light drawn a 16x16 "Fake Light Buffer" (white, black in HDR)
// stands in. On the OpenGL ES 2.0 renderer the base passes are drawn a second time into
// "Deferred BasePassDepth" (slot 6), the camera's depth texture there. Dynamic batching is never
// asked for. Objects without a pre-pass subshader come back in the forward list.
//
// Main thread; the sort as in DeferredShading.h.
#include "Runtime/Camera/DeferredShading.h"

// Path 2's opaque list; the outputs as the deferred shading loop's.
void RenderPrePassLighting(RenderLoop& loop, RenderObjectList& opaqueObjects, RenderObjectList& forwardObjects,
                           DeferredLoopOutputs& outputs);
// The legacy deferred material of the graphics settings (at least two passes), or null.
Material* GetLegacyDeferredMaterial();
void CleanupLegacyDeferredMaterial();

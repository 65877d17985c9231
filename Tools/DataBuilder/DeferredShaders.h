#pragma once
// The texts of the deferred paths' built-in shaders: deferred shading (pass 0 lights one light, pass 1
// writes the lighting buffer into the camera target), deferred reflections (pass 0 draws a probe, pass 1
// adds the reflections to the lighting buffer), the light pre-pass lighting (pass 0 without HDR, pass 1
// with it) and "Hidden/Internal-CombineDepthNormals". OpenGL ES 2 and 3 sub-programs; the passes whose
// output the camera's HDR switch changes have a "ZENTU_HDR_ON" variant.
const char* GetDeferredShadingShaderText();
const char* GetDeferredReflectionsShaderText();
const char* GetLegacyDeferredShaderText();
const char* GetCombineDepthNormalsShaderText();

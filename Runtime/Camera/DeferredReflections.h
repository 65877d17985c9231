#pragma once
// The reflections stage of the deferred shading loop: between the geometry pass and the lights, the
// default reflection is drawn over the whole screen into "Deferred Reflections" (built-in slot 14),
// then every active reflection probe as a box volume blended over it (less important and larger
// probes first), and the buffer is added to the lighting buffer.
//
// Main thread. The material is made on first use and kept; the buffer is a temporary of the camera's
// render.
#include "Runtime/Camera/DeferredLightingServices.h"

class RenderLoop;
class RenderTexture;
class RenderTextureTarget;

// Importance ascending, then the squared length of the half box size descending (larger probes first,
// smaller ones blend over them).
bool CompareReflectionProbes(const DeferredReflectionProbe& a, const DeferredReflectionProbe& b);
// The w carried by zentu_SpecCube1_ProbePosition: the blend distance, at least 0.001.
float ReflectionBlendDistanceCarrier(float blendDistance);
// The buffer format: 2 in HDR when the device has it, else 8 when it has that, else 0.
int DeferredReflectionsFormat(bool hdr);

// Null, with the warning "Failed to create deferred reflections materials" or "Failed to create
// RenderTexture with format %d", when reflections cannot be drawn.
RenderTexture* RenderDeferredReflections(RenderLoop& loop, RenderTextureTarget* target);
// Adds the buffer to the lighting target (only when the reflections shader has a second pass).
void ComposeDeferredReflections(RenderLoop& loop, RenderTexture* buffer, RenderTextureTarget* lightingTarget);
void CleanupDeferredReflectionsMaterial();

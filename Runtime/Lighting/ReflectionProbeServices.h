#pragma once
// Connects the reflection-probe manager to the camera library, which cannot see it: the probes render
// through the camera's cube rendering and cube filters, the manager updates once per frame after the
// off-screen cameras (so probes see this frame's render textures but are ready before any on-screen
// camera), and the render loops take every renderer's blended probes from it. Installed with the
// render settings' class and removed at its clean-up.
//
// Main thread only.
#include "Runtime/Camera/PerObjectLighting.h"
#include "Runtime/Lighting/ReflectionProbeBlending.h"

void InstallReflectionProbeServices();
void RemoveReflectionProbeServices();

// The record the render loops apply for a renderer: slot k's position carries the box-projection flag
// in w.
void ToReflectionProbePair(const ReflectionProbeBlendData& data, ReflectionProbePair& out);

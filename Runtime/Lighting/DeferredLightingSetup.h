#pragma once
// The deferred loops' view of the lighting library: light values, the spot cookie, probe lighting,
// fades, ambient, the light manager's culling masks, reflection probes and the scene fog, handed to
// the camera library's DeferredLightingServices at the lighting module's start-up.
//
// Main thread (render loops).
#include "Runtime/Camera/DeferredLightingServices.h"

// Fills the deferred loops' services (start-up of the lighting module).
void InstallDeferredLightingServices();

// The light's values as the deferred light pass reads them; false when the record has no light.
bool GetDeferredLightValues(const CulledLight& light, DeferredLightValues& out);
// The AND of every managed light's non-zero culling mask; all ones without such a light.
uint32_t AndOfLightCullingMasks();

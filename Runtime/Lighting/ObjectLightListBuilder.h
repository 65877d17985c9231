#pragma once
// Per-object light selection for the forward and vertex-lit render loops: from the culled lights that
// reach one renderer (highest importance first) to its main light, per-pixel, per-vertex and
// spherical-harmonics lights with the fades of the last pixel and vertex light, written as an
// ObjectLightList at the end of the loop's byte buffer. The loops reach these through
// ForwardLightingHooks (InstallForwardLightingServices).
//
// Main thread (render loops). No allocation apart from the buffer growing and, for renderers lit by
// off-screen lights, one temporary copy of the entries.
#include <cstddef>
#include <cstdint>

#include "Runtime/Camera/ForwardLightingHooks.h"
#include "Runtime/Camera/SceneCulling.h"

// The importance bias of a render mode: 0 for automatic, +1000 for important, -1000 for not important.
// The 1000 of mode 1 is also the span beyond which no fade is computed. Modes outside 0-2 give 0.
float LightRenderModeBias(int mode);

void BuildObjectLightList(dynamic_array<uint8_t>& buffer, const ObjectLightPair* entries, size_t count,
                          const CulledLightSet& set, const VisibleNode& node, const ObjectLightListParams& params);
// Adds one light, scaled by weight, to the list's spherical harmonics as a directional light.
void AddLightToObjectSH(const VisibleNode& node, const CulledLight& light, ObjectLightList& list, float weight);
// The first min(count, 8) entries' lights.
void BuildVertexLitLightList(dynamic_array<uint8_t>& buffer, const CulledLightSet& set, size_t count,
                             const ObjectLightPair* entries);

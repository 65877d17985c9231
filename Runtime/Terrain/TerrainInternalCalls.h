#pragma once
// The keys and forms of the natives of the managed terrain API (ZentuEngine.Terrain and TerrainData),
// in the bridge's list form. The terrain library defines and registers them with its module; until it
// is built, a script that calls one gets MissingMethodException.
//
// Main thread (scripts). A null or destroyed receiver raises NullReferenceException; the active
// terrain is null while the scene has none.
#include "Runtime/Core/Math/Vector3.h"

namespace System
{
class Object;
} // namespace System

// clang-format off
#define ZENTU_TERRAIN_INTERNAL_CALLS(X) \
    X(TerrainData_INTERNAL_get_size, "ZentuEngine.TerrainData::INTERNAL_get_size", void, (System::Object * self, Vector3f * value)) \
    X(Terrain_get_terrainData, "ZentuEngine.Terrain::get_terrainData", System::Object*, (System::Object * self)) \
    X(Terrain_get_activeTerrain, "ZentuEngine.Terrain::get_activeTerrain", System::Object*, ())
// clang-format on

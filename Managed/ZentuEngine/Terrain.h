#pragma once
// The managed terrain API scripts use: ZentuEngine.Terrain (its data, the scene's active terrain) and
// TerrainData's size. Natives: Runtime/Terrain/TerrainInternalCalls.h.
//
// Main thread.
#include "Managed/ZentuEngine/Component.h"
#include "Managed/ZentuEngine/ValueTypes.h"

namespace ZentuEngine
{
class TerrainData : public Object
{
    ZM_CLASS(TerrainData, Object)
public:
    void ctor() { Object::ctor(); }
    Vector3 get_size();
};

class Terrain : public Component
{
    ZM_CLASS(Terrain, Component)
public:
    void ctor() { Component::ctor(); }
    TerrainData* get_terrainData();
    // Null while the scene has no terrain.
    static Terrain* get_activeTerrain();
};
} // namespace ZentuEngine

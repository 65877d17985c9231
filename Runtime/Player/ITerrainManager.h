#pragma once
// ITerrainManager: the terrain module's manager (TerrainManager). Culling and rendering reach the
// terrains through it, the lightmap settings move the terrains' lightmap indices when lightmaps
// are merged or removed, and a renderer whose reflection-probe anchor is a terrain blends the probes
// around the terrain's bounds. Main thread.
#include <cstdint>

class GameObject;
class LoadedObjectAwakeQueue;
struct AABB;

// A shift of lightmap indices: every index at or above firstIndex (and below the reserved 0xFFFE)
// moves by delta. apply false means no change.
struct LightmapIndexShift
{
    bool apply;
    uint16_t firstIndex;
    int32_t delta;
};

class ITerrainManager
{
public:
    virtual ~ITerrainManager() = default;
    // Adds the offsets to the lightmap indices of every terrain among the loaded objects, leaving the
    // reserved values 0xFFFE and 0xFFFF alone.
    virtual void OffsetLoadedTerrainLightmapIndices(LoadedObjectAwakeQueue& queue, int lightmapOffset,
                                                    int atlasOffset) = 0;
    // Applies the shifts to every terrain the manager holds.
    virtual void ShiftTerrainLightmapIndices(const LightmapIndexShift& lightmaps, const LightmapIndexShift& atlases) = 0;
    // The world bounds of the terrain on gameObject; false when it has none.
    virtual bool GetTerrainBounds(GameObject& gameObject, AABB& bounds) = 0;
};

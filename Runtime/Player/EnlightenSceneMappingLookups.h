#pragma once
// Lookups over the scene's global-illumination mapping (EnlightenSceneMapping) that the lighting,
// the global-illumination manager and the terrain ask while they render: a renderer's record, its
// system and atlas, the renderers of a system, the system of an input-system hash, a terrain's
// chunk grid and a renderer's dynamic-lightmap scale and offset.
//
// Every lookup answers "none" (null, -1 or false) for an id or index the mapping does not hold.
// Main thread, like the mapping.
#include <cstdint>

#include "Runtime/Player/EnlightenSceneMapping.h"

// The record of a renderer (the first in scene order when two share an instance ID); null when none.
const EnlightenRendererInformation* FindEnlightenRenderer(const EnlightenSceneMapping& mapping,
                                                          int32_t rendererInstanceID);
// The system and atlas indices of a renderer; false when the renderer or its system is unknown.
bool FindEnlightenSystemAndAtlas(const EnlightenSceneMapping& mapping, int32_t rendererInstanceID,
                                 int32_t& systemIndex, int32_t& atlasIndex);
// The first renderer record of a system and the number of its renderers; null and 0 for an index
// out of range.
const EnlightenRendererInformation* GetEnlightenSystemRenderers(const EnlightenSceneMapping& mapping,
                                                                int32_t systemIndex, uint32_t& rendererCount);
// The system whose input-system hash equals the hash in both halves; -1 when none.
int32_t FindEnlightenSystemByInputHash(const EnlightenSceneMapping& mapping, const Hash128& inputSystemHash);
// The atlas entry of a system; null for an unknown system or atlas index.
const EnlightenSystemAtlasInformation* GetEnlightenSystemAtlas(const EnlightenSceneMapping& mapping,
                                                               int32_t systemIndex);
// The terrain chunk entry whose first system's renderer is the terrain: its first system and chunk
// counts. False when the terrain has none.
bool FindEnlightenTerrainChunks(const EnlightenSceneMapping& mapping, int32_t terrainInstanceID, int32_t& systemIndex,
                                int32_t& chunksX, int32_t& chunksY);

// Where a terrain patch lies in its terrain's lightmap: size (w, h) and position (x, y).
struct TerrainPatchLightmapRect
{
    float width;
    float height;
    float x;
    float y;
};
// The renderer's dynamicLightmapSTInSystem, or, for a patch of a terrain renderer,
// (sx / w, sy / h, ox - sx x px / w, oy - sy x py / h).
Vector4f GetEnlightenDynamicLightmapST(const EnlightenRendererInformation& renderer,
                                       const TerrainPatchLightmapRect* patch);

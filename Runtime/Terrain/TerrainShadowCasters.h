#pragma once
// The terrain's patches as shadow casters of a light. The shadow maps ask every registered module for
// casters of its own (GetShadowCasterCallbacks); the terrain answers with nodes of the culling output's
// terrain renderer list (kCullSourceTerrainRenderers).
//
// There is no terrain runtime yet: which terrain nodes cast into a light is answered by a caster
// source that the terrain manager will set; until then only tests set one. Without a source the
// terrain adds nothing. Main thread.
#include <cstddef>
#include <cstdint>

struct CullResults;
struct RendererCullData;
struct ShadowedLight;

// Writes at most capacity indices into the terrain node list that cast shadows for the light; answers
// how many it wrote.
typedef size_t (*TerrainShadowCasterSource)(const ShadowedLight& light, const RendererCullData& terrainNodes,
                                            int32_t* indices, size_t capacity);

// Null removes the source.
void SetTerrainShadowCasterSource(TerrainShadowCasterSource source);
// Adds (removes) the terrain to (from) the shadow maps' caster callbacks.
void RegisterTerrainShadowCasters();
void UnregisterTerrainShadowCasters();
// The callback: appends the source's casters to the light's terrain caster list, within its reserve
// (indices outside the terrain node list are dropped).
void AddTerrainShadowCasters(ShadowedLight& light, const CullResults& results);

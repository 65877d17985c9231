/*
 * Lets an installed source pick a light's terrain casters and appends them to that light's index
 * list. The source writes straight into the list's unused reserve, so no temporary buffer is
 * needed. Registering the callback and setting the source are independent steps; the callback
 * returns early while no source is set.
 */
#include "Runtime/Terrain/TerrainShadowCasters.h"

#include <algorithm>

#include "Runtime/Camera/CulledLights.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Lighting/ShadowMaps.h"

namespace
{
TerrainShadowCasterSource s_Source = nullptr;
} // namespace

void SetTerrainShadowCasterSource(TerrainShadowCasterSource source)
{
    s_Source = source;
}

void RegisterTerrainShadowCasters()
{
    GetShadowCasterCallbacks().Register(&AddTerrainShadowCasters);
}

void UnregisterTerrainShadowCasters()
{
    GetShadowCasterCallbacks().Unregister(&AddTerrainShadowCasters);
}

void AddTerrainShadowCasters(ShadowedLight& light, const CullResults& results)
{
    IndexList& list = light.casterLists[kCullSourceTerrainRenderers];
    const RendererCullData& nodes = results.sceneCullParameters.renderers[kCullSourceTerrainRenderers];
    if (s_Source == nullptr || list.indices == nullptr || list.size >= list.reservedSize)
        return;
    int32_t* free = list.indices + list.size;
    const size_t written = s_Source(light, nodes, free, size_t(list.reservedSize - list.size));
    // A source answering more than it was given room for or naming nodes the list does not hold adds
    // only what is valid.
    const size_t limit = std::min(written, size_t(list.reservedSize - list.size));
    size_t kept = 0;
    // Compacts in place: kept never passes i, so no unread index is overwritten. With 5 nodes, the
    // answer 3, 9, -1, 4 becomes 3, 4 and the list grows by 2.
    for (size_t i = 0; i < limit; ++i)
        if (free[i] >= 0 && size_t(free[i]) < nodes.count)
            free[kept++] = free[i];
    list.size += int32_t(kept);
}

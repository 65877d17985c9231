/*
 * Answers questions about an EnlightenSceneMapping by following its indices: instance ID to
 * renderer record, record to system, system to its atlas or its run of renderers. An index is
 * compared with the size of its table before it is used there, so tables that disagree give "none"
 * instead of a read past the end. Returned pointers lead into the mapping's own vectors and hold
 * only until those vectors change.
 */
#include "Runtime/Player/EnlightenSceneMappingLookups.h"

const EnlightenRendererInformation* FindEnlightenRenderer(const EnlightenSceneMapping& mapping,
                                                          int32_t rendererInstanceID)
{
    const int index = mapping.FindRendererIndex(rendererInstanceID);
    // The lookup is stored apart from the records, so its index is checked against the current
    // record count. The -1 of a missing renderer fails the first test, before the cast to size_t.
    return index >= 0 && size_t(index) < mapping.GetRenderers().size() ? &mapping.GetRenderers()[size_t(index)]
                                                                        : nullptr;
}

bool FindEnlightenSystemAndAtlas(const EnlightenSceneMapping& mapping, int32_t rendererInstanceID,
                                 int32_t& systemIndex, int32_t& atlasIndex)
{
    const EnlightenRendererInformation* renderer = FindEnlightenRenderer(mapping, rendererInstanceID);
    if (renderer == nullptr || renderer->systemId < 0 || size_t(renderer->systemId) >= mapping.GetSystems().size())
        return false;
    systemIndex = renderer->systemId;
    // Passed on as stored; GetEnlightenSystemAtlas is the lookup that compares it with the atlas
    // table.
    atlasIndex = mapping.GetSystems()[size_t(renderer->systemId)].atlasIndex;
    return true;
}

const EnlightenRendererInformation* GetEnlightenSystemRenderers(const EnlightenSceneMapping& mapping,
                                                                int32_t systemIndex, uint32_t& rendererCount)
{
    rendererCount = 0;
    if (systemIndex < 0 || size_t(systemIndex) >= mapping.GetSystems().size())
        return nullptr;
    const EnlightenSystemInformation& system = mapping.GetSystems()[size_t(systemIndex)];
    // The start is tested first so that the subtraction cannot wrap. With 10 records, a system
    // starting at 8 with size 4 is refused, because 4 > 10 - 8.
    const size_t rendererTotal = mapping.GetRenderers().size();
    // A corrupt range must not reach past the records.
    if (system.rendererIndex >= rendererTotal || system.rendererSize > rendererTotal - system.rendererIndex)
        return nullptr;
    rendererCount = system.rendererSize;
    return &mapping.GetRenderers()[system.rendererIndex];
}

int32_t FindEnlightenSystemByInputHash(const EnlightenSceneMapping& mapping, const Hash128& inputSystemHash)
{
    const std::vector<EnlightenSystemInformation>& systems = mapping.GetSystems();
    for (size_t i = 0; i < systems.size(); ++i)
    {
        if (systems[i].inputSystemHash.u64[0] == inputSystemHash.u64[0] &&
            systems[i].inputSystemHash.u64[1] == inputSystemHash.u64[1])
            return int32_t(i);
    }
    return -1;
}

const EnlightenSystemAtlasInformation* GetEnlightenSystemAtlas(const EnlightenSceneMapping& mapping,
                                                               int32_t systemIndex)
{
    if (systemIndex < 0 || size_t(systemIndex) >= mapping.GetSystems().size())
        return nullptr;
    const int32_t atlas = mapping.GetSystems()[size_t(systemIndex)].atlasIndex;
    if (atlas < 0 || size_t(atlas) >= mapping.GetSystemAtlases().size())
        return nullptr;
    return &mapping.GetSystemAtlases()[size_t(atlas)];
}

bool FindEnlightenTerrainChunks(const EnlightenSceneMapping& mapping, int32_t terrainInstanceID, int32_t& systemIndex,
                                int32_t& chunksX, int32_t& chunksY)
{
    for (const EnlightenTerrainChunksInformation& chunks : mapping.GetTerrainChunks())
    {
        uint32_t rendererCount = 0;
        const EnlightenRendererInformation* first =
            GetEnlightenSystemRenderers(mapping, chunks.firstSystemId, rendererCount);
        // An empty system can still yield a non-null pointer, hence the separate count test.
        if (first == nullptr || rendererCount == 0 || first->renderer.GetInstanceID() != terrainInstanceID)
            continue;
        systemIndex = chunks.firstSystemId;
        chunksX = chunks.numChunksInX;
        chunksY = chunks.numChunksInY;
        return true;
    }
    return false;
}

Vector4f GetEnlightenDynamicLightmapST(const EnlightenRendererInformation& renderer,
                                       const TerrainPatchLightmapRect* patch)
{
    const Vector4f& st = renderer.dynamicLightmapSTInSystem;
    if (patch == nullptr)
        return st;
    // Stretches the patch's part of the terrain over the renderer's whole rectangle. On x, scale
    // 0.5, offset 0.25 and a patch of width 0.25 at 0.5 give scale 2 and offset -0.75, so the
    // patch's edges 0.5 and 0.75 land on 0.25 and 0.75.
    return Vector4f(st.x / patch->width, st.y / patch->height, st.z - st.x * patch->x / patch->width,
                    st.w - st.y * patch->y / patch->height);
}

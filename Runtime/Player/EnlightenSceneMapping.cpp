/*
 * Merges the lighting records of several scenes into common lists and takes single scenes out
 * again. AppendScene adds another mapping's lists at the end and raises their indices by the old
 * list sizes; RemoveScene cuts a scene's block out and lowers the indices behind it.
 * m_SceneSystemRanges says which systems belong to a scene, and the renderer and atlas blocks are
 * found through those systems, so each scene's records must stay together and in the same scene
 * order. The sorted renderer lookup is derived from m_Renderers and has to be rebuilt whenever
 * that list changes.
 */
#include "Runtime/Player/EnlightenSceneMapping.h"

#include <algorithm>

#include "Runtime/Objects/Transform/MathSerializeTraits.h"
#include "Runtime/Serialization/Hash128SerializeTraits.h"
#include "Runtime/Serialization/TransferKindsAll.h"

namespace
{
// Clamps a stored index into [low, count]: mappings come from files, and a damaged one must not make
// a removal reach outside its lists.
size_t ClampIndex(int64_t index, size_t low, size_t count)
{
    // The 64-bit parameter takes unsigned indices and sums without wrapping. A start of 4 with 10
    // entries in a list of 9 becomes the range 4 to 9. low must not exceed count; callers pass 0
    // or a value already clamped to the same count.
    return size_t(std::clamp<int64_t>(index, int64_t(low), int64_t(count)));
}

// Removes the half-open range from first to end; equal bounds remove nothing. Needs first <= end
// <= size, which ClampIndex provides.
template <class T>
void EraseRange(std::vector<T>& list, size_t first, size_t end)
{
    list.erase(list.begin() + ptrdiff_t(first), list.begin() + ptrdiff_t(end));
}
} // namespace

template <class TransferFunction>
void EnlightenRendererInformation::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(renderer, "renderer");
    transfer.Transfer(dynamicLightmapSTInSystem, "dynamicLightmapSTInSystem");
    transfer.Transfer(systemId, "systemId");
    transfer.Transfer(instanceHash, "instanceHash");
}

template <class TransferFunction>
void EnlightenSystemInformation::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(rendererIndex, "rendererIndex");
    transfer.Transfer(rendererSize, "rendererSize");
    transfer.Transfer(atlasIndex, "atlasIndex");
    transfer.Transfer(atlasOffsetX, "atlasOffsetX");
    transfer.Transfer(atlasOffsetY, "atlasOffsetY");
    transfer.Transfer(inputSystemHash, "inputSystemHash");
    transfer.Transfer(radiositySystemHash, "radiositySystemHash");
}

template <class TransferFunction>
void EnlightenSystemAtlasInformation::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(atlasSize, "atlasSize");
    transfer.Transfer(atlasHash, "atlasHash");
    transfer.Transfer(firstSystemId, "firstSystemId");
}

template <class TransferFunction>
void EnlightenTerrainChunksInformation::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(firstSystemId, "firstSystemId");
    transfer.Transfer(numChunksInX, "numChunksInX");
    transfer.Transfer(numChunksInY, "numChunksInY");
}

template <class TransferFunction>
void EnlightenSceneMapping::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Renderers, "m_Renderers");
    transfer.Transfer(m_Systems, "m_Systems");
    transfer.Transfer(m_SystemAtlases, "m_SystemAtlases");
    transfer.Transfer(m_TerrainChunks, "m_TerrainChunks");
    // The lookup is not stored, so it has to be built from the renderers just read.
    if constexpr (TransferFunction::kIsReading)
        RebuildRendererLookup();
}

ZENTU_INSTANTIATE_TRANSFER(EnlightenRendererInformation)
ZENTU_INSTANTIATE_TRANSFER(EnlightenSystemInformation)
ZENTU_INSTANTIATE_TRANSFER(EnlightenSystemAtlasInformation)
ZENTU_INSTANTIATE_TRANSFER(EnlightenTerrainChunksInformation)
ZENTU_INSTANTIATE_TRANSFER(EnlightenSceneMapping)

void EnlightenSceneMapping::ResetSceneRanges(int32_t sceneHandle)
{
    // Ranges count systems only; RemoveScene works out the other lists' blocks from them.
    ResetSceneLightmapRanges(sceneHandle, int32_t(m_Systems.size()), m_SceneSystemRanges);
}

int EnlightenSceneMapping::FindSceneRange(int32_t sceneHandle) const
{
    return FindSceneLightmapRange(m_SceneSystemRanges, sceneHandle);
}

void EnlightenSceneMapping::AppendScene(int32_t sceneHandle, const EnlightenSceneMapping& other)
{
    // The sizes are taken before anything is appended, since they are the offsets for the incoming
    // indices: with 5 systems present, an incoming systemId of 2 becomes 7. other must be a
    // different object, because the loops below would otherwise grow the list they walk.
    int32_t systemBase = int32_t(m_Systems.size());
    uint32_t rendererBase = uint32_t(m_Renderers.size());
    int32_t atlasBase = int32_t(m_SystemAtlases.size());
    AppendSceneRange(sceneHandle, systemBase, int32_t(other.m_Systems.size()), m_SceneSystemRanges);

    for (EnlightenRendererInformation renderer : other.m_Renderers)
    {
        renderer.systemId += systemBase;
        m_Renderers.push_back(renderer);
    }
    for (EnlightenSystemInformation system : other.m_Systems)
    {
        // Each index moves by the size of the list it points into: with 12 renderers and 3 atlases
        // present, a system with indices 0 and 0 gets 12 and 3.
        system.rendererIndex += rendererBase;
        system.atlasIndex += atlasBase;
        m_Systems.push_back(system);
    }
    for (EnlightenSystemAtlasInformation atlas : other.m_SystemAtlases)
    {
        atlas.firstSystemId += systemBase;
        m_SystemAtlases.push_back(atlas);
    }
    for (EnlightenTerrainChunksInformation chunks : other.m_TerrainChunks)
    {
        chunks.firstSystemId += systemBase;
        m_TerrainChunks.push_back(chunks);
    }
    RebuildRendererLookup();
}

// Takes a position in m_SceneSystemRanges, not a scene handle. A position outside the list changes
// nothing and returns the default shift.
SceneRemovalShift EnlightenSceneMapping::RemoveScene(int rangePosition)
{
    SceneRemovalShift shift;
    if (rangePosition < 0 || size_t(rangePosition) >= m_SceneSystemRanges.size())
        return shift;
    const SceneDataRange range = m_SceneSystemRanges[size_t(rangePosition)];
    // Has to be read before the range is erased, as the list is shorter afterwards.
    const bool wasLast = size_t(rangePosition) + 1 == m_SceneSystemRanges.size();

    // The removed block: the range's systems, their renderers (one run, by the invariant) and the
    // atlases from the first system's to the last system's.
    size_t firstSystem = ClampIndex(range.firstIndex, 0, m_Systems.size());
    // Widened before the addition, so that large values from a damaged range cannot overflow 32
    // bits before they are clamped.
    size_t endSystem = ClampIndex(int64_t(range.firstIndex) + range.numIndices, firstSystem, m_Systems.size());
    size_t firstRenderer = 0, endRenderer = 0, firstAtlas = 0, endAtlas = 0;
    // A scene without systems has no first or last one to read; the bounds then stay 0, nothing is
    // erased from these lists and the shifts below subtract 0.
    if (endSystem > firstSystem)
    {
        const EnlightenSystemInformation& first = m_Systems[firstSystem];
        const EnlightenSystemInformation& last = m_Systems[endSystem - 1];
        firstRenderer = ClampIndex(first.rendererIndex, 0, m_Renderers.size());
        // The run ends where the last system's renderers end: if the first system starts at 4 and
        // the last at 9 with 3 renderers, 4 to 11 are removed.
        endRenderer = ClampIndex(int64_t(last.rendererIndex) + last.rendererSize, firstRenderer, m_Renderers.size());
        firstAtlas = ClampIndex(first.atlasIndex, 0, m_SystemAtlases.size());
        endAtlas = ClampIndex(int64_t(last.atlasIndex) + 1, firstAtlas, m_SystemAtlases.size());
    }
    // Counted from the clamped bounds, so the shifts match what is really erased even when the
    // stored values were damaged.
    const int32_t removedSystems = int32_t(endSystem - firstSystem);
    const int32_t removedRenderers = int32_t(endRenderer - firstRenderer);
    const int32_t removedAtlases = int32_t(endAtlas - firstAtlas);

    EraseRange(m_Renderers, firstRenderer, endRenderer);
    EraseRange(m_Systems, firstSystem, endSystem);
    EraseRange(m_SystemAtlases, firstAtlas, endAtlas);
    m_SceneSystemRanges.erase(m_SceneSystemRanges.begin() + rangePosition);
    // Chunks are picked by system id rather than by a run of their own. This must happen before
    // the ids are lowered, while they still use the numbering of firstSystem and endSystem.
    std::erase_if(m_TerrainChunks,
                  [&](const EnlightenTerrainChunksInformation& chunks)
                  { return chunks.firstSystemId >= int64_t(firstSystem) && chunks.firstSystemId < int64_t(endSystem); });

    // Everything after the block moves down.
    for (size_t i = firstRenderer; i < m_Renderers.size(); ++i)
        m_Renderers[i].systemId -= removedSystems;
    // After the erase, the old start of the block holds the first record behind it, so starting
    // there adjusts just the followers. With systems 2 to 4 removed, old system 5 now sits at 2,
    // and ids naming it drop by 3.
    for (size_t i = firstSystem; i < m_Systems.size(); ++i)
    {
        m_Systems[i].rendererIndex -= uint32_t(removedRenderers);
        m_Systems[i].atlasIndex -= removedAtlases;
    }
    for (size_t i = size_t(rangePosition); i < m_SceneSystemRanges.size(); ++i)
        m_SceneSystemRanges[i].firstIndex -= removedSystems;
    for (size_t i = firstAtlas; i < m_SystemAtlases.size(); ++i)
        m_SystemAtlases[i].firstSystemId -= removedSystems;
    // The chunk list is not cut as a block, so the whole list is walked and only ids from behind
    // the removed systems are lowered.
    for (EnlightenTerrainChunksInformation& chunks : m_TerrainChunks)
    {
        if (chunks.firstSystemId >= int64_t(endSystem))
            chunks.firstSystemId -= removedSystems;
    }
    RebuildRendererLookup();

    // Tells the caller how to correct atlas indices held elsewhere. firstIndexAfter uses the
    // numbering before the removal: with atlases 2 and 3 removed it is 4 and delta is -2, so old
    // atlas 4 is now 2. Behind the last scene there is nothing to correct.
    if (!wasLast)
    {
        shift.changed = true;
        shift.firstIndexAfter = int32_t(endAtlas);
        shift.delta = -removedAtlases;
    }
    return shift;
}

// Builds pairs of instance ID and position in m_Renderers, sorted by ID with duplicates dropped:
// IDs 30, 10, 30 give (10, 1) and (30, 0).
void EnlightenSceneMapping::RebuildRendererLookup()
{
    m_RendererLookup.clear();
    m_RendererLookup.reserve(m_Renderers.size());
    for (size_t i = 0; i < m_Renderers.size(); ++i)
        m_RendererLookup.push_back({m_Renderers[i].renderer.GetInstanceID(), int32_t(i)});
    // Stable, so that the first record of an instance ID is the one kept.
    std::stable_sort(m_RendererLookup.begin(), m_RendererLookup.end(),
                     [](const RendererLookupEntry& a, const RendererLookupEntry& b) { return a.first < b.first; });
    // Compares neighbours only, so it depends on the sort having brought equal IDs together.
    auto last = std::unique(m_RendererLookup.begin(), m_RendererLookup.end(),
                            [](const RendererLookupEntry& a, const RendererLookupEntry& b) { return a.first == b.first; });
    m_RendererLookup.erase(last, m_RendererLookup.end());
}

// Binary search over the sorted lookup. The search stops at the first ID that is not smaller,
// which may be another ID or the end, hence both tests: with 10 and 30 listed, 20 stops at 30 and
// gives -1.
int EnlightenSceneMapping::FindRendererIndex(int32_t rendererInstanceID) const
{
    auto found = std::lower_bound(m_RendererLookup.begin(), m_RendererLookup.end(), rendererInstanceID,
                                  [](const RendererLookupEntry& entry, int32_t id) { return entry.first < id; });
    return found != m_RendererLookup.end() && found->first == rendererInstanceID ? found->second : -1;
}

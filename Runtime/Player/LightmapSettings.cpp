/*
 * Keeps the lighting data of the loaded scenes consistent and answers renderers' lookups from
 * cached texture IDs. An additive load first offsets the new objects' indices by the current list
 * sizes, then appends the lists and destroys the loaded manager; an unload removes the scene's
 * block and moves higher indices down by its length. RebuildLightmapTextureTable follows each
 * append and removal, so a lightmap index and its table entry stay matched. Renderers, textures,
 * probes and terrains are reached through the shared s_Services table, whose entries are tested
 * for null before use.
 */
#include "Runtime/Player/LightmapSettings.h"

#include <algorithm>
#include <type_traits>

#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Core/Utilities/StringUtilities.h"
#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Objects/LoadedObjectAwakeQueue.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Objects/ObjectDestruction.h"
#include "Runtime/Objects/ObjectRegistry.h"

namespace
{
constexpr int kDefaultLightmapsMode = 1;
constexpr int kDefaultRuntimeCPUUsage = 25;
// Indices from here up mean that there is no lightmap, so neither offsets nor shifts may change
// them, and AppendLightmaps keeps the total below this value.
constexpr uint16_t kLowestReservedIndex = 0xFFFE;

const LightmapSettingsServices s_NoServices = {};
const LightmapSettingsServices* s_Services = &s_NoServices;

// The 16-bit offset of a merged scene's renderer indices; the reserved values stay.
uint16_t OffsetIndex(uint16_t index, uint16_t offset)
{
    return index >= kLowestReservedIndex ? index : uint16_t(index + offset);
}

// With firstIndexAfter 5 and delta -3, index 7 becomes 4 and index 1 stays. The sum runs in
// int32_t because delta is negative.
uint16_t ShiftIndex(uint16_t index, const SceneRemovalShift& shift)
{
    if (!shift.changed || index >= kLowestReservedIndex || int32_t(index) < shift.firstIndexAfter)
        return index;
    return uint16_t(int32_t(index) + shift.delta);
}

// Carries both shifts through the untyped context pointer of forEachSceneRenderer, so one walk
// over the renderers corrects the baked and the realtime index together.
struct ShiftContext
{
    SceneRemovalShift lightmaps;
    SceneRemovalShift atlases;
};

// Passed as the visitor by OnSceneUnloaded, which checks the get and set entries beforehand; they
// are called here without a test. The context must point to a ShiftContext.
void ShiftRendererIndices(Object& renderer, void* context)
{
    const ShiftContext& shifts = *static_cast<const ShiftContext*>(context);
    uint16_t index = 0, dynamicIndex = 0;
    s_Services->getRendererLightmapIndices(renderer, index, dynamicIndex);
    s_Services->setRendererLightmapIndices(renderer, ShiftIndex(index, shifts.lightmaps),
                                           ShiftIndex(dynamicIndex, shifts.atlases));
}

// Falls back in two steps: a reference that does not resolve, or an absent getTextureID, gives the
// black texture's ID, and without that entry 0. A missing texture therefore still fills its place
// in the table and later lightmaps keep their positions.
int32_t TextureIDOrBlack(const LightmapTextureReference& reference)
{
    Object* texture = reference.Dereference();
    if (texture != nullptr && s_Services->getTextureID != nullptr)
        return s_Services->getTextureID(*texture);
    return s_Services->getBlackTextureID != nullptr ? s_Services->getBlackTextureID() : 0;
}
} // namespace

// Keeps the pointer rather than a copy, so the caller's table must stay alive while installed.
// Null brings back the table of null entries, which is why s_Services itself needs no null test.
void SetLightmapSettingsServices(const LightmapSettingsServices* services)
{
    s_Services = services != nullptr ? services : &s_NoServices;
}

template <class TransferFunction>
void LightmapData::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Lightmap, "m_Lightmap");
    transfer.Transfer(m_IndirectLightmap, "m_IndirectLightmap");
}
ZENTU_INSTANTIATE_TRANSFER(LightmapData)

template <class TransferFunction>
void GISettings::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(m_BounceScale, "m_BounceScale");
    transfer.Transfer(m_IndirectOutputScale, "m_IndirectOutputScale");
    transfer.Transfer(m_AlbedoBoost, "m_AlbedoBoost");
    transfer.Transfer(m_TemporalCoherenceThreshold, "m_TemporalCoherenceThreshold");
    // Cleared when an old file supplied the mode through its switch, so that the regular transfer
    // does not run over the converted value.
    bool readMode = true;
    if constexpr (std::is_same_v<TransferFunction, SafeReader>)
    {
        if (transfer.FileVersionAtMost(1))
        {
            // The first layout had a dynamic-environment switch in place of the mode.
            bool dynamicEnvironment = true;
            transfer.Transfer(dynamicEnvironment, "m_DynamicEnv");
            m_EnvironmentLightingMode = dynamicEnvironment ? 0 : 1;
            readMode = false;
        }
    }
    if (readMode)
        transfer.Transfer(m_EnvironmentLightingMode, "m_EnvironmentLightingMode");
    transfer.Transfer(m_EnableBakedLightmaps, "m_EnableBakedLightmaps");
    transfer.Transfer(m_EnableRealtimeLightmaps, "m_EnableRealtimeLightmaps");
    transfer.Align();
}
ZENTU_INSTANTIATE_TRANSFER(GISettings)

LightmapSettings::LightmapSettings(MemoryLabel label, ObjectCreationMode mode)
    : LevelGameManager(label, mode), m_LightmapsMode(kDefaultLightmapsMode), m_RuntimeCPUUsage(kDefaultRuntimeCPUUsage)
{
}

void LightmapSettings::Reset()
{
    LevelGameManager::Reset();
    m_LightmapsMode = kDefaultLightmapsMode;
    m_RuntimeCPUUsage = kDefaultRuntimeCPUUsage;
    m_GISettings = GISettings();
}

void LightmapSettings::Awake(AwakeMode mode)
{
    LevelGameManager::Awake(mode);
    RebuildLightmapTextureTable();
}

// Resolves each pair of references once so that a lookup is a plain index. The result is a
// snapshot: editing the list through GetLightmaps or installing other services does not refresh
// it; Awake, AppendLightmaps and RemoveSceneLightmaps do.
void LightmapSettings::RebuildLightmapTextureTable()
{
    m_LightmapTextures.clear();
    m_LightmapTextures.reserve(m_Lightmaps.size());
    for (const LightmapData& lightmap : m_Lightmaps)
        m_LightmapTextures.push_back({TextureIDOrBlack(lightmap.m_Lightmap), TextureIDOrBlack(lightmap.m_IndirectLightmap)});
}

// While the list stays below 0xFFFE entries, the reserved indices lie past its end and get (0, 0)
// from the same bounds check as any other index out of range.
LightmapSettings::LightmapTextureIDs LightmapSettings::GetLightmapTextureIDs(uint32_t lightmapIndex) const
{
    return lightmapIndex < m_LightmapTextures.size() ? m_LightmapTextures[lightmapIndex] : LightmapTextureIDs(0, 0);
}

LightmapSettings::RealtimeLightmapTextureIDs LightmapSettings::GetRealtimeLightmapTextureIDs(uint32_t atlasIndex) const
{
    return atlasIndex < m_RealtimeLightmapTextures.size() ? m_RealtimeLightmapTextures[atlasIndex]
                                                          : RealtimeLightmapTextureIDs{0, 0, 0};
}

// Replaces the whole table with copies of the triples; a count of zero or less empties it.
void LightmapSettings::SetRealtimeLightmapTextureIDs(const RealtimeLightmapTextureIDs* triples, int count)
{
    m_RealtimeLightmapTextures.assign(triples, triples + std::max(count, 0));
}

// One result serves all lightmaps: the first one stands for the list. With an empty list the
// service receives null; with no service the answer is (1, 1, 0, 0).
Vector4f LightmapSettings::GetLightmapDecodeValues() const
{
    Object* lightmap = m_Lightmaps.empty() ? nullptr : m_Lightmaps[0].m_Lightmap.Dereference();
    if (s_Services->getLightmapDecodeValues == nullptr)
        return Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    return s_Services->getLightmapDecodeValues(lightmap, GetActiveColorSpace() == kLinearColorSpace);
}

Vector4f LightmapSettings::GetRealtimeLightmapDecodeValues() const
{
    // Realtime lightmaps are stored with a range of 5 and, in gamma space, an exponent of about 1/2.2;
    // the shaders expect exactly this value (one unit above the nearest float to 1/2.2).
    if (GetActiveColorSpace() == kLinearColorSpace)
        return Vector4f(5.0f, 1.0f, 0.0f, 0.0f);
    return Vector4f(5.0f, 0.45454547f, 0.0f, 0.0f);
}

// Both counts start at zero, so a missing set and a missing module give the same answer as an
// empty set.
bool LightmapSettings::HasLightProbes() const
{
    Object* probes = GetLightProbes();
    int probeCount = 0, tetrahedronCount = 0;
    if (probes != nullptr && s_Services->getLightProbeCounts != nullptr)
        s_Services->getLightProbeCounts(*probes, probeCount, tetrahedronCount);
    return probeCount > 0;
}

bool LightmapSettings::HasLightProbeTetrahedra() const
{
    Object* probes = GetLightProbes();
    int probeCount = 0, tetrahedronCount = 0;
    if (probes != nullptr && s_Services->getLightProbeCounts != nullptr)
        s_Services->getLightProbeCounts(*probes, probeCount, tetrahedronCount);
    return tetrahedronCount > 0;
}

bool LightmapSettings::InterpolateLightProbes(const Vector3f& position, int& tetrahedronHint, float* coefficients) const
{
    Object* probes = GetLightProbes();
    if (probes == nullptr || s_Services->interpolateLightProbes == nullptr)
        return false;
    s_Services->interpolateLightProbes(*probes, position, tetrahedronHint, coefficients,
                                       m_GISettings.m_IndirectOutputScale);
    return true;
}

// Returning true means only that the service was called; probeIndex is passed on as given.
bool LightmapSettings::GetLightProbeCoefficients(int probeIndex, float* coefficients) const
{
    Object* probes = GetLightProbes();
    if (probes == nullptr || s_Services->getLightProbeCoefficients == nullptr)
        return false;
    s_Services->getLightProbeCoefficients(*probes, probeIndex, coefficients, m_GISettings.m_IndirectOutputScale);
    return true;
}

// Checks the limit before changing anything: with 65530 lightmaps loaded, 3 more give 65533 and
// are accepted, while 4 more are refused. An empty list records no range. The argument must not be
// m_Lightmaps itself, because a vector may not insert a range of its own elements.
void LightmapSettings::AppendLightmaps(int32_t sceneHandle, const std::vector<LightmapData>& lightmaps)
{
    int count = int(lightmaps.size());
    if (count <= 0)
        return;
    if (m_Lightmaps.size() + size_t(count) >= kLowestReservedIndex)
    {
        ErrorString(FormatString("Can't append %i lightmaps, since that would exceed the %i lightmaps limit. ", count,
                                 kMaxLightmapCount)
                        .c_str());
        return;
    }
    // The range starts at the current size, so it has to be recorded before the insertion makes
    // the list longer.
    AppendSceneRange(sceneHandle, int32_t(m_Lightmaps.size()), count, m_SceneLightmapRanges);
    m_Lightmaps.insert(m_Lightmaps.end(), lightmaps.begin(), lightmaps.end());
    RebuildLightmapTextureTable();
}

// With blocks 0-1, 2-4 and 5-8, removing the middle one erases three entries, moves the last
// range's start from 5 to 2 and reports firstIndexAfter 5 with delta -3. An unknown handle changes
// nothing and reports no shift.
SceneRemovalShift LightmapSettings::RemoveSceneLightmaps(int32_t sceneHandle)
{
    int position = FindSceneLightmapRange(m_SceneLightmapRanges, sceneHandle);
    if (position < 0)
        return SceneRemovalShift();
    const SceneDataRange range = m_SceneLightmapRanges[size_t(position)];
    const bool wasLast = size_t(position) + 1 == m_SceneLightmapRanges.size();
    // Clamped: a range never reaches past the lightmaps it was recorded with, but stay inside the list.
    size_t first = std::min(size_t(std::max(range.firstIndex, 0)), m_Lightmaps.size());
    size_t end = std::min(first + size_t(std::max(range.numIndices, 0)), m_Lightmaps.size());
    m_Lightmaps.erase(m_Lightmaps.begin() + ptrdiff_t(first), m_Lightmaps.begin() + ptrdiff_t(end));
    m_SceneLightmapRanges.erase(m_SceneLightmapRanges.begin() + position);
    // After the erasure, position names the first range behind the removed one. The loop relies on
    // the ranges standing in the order of their blocks.
    for (size_t i = size_t(position); i < m_SceneLightmapRanges.size(); ++i)
        m_SceneLightmapRanges[i].firstIndex -= int32_t(end - first);
    RebuildLightmapTextureTable();

    SceneRemovalShift shift;
    // Behind the last block there is no index to move, so changed stays false and the lightmaps
    // alone give OnSceneUnloaded no reason to visit the renderers.
    if (!wasLast)
    {
        shift.changed = true;
        shift.firstIndexAfter = int32_t(end);
        shift.delta = -int32_t(end - first);
    }
    return shift;
}

// Walks the awake queue rather than the whole scene, so only renderers that came with the load are
// moved and those already present keep their indices. An entry whose object is not found is
// skipped.
void LightmapSettings::OffsetLoadedRendererIndices(LoadedObjectAwakeQueue& queue, uint16_t lightmapOffset,
                                                    uint16_t atlasOffset)
{
    if (s_Services->getRendererLightmapIndices == nullptr || s_Services->setRendererLightmapIndices == nullptr)
        return;
    for (int bucket = 0; bucket < LoadedObjectAwakeQueue::kBucketCount; ++bucket)
    {
        for (const LoadedObjectAwakeQueue::Entry& entry : queue.GetBucket(bucket))
        {
            if (!IsDerivedFromClassID(entry.classID, kClassRenderer))
                continue;
            Object* renderer = FindObjectInMap(entry.instanceID);
            if (renderer == nullptr)
                continue;
            uint16_t index = 0, dynamicIndex = 0;
            s_Services->getRendererLightmapIndices(*renderer, index, dynamicIndex);
            s_Services->setRendererLightmapIndices(*renderer, OffsetIndex(index, lightmapOffset),
                                                   OffsetIndex(dynamicIndex, atlasOffset));
        }
    }
}

// Takes over the lightmaps, GI mapping and light probes of the first other LightmapSettings in the
// queue. Its GI settings, CPU share and lightmaps mode are dropped in favour of the current ones.
void LightmapSettings::MergeAdditively(int32_t sceneHandle, LoadedObjectAwakeQueue& queue)
{
    LightmapSettings* loaded = nullptr;
    for (int bucket = 0; bucket < LoadedObjectAwakeQueue::kBucketCount && loaded == nullptr; ++bucket)
    {
        for (const LoadedObjectAwakeQueue::Entry& entry : queue.GetBucket(bucket))
        {
            if (entry.object != this && IsDerivedFromClassID(entry.classID, kClassLightmapSettings))
            {
                loaded = static_cast<LightmapSettings*>(entry.object);
                break;
            }
        }
    }
    if (loaded == nullptr)
        return;

    if (!loaded->m_Lightmaps.empty() || loaded->m_EnlightenSceneMapping.GetSystemCount() > 0)
    {
        if (loaded->m_LightmapsMode != m_LightmapsMode)
            WarningString(FormatString("The loaded level has a different lightmaps mode than the current one. Current: "
                                       "%d. Loaded: %d. Will use: %d.",
                                       m_LightmapsMode, loaded->m_LightmapsMode, m_LightmapsMode)
                              .c_str());
        // Both offsets must be read before anything is appended. With 4 lightmaps present, the new
        // scene's index 0 has to become 4, the place its first lightmap is about to take.
        size_t lightmapOffset = m_Lightmaps.size();
        size_t atlasOffset = m_EnlightenSceneMapping.GetSystemAtlases().size();
        if (lightmapOffset != 0 || atlasOffset != 0)
        {
            OffsetLoadedRendererIndices(queue, uint16_t(lightmapOffset), uint16_t(atlasOffset));
            if (s_Services->offsetLoadedTerrainLightmapIndices != nullptr)
                s_Services->offsetLoadedTerrainLightmapIndices(queue, int(lightmapOffset), int(atlasOffset));
        }
        AppendLightmaps(sceneHandle, loaded->m_Lightmaps);
        if (loaded->m_EnlightenSceneMapping.GetSystemCount() > 0)
            m_EnlightenSceneMapping.AppendScene(sceneHandle, loaded->m_EnlightenSceneMapping);
    }
    // A set that resolves replaces the current probes, since two sets are not merged; otherwise
    // the current ones stay.
    if (Object* probes = loaded->m_LightProbes.Dereference())
        m_LightProbes.SetInstanceID(probes->GetInstanceID());
    // Comes last because the steps above still read from it.
    DestroyObjectImmediate(loaded, kDestroyDefault);
}

void LightmapSettings::OnSceneLoaded(int sceneHandle, LoadedObjectAwakeQueue& queue, SceneLoadMode loadMode)
{
    LightmapSettings* current = GetLightmapSettingsOrNull();
    if (current != nullptr)
    {
        if (loadMode == kSceneLoadAdditive)
        {
            current->MergeAdditively(sceneHandle, queue);
        }
        else
        {
            // Outside additive loading there is nothing to merge; the ranges are reset for this
            // handle with the full lightmap count, so that a later unload can look the scene up.
            ResetSceneLightmapRanges(sceneHandle, int32_t(current->m_Lightmaps.size()), current->m_SceneLightmapRanges);
            current->m_EnlightenSceneMapping.ResetSceneRanges(sceneHandle);
        }
    }
    // Runs after the mapping has been brought up to date for the scene, and also when there is no
    // manager.
    if (s_Services->loadSceneGIData != nullptr)
        s_Services->loadSceneGIData(sceneHandle);
}

// Removes the mapping part and the lightmap block first, collecting both shifts, then corrects the
// remaining renderers and terrains. A scene without a mapping range leaves shifts.atlases at its
// unchanged default.
void LightmapSettings::OnSceneUnloaded(int sceneHandle)
{
    LightmapSettings* settings = GetLightmapSettingsOrNull();
    if (settings == nullptr)
        return;
    ShiftContext shifts;
    EnlightenSceneMapping& mapping = settings->m_EnlightenSceneMapping;
    int rangePosition = mapping.FindSceneRange(sceneHandle);
    if (rangePosition >= 0)
    {
        shifts.atlases = mapping.RemoveScene(rangePosition);
        if (s_Services->updateGISystems != nullptr)
            s_Services->updateGISystems("");
    }
    shifts.lightmaps = settings->RemoveSceneLightmaps(sceneHandle);
    if (!shifts.lightmaps.changed && !shifts.atlases.changed)
        return;
    // The walk alone is not enough: ShiftRendererIndices calls the get and set entries untested.
    if (s_Services->forEachSceneRenderer != nullptr && s_Services->getRendererLightmapIndices != nullptr &&
        s_Services->setRendererLightmapIndices != nullptr)
        s_Services->forEachSceneRenderer(&ShiftRendererIndices, &shifts);
    if (s_Services->shiftTerrainLightmapIndices != nullptr)
        s_Services->shiftTerrainLightmapIndices(shifts.lightmaps, shifts.atlases);
}

template <class TransferFunction>
void LightmapSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(5);
    transfer.Transfer(m_EnlightenSceneMapping, "m_EnlightenSceneMapping");
    transfer.Transfer(m_LightProbes, "m_LightProbes");
    transfer.Transfer(m_Lightmaps, "m_Lightmaps");
    transfer.Transfer(m_LightmapsMode, "m_LightmapsMode");
    transfer.Align();
    transfer.Transfer(m_GISettings, "m_GISettings");
    transfer.Transfer(m_RuntimeCPUUsage, "m_RuntimeCPUUsage");
    // These corrections follow the transfers, which would otherwise overwrite them. A version 1
    // file meets both tests: it gets mode 1, baked lightmaps on and realtime lightmaps off.
    if constexpr (std::is_same_v<TransferFunction, SafeReader>)
    {
        if (transfer.FileVersionAtMost(3))
            m_LightmapsMode = kDefaultLightmapsMode;
        if (transfer.FileVersionAtMost(1))
        {
            m_GISettings.m_EnableBakedLightmaps = true;
            m_GISettings.m_EnableRealtimeLightmaps = false;
        }
    }
}
ZENTU_IMPLEMENT_OBJECT_TRANSFERS(LightmapSettings)

LightmapSettings& GetLightmapSettings()
{
    return *static_cast<LightmapSettings*>(GetManagerInSlot(kLightmapSettingsSlot));
}

LightmapSettings* GetLightmapSettingsOrNull()
{
    return static_cast<LightmapSettings*>(GetManagerInSlotOrNull(kLightmapSettingsSlot));
}

namespace
{
// Unregistering first keeps a repeated class initialisation from listing the callbacks twice.
void RegisterSceneCallbacks()
{
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    callbacks.afterLoadedSceneAwake.Unregister(&LightmapSettings::OnSceneLoaded);
    callbacks.afterLoadedSceneAwake.Register(&LightmapSettings::OnSceneLoaded);
    callbacks.didUnloadScene.Unregister(&LightmapSettings::OnSceneUnloaded);
    callbacks.didUnloadScene.Register(&LightmapSettings::OnSceneUnloaded);
}

void UnregisterSceneCallbacks()
{
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    callbacks.afterLoadedSceneAwake.Unregister(&LightmapSettings::OnSceneLoaded);
    callbacks.didUnloadScene.Unregister(&LightmapSettings::OnSceneUnloaded);
}
} // namespace

// Only hands over function pointers: the scene callbacks are registered when the class is
// initialised, not here.
void AttachLightmapSettingsClass()
{
    AttachClassImplementation(kClassLightmapSettings,
                              {&ProduceClassInstance<LightmapSettings>, int(sizeof(LightmapSettings)),
                               &RegisterSceneCallbacks, nullptr, &UnregisterSceneCallbacks});
}

/*
 * Runs realtime global illumination for the loaded scene: it loads system data, supplies a kit
 * update manager with systems, lights and settings, and publishes the atlas textures the results
 * land in. SyncGIData brings the repository and the kit in line with the scene mapping, and Update
 * then does the per-frame work. Each system has two names: the radiosity hash keys the repository
 * and m_CurrentSystems, while the kit's guid, matched against the mapping's input hash, keys
 * m_GuidToSystem and the atlas lookups. System data may be freed only after the kit has been
 * flushed of the systems that use them.
 */
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"

#include <algorithm>

#include "Platform/GlobalIllumination/EnlightenData.h"
#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Core/Utilities/PathUtilities.h"
#include "Runtime/Core/Utilities/StringUtilities.h"
#include "Runtime/GI/Enlighten/AtlasedSystem.h"
#include "Runtime/GI/Enlighten/GISupport.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/GI/Enlighten/HLRTThreadGroup.h"
#include "Runtime/GI/Enlighten/RadiosityNormalTexture.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Objects/ObjectDestruction.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Core/Utilities/SpookyHash.h"
#include "Runtime/GI/Enlighten/GIInputLight.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightManager.h"
#include "Runtime/Player/EnlightenSceneMappingLookups.h"
#include "Runtime/Player/LightmapSettings.h"
#include "Runtime/Player/ModuleInterfaces.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/ImageOperations.h"
#include "Runtime/Textures/ImageView.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
EnlightenRuntimeManager* s_Runtime = nullptr;
GIScenePathLookup s_ScenePathLookup = nullptr;
constexpr int32_t kDefaultRuntimeCPUUsage = 25;
constexpr int kUsageRGBMLightmap = 2;

const EnlightenSceneMapping* GetSceneMapping()
{
    LightmapSettings* settings = GetLightmapSettingsOrNull();
    return settings != nullptr ? &settings->GetEnlightenSceneMapping() : nullptr;
}

Texture2D* ResolveTexture(int32_t instanceID)
{
    return instanceID != 0 ? PPtr<Texture2D>(instanceID).Dereference() : nullptr;
}

// The system of the mapping whose kit identifier is guid, and its atlas; false when either is missing.
bool FindSystemAndAtlas(const Hash128& guid, const EnlightenSystemInformation*& system,
                        const EnlightenSystemAtlasInformation*& atlas)
{
    const EnlightenSceneMapping* mapping = GetSceneMapping();
    if (mapping == nullptr)
        return false;
    const int32_t index = FindEnlightenSystemByInputHash(*mapping, guid);
    if (index < 0)
        return false;
    // system is written even when the atlas lookup then fails, so callers may use the two results
    // only after true. It points into the mapping's own array and must not be kept beyond a change
    // of the mapping.
    system = &mapping->GetSystems()[size_t(index)];
    atlas = GetEnlightenSystemAtlas(*mapping, index);
    return atlas != nullptr;
}

// On failure neither the ID nor the dirty flag is touched, so the next PrepareAtlasTextures for
// the same atlas finds no texture and tries again.
Texture2D* CreateAtlasTexture(int32_t size, int usageMode, const char* name, int32_t& instanceID,
                              std::atomic<bool>& dirty)
{
    Texture2D* texture = CreateGITexture2D(size, size, kTexFormatRGBA32, usageMode, name);
    if (texture != nullptr)
    {
        instanceID = texture->GetInstanceID();
        dirty = true;
    }
    return texture;
}

// Copies the system's directionality into the atlas at the system's place, clipped to the atlas.
void CopyNormalTexture(Texture2D& texture, const RadiosityNormalTexture& normals, int32_t x, int32_t y)
{
    ImageView atlas;
    if (!texture.GetWritableImageView(atlas, 0, 0))
        return;
    const ImageView source(normals.width, normals.height, normals.width * 4, kTexFormatRGBA32, normals.texels);
    BlitImageToPosition(atlas, x, y, source);
}
} // namespace

EnlightenRuntimeManager::EnlightenRuntimeManager() : m_ProcessorCount(GetProcessorCount())
{
    // From here on the kit's systems are made as AtlasedSystem, which PublishOutputTextures relies
    // on when it casts them. The destructor takes the factory away again.
    SetGISystemFactory(&CreateAtlasedSystem);
}

// Systems go first, because destroying an AtlasedSystem lowers the use count inside its atlas set,
// so the sets must outlive them. The flush lets the kit finish the queued removals before the sets
// and their textures are deleted, and the manager itself is released after that.
EnlightenRuntimeManager::~EnlightenRuntimeManager()
{
    RemoveAllSystems(true);
    if (m_UpdateManager != nullptr)
    {
        m_UpdateManager->UpdateRadiosity();
        FlushKit();
    }
    m_AlbedoPending.clear();
    for (auto& [hash, set] : m_AtlasTextureSets)
    {
        ReleaseAtlasTextureSet(*set);
        ZentuDelete(set, kMemGI);
    }
    m_AtlasTextureSets.clear();
    m_CurrentLights.Clear();
    m_EnvironmentHash = Hash128();
    if (m_UpdateManager != nullptr)
        m_UpdateManager->Release();
    m_UpdateManager = nullptr;
    SetGISystemFactory(nullptr);
}

// The product is cut to a whole number and the result is at least 1: 8 processors at 25 percent
// give 2 threads, 6 processors give int(1.5) = 1, and a usage of 0 still gives 1. Usage above 100
// counts as 100.
int32_t EnlightenRuntimeManager::ComputeWorkerThreadCount(int32_t processors, int32_t runtimeCPUUsage)
{
    const float share = std::clamp(float(runtimeCPUUsage) / 100.0f, 0.0f, 1.0f);
    const int32_t count = std::min(int32_t(float(processors) * share), processors);
    return count < 2 ? 1 : count;
}

void EnlightenRuntimeManager::FlushKit()
{
    if (m_UpdateManager != nullptr)
        m_UpdateManager->FlushCommands();
}

// ---- IEnlighten ----

bool EnlightenRuntimeManager::UpdateInstanceEmission(Object* renderer, const ColorRGBA&)
{
    // Rendering a system's emission belongs to the scene inputs; without them nothing can be written.
    (void)renderer;
    return false;
}

bool EnlightenRuntimeManager::RequestAlbedoUpdate(int rendererInstanceID)
{
    const EnlightenSceneMapping* mapping = GetSceneMapping();
    int32_t systemIndex, atlasIndex;
    if (mapping == nullptr || !FindEnlightenSystemAndAtlas(*mapping, rendererInstanceID, systemIndex, atlasIndex))
        return false;
    m_AlbedoPending.push_back(mapping->GetSystems()[size_t(systemIndex)].inputSystemHash);
    return true;
}

void EnlightenRuntimeManager::RequestAlbedoUpdateForAllSystems()
{
    for (const auto& [guid, system] : m_GuidToSystem)
        m_AlbedoPending.push_back(guid);
}

void EnlightenRuntimeManager::LoadSceneGIData(int sceneHandle)
{
    const EngineString path = s_ScenePathLookup != nullptr ? s_ScenePathLookup(sceneHandle) : EngineString();
    SyncGIData(GetSceneGIDirectory(path.c_str()).c_str());
}

void EnlightenRuntimeManager::LoadMissingSystems(const char* folder, SortedHash128Set<Hash128Key>& target)
{
    // A failed load is logged and the loop goes on, so one absent system does not keep the others
    // from loading. Systems already in the repository are not read again.
    for (const Hash128Key& entry : target.Entries())
    {
        if (m_Repository.GetSystemRecord(entry.key) != nullptr)
            continue;
        if (!m_Repository.LoadSystem(folder, entry.key))
            ErrorString(FormatString("Failed loading system data for hash: 0x%s", Hash128ToHexString(entry.key).c_str())
                            .c_str());
    }
}

// The order keeps the kit from using freed data: load what is missing, take systems outside the
// target out of the kit, free their data, then add the new ones. With A and B running and B and C
// wanted, the first pass is given {B} and so only drops A; the second adds C.
void EnlightenRuntimeManager::SyncGIData(const char* folder)
{
    SortedHash128Set<Hash128Key> target;
    if (const EnlightenSceneMapping* mapping = GetSceneMapping())
        for (const EnlightenSystemInformation& system : mapping->GetSystems())
            target.Append({system.radiositySystemHash});
    LoadMissingSystems(folder, target);

    m_Repository.CommitLoaded();
    // Systems the kit still solves leave the kit (flushed) before their data are freed.
    if (m_UpdateManager != nullptr)
    {
        SortedHash128Set<Hash128Key> kept;
        for (const SystemKeyEntry& entry : m_CurrentSystems.Entries())
            if (target.Find(entry.key) != nullptr)
                kept.Append({entry.key});
        AddAndRemoveSystems(kept, true);
    }
    m_Repository.UnloadSystemsNotIn(target);

    if (m_UpdateManager == nullptr)
        RecreateUpdateManager();
    else
        AddAndRemoveSystems(m_Repository.LoadedSystems(), true);
    m_EnvironmentHash.u64[0] = m_EnvironmentHash.u64[1] = ~uint64_t(0);
    // Published last, since the atlas sets are found through the systems that have just been
    // added.
    PublishOutputTextures();
}

// ---- systems ----

void EnlightenRuntimeManager::RecreateUpdateManager()
{
    // The systems leave the old manager but their data stay loaded (false), because the new
    // manager is given the loaded systems again at the end.
    RemoveAllSystems(false);
    if (m_UpdateManager != nullptr)
    {
        m_UpdateManager->FlushCommands();
        m_UpdateManager->StopWorkerThread();
        m_UpdateManager->Release();
        m_UpdateManager = nullptr;
    }
    // With the light set emptied, the next UpdateLights counts the eligible lights as new and
    // sends them to the new manager.
    m_CurrentLights.Clear();
    m_EnvironmentHash = Hash128();

    LightmapSettings* settings = GetLightmapSettingsOrNull();
    m_WorkerThreadCount = ComputeWorkerThreadCount(
        m_ProcessorCount, settings != nullptr ? settings->GetRuntimeCPUUsage() : kDefaultRuntimeCPUUsage);
    Enlighten::UpdateManagerProperties properties;
    properties.m_GpuTextureAllocator = &m_TextureAllocator;
    properties.m_ThreadGroup = ZentuNew<HLRTThreadGroup>(kMemGI, m_WorkerThreadCount);
    m_UpdateManager = CreateHLRTManager(properties);
    // When creation fails the thread group still belongs to this method and must be released here.
    // m_UpdateManager stays null, which makes Update do nothing until a later SyncGIData tries
    // again.
    if (m_UpdateManager == nullptr)
    {
        if (properties.m_ThreadGroup != nullptr)
            properties.m_ThreadGroup->Release();
        return;
    }
    UpdateSettings(true);
    AddAndRemoveSystems(m_Repository.LoadedSystems(), true);
}

// Without a LightmapSettings object all three values fall back to 1. The comparison is exact, so
// even a tiny change of a value queues a refresh; force or a changed flag left in m_Settings does
// so with equal values too.
void EnlightenRuntimeManager::UpdateSettings(bool force)
{
    Settings wanted;
    wanted.bounceScale = wanted.indirectOutputScale = wanted.temporalCoherenceThreshold = 1.0f;
    if (LightmapSettings* settings = GetLightmapSettingsOrNull())
    {
        const GISettings& gi = settings->GetGISettings();
        wanted.bounceScale = gi.m_BounceScale;
        wanted.indirectOutputScale = gi.m_IndirectOutputScale;
        wanted.temporalCoherenceThreshold = gi.m_TemporalCoherenceThreshold;
    }
    const bool same = wanted.bounceScale == m_Settings.bounceScale &&
                      wanted.indirectOutputScale == m_Settings.indirectOutputScale &&
                      wanted.temporalCoherenceThreshold == m_Settings.temporalCoherenceThreshold;
    if (!force && same && !m_Settings.changed)
        return;
    m_Settings = wanted;
    if (m_UpdateManager != nullptr)
        m_UpdateManager->EnqueueRefreshSystems(-1);
}

void EnlightenRuntimeManager::RemoveAllSystems(bool unload)
{
    SortedHash128Set<Hash128Key> none;
    AddAndRemoveSystems(none, unload);
}

// Needs a live m_UpdateManager, which AddAndRemoveSystems checks. A system enters the lookup
// tables, the albedo queue and added only once the kit has accepted it, so after a failure the key
// still counts as not running and a later pass can try it again.
void EnlightenRuntimeManager::AddSystem(const Hash128& key, std::vector<Hash128>& added)
{
    GISystemRecord* record = m_Repository.GetSystemRecord(key);
    if (record == nullptr || record->radiosityCore == nullptr || record->inputWorkspace == nullptr ||
        record->visibility == nullptr)
    {
        ErrorString("Error adding system: Failed to allocate system.");
        return;
    }
    Enlighten::CpuSystem* system =
        m_UpdateManager->AllocateSystem(*record->radiosityCore, *record->inputWorkspace, *record->visibility);
    if (system == nullptr)
    {
        ErrorString("Error adding system: Failed to allocate system.");
        return;
    }
    const Geo::GeoGuid guid = record->radiosityCore->guid;
    // The textures must exist before the add is queued, because AllocateSystemOutput only looks
    // atlas sets up and returns null when one is missing.
    PrepareAtlasTextures(ToHash128(guid));
    if (!m_UpdateManager->EnqueueAddSystem(system))
    {
        m_UpdateManager->EnqueueRemoveSystem(guid);
        system->Release();
        ErrorString("Error adding system: Failed to add system to manager.");
        return;
    }
    m_UpdateManager->EnqueueSetParameter(guid, &Enlighten::CpuSystem::SetEnvironmentGuid, m_EnvironmentGuid);
    const Hash128 id = ToHash128(guid);
    m_CurrentSystems.Append({key, id});
    m_GuidToSystem[id] = system;
    m_GuidToKey[id] = key;
    m_AlbedoPending.push_back(id);
    added.push_back(id);
}

void EnlightenRuntimeManager::AddAndRemoveSystems(SortedHash128Set<Hash128Key>& target, bool unload)
{
    std::vector<Hash128> addedKeys;
    std::vector<SystemKeyEntry> removed;
    if (!m_CurrentSystems.Difference(target, addedKeys, removed))
        return;
    for (const SystemKeyEntry& entry : removed)
    {
        if (m_UpdateManager != nullptr)
            m_UpdateManager->EnqueueRemoveSystem(ToGeoGuid(entry.guid));
        m_GuidToKey.erase(entry.guid);
        m_GuidToSystem.erase(entry.guid);
        m_CurrentSystems.Remove(entry.key);
    }
    std::vector<Hash128> added;
    if (m_UpdateManager != nullptr)
        for (const Hash128& key : addedKeys)
            AddSystem(key, added);
    // The kit places a new system's outputs in the atlas textures while the main thread waits here,
    // so the atlas sets and textures are never touched from two threads at once.
    if (!added.empty())
        FlushKit();
    if ((!added.empty() || !removed.empty()) && m_UpdateManager != nullptr)
        m_UpdateManager->EnqueueRefreshSystems(-1);
    // The kit may still be reading the data of a system whose removal is only queued, so the queue
    // is flushed before the repository frees them. RecreateUpdateManager passes false to keep the
    // data for the next manager.
    if (unload && !removed.empty())
    {
        FlushKit();
        for (const SystemKeyEntry& entry : removed)
            m_Repository.UnloadSystem(entry.key);
    }
}

Hash128 EnlightenRuntimeManager::GetSystemRepositoryKey(const Hash128& guid) const
{
    auto at = m_GuidToKey.find(guid);
    return at != m_GuidToKey.end() ? at->second : Hash128();
}

// ---- atlas textures ----

AtlasTextureSet* EnlightenRuntimeManager::FindAtlasTextureSet(const Hash128& atlasHash)
{
    auto at = m_AtlasTextureSets.find(atlasHash);
    return at != m_AtlasTextureSets.end() ? at->second : nullptr;
}

// Bytes per row of the whole atlas, not of the system's window: an atlas 256 texels wide gives
// 1024. A system without an atlas gives 0.
int32_t EnlightenRuntimeManager::GetSystemOutputPitch(const Hash128& guid) const
{
    const EnlightenSystemInformation* system;
    const EnlightenSystemAtlasInformation* atlas;
    return FindSystemAndAtlas(guid, system, atlas) ? atlas->atlasSize * 4 : 0;
}

void EnlightenRuntimeManager::PrepareAtlasTextures(const Hash128& guid)
{
    const EnlightenSystemInformation* system;
    const EnlightenSystemAtlasInformation* atlas;
    if (!FindSystemAndAtlas(guid, system, atlas))
        return;
    AtlasTextureSet*& set = m_AtlasTextureSets[atlas->atlasHash];
    if (set == nullptr)
        set = ZentuNew<AtlasTextureSet>(kMemGI);
    for (int entry = 0; entry < 2; ++entry)
        if (ResolveTexture(set->textures[entry]) == nullptr)
            CreateAtlasTexture(atlas->atlasSize, kUsageRGBMLightmap, "Zentu GI SystemTex RGBM", set->textures[entry],
                               set->dirty[entry]);
    Texture2D* directionality = ResolveTexture(set->textures[2]);
    if (directionality == nullptr)
        directionality = CreateAtlasTexture(atlas->atlasSize, 0, "Zentu GI SystemTex Directionality", set->textures[2],
                                            set->dirty[2]);
    // Textures 0 and 1 receive the kit's outputs, but the directionality comes ready-made with the
    // system record. Each system sharing the atlas copies its own part to its own offset, so this
    // runs even when the texture already exists.
    const GISystemRecord* record = m_Repository.GetSystemRecord(system->radiositySystemHash);
    if (directionality != nullptr && record != nullptr && record->normalTexture != nullptr)
    {
        CopyNormalTexture(*directionality, *record->normalTexture, system->atlasOffsetX, system->atlasOffsetY);
        set->dirty[2] = true;
    }
}

// Takes one use of the atlas set for each output handed out; the destructor of AtlasedSystem gives
// it back. set is written only on success. Texture 1 serves output 1, texture 0 the other outputs.
void* EnlightenRuntimeManager::AllocateSystemOutput(const Hash128& guid, int outputIndex, AtlasTextureSet*& set)
{
    const EnlightenSystemInformation* system;
    const EnlightenSystemAtlasInformation* atlas;
    if (!FindSystemAndAtlas(guid, system, atlas))
        return nullptr;
    AtlasTextureSet* found = FindAtlasTextureSet(atlas->atlasHash);
    Texture2D* texture = found != nullptr ? ResolveTexture(found->textures[outputIndex == 1 ? 1 : 0]) : nullptr;
    ImageView pixels;
    if (texture == nullptr || !texture->GetWritableImageView(pixels, 0, 0))
        return nullptr;
    found->useCount.fetch_add(1);
    set = found;
    // The window starts atlasOffsetY full rows down and atlasOffsetX texels in: in an atlas 64
    // wide, offset (8, 2) lies 2 * 64 * 4 + 8 * 4 = 544 bytes from the start.
    return pixels.GetData() + size_t(system->atlasOffsetY) * size_t(atlas->atlasSize) * 4 +
           size_t(system->atlasOffsetX) * 4;
}

// A set still in use keeps its textures, since systems hold raw pointers into their pixels.
// Otherwise the IDs are zeroed as the textures are destroyed, so that a later lookup gives null.
void EnlightenRuntimeManager::ReleaseAtlasTextureSet(AtlasTextureSet& set)
{
    if (set.useCount.load() >= 1)
    {
        ErrorString("Attempting to release atlas texture that is in use. Cannot release texture.");
        return;
    }
    for (int32_t& instanceID : set.textures)
    {
        if (Texture2D* texture = ResolveTexture(instanceID))
            DestroyObjectImmediate(texture);
        instanceID = 0;
    }
}

// Builds one triple per atlas in mapping order, so entry i in the settings belongs to atlas i. The
// atlas set is reached through the atlas's first system; if that system is not running, or a
// texture is gone, the black texture's ID takes the place.
void EnlightenRuntimeManager::PublishOutputTextures()
{
    LightmapSettings* settings = GetLightmapSettingsOrNull();
    if (settings == nullptr)
        return;
    const EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
    Texture2D* black = GetBuiltinBlackTexture();
    const int32_t blackID = black != nullptr ? black->GetInstanceID() : 0;
    std::vector<LightmapSettings::RealtimeLightmapTextureIDs> triples;
    for (const EnlightenSystemAtlasInformation& atlas : mapping.GetSystemAtlases())
    {
        LightmapSettings::RealtimeLightmapTextureIDs ids = {blackID, blackID, blackID};
        const AtlasTextureSet* set = nullptr;
        const EnlightenSystemInformation* system = nullptr;
        if (atlas.firstSystemId >= 0 && size_t(atlas.firstSystemId) < mapping.GetSystems().size())
        {
            system = &mapping.GetSystems()[size_t(atlas.firstSystemId)];
            if (const SystemKeyEntry* entry = m_CurrentSystems.Find(system->radiositySystemHash))
            {
                auto found = m_GuidToSystem.find(entry->guid);
                if (found != m_GuidToSystem.end())
                    set = static_cast<AtlasedSystem*>(found->second)->GetAtlasTextureSet();
            }
        }
        for (int i = 0; i < 3 && set != nullptr; ++i)
            if (ResolveTexture(set->textures[i]) != nullptr)
                ids[size_t(i)] = set->textures[i];
        if (system != nullptr && (set == nullptr || ResolveTexture(set->textures[0]) == nullptr))
            WarningString(FormatString("GI output for inputsystem: %s (%s) is missing.",
                                       Hash128ToHexString(system->inputSystemHash).c_str(),
                                       Hash128ToHexString(system->radiositySystemHash).c_str())
                              .c_str());
        triples.push_back(ids);
    }
    settings->SetRealtimeLightmapTextureIDs(triples.data(), int(triples.size()));
}

// ---- the frame ----

Hash128 ComputeGILightHash(const Light& light)
{
    // The hash is the light's identity in the kit: a change to a hashed value makes a new key,
    // which UpdateLights handles as one light removed and another added.
    const Matrix4x4f& matrix = light.GetLocalToWorldMatrix();
    int32_t scaled[16];
    for (int i = 0; i < 16; ++i)
    {
        const bool translation = i >= 12;
        // A directional light has a direction but no place, so elements 12 to 15 become 0, 0, 0, 1
        // and moving it leaves the hash alone.
        const float value = light.GetType() == kLightDirectional && translation ? (i == 15 ? 1.0f : 0.0f)
                                                                                 : matrix.m_Data[i];
        // Working in thousandths hides tiny jitter: 1.2341 and 1.2344 both become 1234, while
        // 1.2346 becomes 1235.
        scaled[i] = int32_t(value * 1000.0f + 0.5f);
    }
    Hash128 matrixHash;
    SpookyHash128(scaled, sizeof(scaled), &matrixHash.u64[0], &matrixHash.u64[1]);

    struct
    {
        int32_t type;
        Hash128 matrix;
        float range, spotAngle, color[4], intensity, bounceIntensity;
        int32_t shadowType;
        uint8_t zeros[16];
    } fields = {};
    fields.type = light.GetType();
    fields.matrix = matrixHash;
    fields.range = light.GetRange();
    fields.spotAngle = light.GetSpotAngle();
    const ColorRGBA& color = light.GetColor();
    const float channels[4] = {color.r, color.g, color.b, color.a};
    std::copy(channels, channels + 4, fields.color);
    fields.intensity = light.GetIntensity();
    fields.bounceIntensity = light.GetBounceIntensity();
    fields.shadowType = light.GetShadowType();
    Hash128 hash;
    SpookyHash128(&fields, sizeof(fields), &hash.u64[0], &hash.u64[1]);
    return hash;
}

void EnlightenRuntimeManager::UpdateLights()
{
    LightmapSettings* settings = GetLightmapSettingsOrNull();
    const GISettings defaults;
    const GISettings& gi = settings != nullptr ? settings->GetGISettings() : defaults;
    // A light passes when its mode has no bit outside the mask. A mode of 2 passes with mask 7, as
    // 2 & ~7 is 0, but not with mask 4, where 2 is left over; with mask 0 only a mode of 0 passes.
    const int mask = !gi.m_EnableBakedLightmaps ? 7 : gi.m_EnableRealtimeLightmaps ? 4 : 0;
    SortedHash128Set<LightEntry> target;
    if (LightManager* lights = GetLightManagerPtr())
        lights->GetAllLights().ForEach([&](Light& light) {
            if (!light.IsPersistent() && light.GetEnabled() && light.IsAddedToManager() && (light.GetLightmappingForBake() & ~mask) == 0)
                target.Append({ComputeGILightHash(light), light.GetInstanceID()});
        });

    std::vector<Hash128> added;
    std::vector<LightEntry> removed;
    if (!m_CurrentLights.Difference(target, added, removed))
        return;
    for (const LightEntry& entry : removed)
    {
        m_UpdateManager->EnqueueRemoveLight(ToGeoGuid(entry.key));
        m_CurrentLights.Remove(entry.key);
    }
    for (const Hash128& key : added)
    {
        const LightEntry* entry = target.Find(key);
        // Recorded before the conversion, so a light that FillGIInputLight rejects is not tried
        // again each frame but only once its hash changes.
        m_CurrentLights.Append(*entry);
        const Light* light = PPtr<Light>(entry->instanceID).Dereference();
        Enlighten::InputLight record;
        if (light != nullptr && FillGIInputLight(*light, nullptr, record))
            m_UpdateManager->EnqueueAddOrUpdateLight(ToGeoGuid(key), record);
    }
}

void EnlightenRuntimeManager::UploadDirtyTextures()
{
    bool uploaded = false;
    for (auto& [hash, set] : m_AtlasTextureSets)
        for (int i = 0; i < 3; ++i)
        {
            // The flag is cleared before the upload, so a mark that CommitUpdatedOutputs sets
            // meanwhile survives and leads to another upload on the next call.
            if (!set->dirty[i].exchange(false))
                continue;
            uploaded = true;
            if (Texture2D* texture = ResolveTexture(set->textures[i]))
                texture->ApplyUpload();
        }
    if (uploaded)
        ++m_OutputUpdateCounter;
}

void EnlightenRuntimeManager::ReleaseUnusedAtlasSets()
{
    // A set must be free of uses before it is deleted, since a system holding it would still lower
    // its count later. erase returns the next position, so the loop steps on by itself only past
    // sets it keeps.
    for (auto at = m_AtlasTextureSets.begin(); at != m_AtlasTextureSets.end();)
    {
        AtlasTextureSet* set = at->second;
        if (set->useCount.load() != 0 || set->secondCounter != 0)
        {
            ++at;
            continue;
        }
        ReleaseAtlasTextureSet(*set);
        ZentuDelete(set, kMemGI);
        at = m_AtlasTextureSets.erase(at);
    }
}

// Lights and settings are queued first so that this frame's UpdateRadiosity can take them in;
// changed textures are uploaded after it, and unused atlas sets are dropped last.
void EnlightenRuntimeManager::Update()
{
    if (m_UpdateManager == nullptr)
        return;
    LightmapSettings* settings = GetLightmapSettingsOrNull();
    const int32_t workers = ComputeWorkerThreadCount(
        m_ProcessorCount, settings != nullptr ? settings->GetRuntimeCPUUsage() : kDefaultRuntimeCPUUsage);
    if (workers != m_WorkerThreadCount)
        RecreateUpdateManager();
    if (m_UpdateManager == nullptr)
        return;
    UpdateLights();
    UpdateSettings(false);
    m_UpdateManager->UpdateRadiosity();
    ++m_UpdateCount;
    UploadDirtyTextures();
    ReleaseUnusedAtlasSets();
}

// ---- start-up and shutdown ----

namespace
{
void UpdateEnlightenRuntime()
{
    if (s_Runtime != nullptr)
        s_Runtime->Update();
}
} // namespace

// The kit allocator is installed before the runtime is made, and DestroyEnlightenRuntime removes
// it only after the runtime has released its kit objects. A call while a runtime exists does
// nothing.
void CreateEnlightenRuntime()
{
    if (s_Runtime != nullptr)
        return;
    InstallGIKitAllocator();
    s_Runtime = ZentuNew<EnlightenRuntimeManager>(kMemGI);
    SetEnlightenInterface(s_Runtime);
    // Registered once and left in place: the list may be running when the runtime goes, and removing
    // an entry then would skip the next one. Without a runtime the call does nothing.
    static bool s_ShutdownRegistered = false;
    if (!s_ShutdownRegistered)
        s_ShutdownRegistered = GetGlobalCallbacks().beforeCleanupObjects.Register(&DestroyEnlightenRuntime);
    GetPlayerLoopCallbacks().globalIlluminationUpdate = &UpdateEnlightenRuntime;
}

void DestroyEnlightenRuntime()
{
    if (s_Runtime == nullptr)
        return;
    if (GetPlayerLoopCallbacks().globalIlluminationUpdate == &UpdateEnlightenRuntime)
        GetPlayerLoopCallbacks().globalIlluminationUpdate = nullptr;
    SetEnlightenInterface(nullptr);
    // s_Runtime stays set while the destructor runs, so kit work flushed there can still reach the
    // runtime through GetEnlightenRuntime.
    ZentuDelete(s_Runtime, kMemGI);
    s_Runtime = nullptr;
    RemoveGIKitAllocator();
}

bool HasEnlightenRuntime()
{
    return s_Runtime != nullptr;
}

EnlightenRuntimeManager* GetEnlightenRuntime()
{
    return s_Runtime;
}

void SetGIScenePathLookup(GIScenePathLookup lookup)
{
    s_ScenePathLookup = lookup;
}

// The data folder sits beside the scene and carries its name: Levels/Cave.scene gives
// Levels/GI/Cave.
EngineString GetSceneGIDirectory(const char* scenePath)
{
    return JoinPath(JoinPath(GetParentDirectory(scenePath), "GI"), StripPathExtension(GetFileNamePart(scenePath)));
}

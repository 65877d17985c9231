#pragma once
// The engine side of real-time GI, one per process: it decides which GI systems the kit holds (the
// systems of the current scene mapping, compared by content hash so that an unchanged mapping costs
// nothing), keeps their precomputed data loaded, and owns the atlas textures the kit writes its
// output into. It is the engine's IEnlighten. Main thread; the kit's solve runs on the kit's threads,
// and the kit is flushed before anything it writes into is freed.
#include <atomic>
#include <map>
#include <vector>

#include "Runtime/Core/Memory/EngineString.h"
#include "Runtime/GI/Enlighten/RadiosityData.h"
#include "Runtime/GI/Enlighten/SortedHash128Set.h"
#include "Runtime/GI/Enlighten/ZentuGPUTextureAllocator.h"
#include "Runtime/Player/IEnlighten.h"

class HLRTManager;
class Light;
class EnlightenSceneMapping;
namespace Enlighten
{
class CpuSystem;
}

// The textures of one system atlas: [0] output 0 (irradiance, RGBM), [1] output 1, [2] the
// directionality copied from the systems' normal textures.
struct AtlasTextureSet
{
    int32_t textures[3] = {0, 0, 0};
    // Set by the kit's threads when a solve wrote a texture, cleared by the upload.
    std::atomic<bool> dirty[3] = {false, false, false};
    // Outputs placed in the textures; changed by the kit's threads too.
    std::atomic<int32_t> useCount{0};
    int32_t secondCounter = 0;
};

struct SystemKeyEntry
{
    Hash128 key;  // repository key (radiositySystemHash)
    Hash128 guid; // the system's identifier in the kit (inputSystemHash)
};

struct LightEntry
{
    Hash128 key; // the light's identity in the kit (ComputeGILightHash)
    int32_t instanceID;
};

// Changes with every value the kit sees of the light; a directional light's position is left out.
Hash128 ComputeGILightHash(const Light& light);

class EnlightenRuntimeManager : public IEnlighten
{
public:
    EnlightenRuntimeManager();
    ~EnlightenRuntimeManager() override;
    EnlightenRuntimeManager(const EnlightenRuntimeManager&) = delete;
    EnlightenRuntimeManager& operator=(const EnlightenRuntimeManager&) = delete;

    // IEnlighten.
    bool UpdateInstanceEmission(Object* renderer, const ColorRGBA& color) override;
    bool RequestAlbedoUpdate(int rendererInstanceID) override;
    void LoadSceneGIData(int sceneHandle) override;
    void SyncGIData(const char* folder) override;
    void RequestAlbedoUpdateForAllSystems() override;

    // Zero when the GUID is not registered.
    Hash128 GetSystemRepositoryKey(const Hash128& guid) const;
    // Where output index of the system starts in its atlas texture, and the atlas set, whose use count
    // rises by one; null when the system, its atlas or the atlas texture is missing. Called by the kit
    // while the main thread waits for it: it only finds what PrepareAtlasTextures made.
    void* AllocateSystemOutput(const Hash128& guid, int outputIndex, AtlasTextureSet*& set);
    // Row bytes of the system's atlas, 0 when the system is not in the scene mapping.
    int32_t GetSystemOutputPitch(const Hash128& guid) const;
    // Refused with an error while systems still point into the textures.
    void ReleaseAtlasTextureSet(AtlasTextureSet& set);

    // Once per frame: the worker count, the lights and settings that changed, one kit update, the
    // upload of the atlas textures the kit wrote, and the release of atlases no system uses.
    void Update();

    void RecreateUpdateManager();
    void UpdateSettings(bool force);
    void RemoveAllSystems(bool unload);
    void AddAndRemoveSystems(SortedHash128Set<Hash128Key>& target, bool unload);

    HLRTManager* GetUpdateManager() const { return m_UpdateManager; }
    uint64_t GetUpdateCount() const { return m_UpdateCount; }
    int32_t GetOutputUpdateCounter() const { return m_OutputUpdateCounter; }
    SortedHash128Set<LightEntry>& GetCurrentLights() { return m_CurrentLights; }
    int32_t GetWorkerThreadCount() const { return m_WorkerThreadCount; }
    RadiosityData& GetRepository() { return m_Repository; }
    SortedHash128Set<SystemKeyEntry>& GetCurrentSystems() { return m_CurrentSystems; }
    const std::vector<Hash128>& GetAlbedoPending() const { return m_AlbedoPending; }
    AtlasTextureSet* FindAtlasTextureSet(const Hash128& atlasHash);
    const Hash128& GetEnvironmentHash() const { return m_EnvironmentHash; }

    // The worker threads the settings ask for: processors x usage / 100, at least 1 below 2.
    static int32_t ComputeWorkerThreadCount(int32_t processors, int32_t runtimeCPUUsage);

private:
    struct Settings
    {
        float indirectOutputScale = 1.0f;
        float bounceScale = 0.9f;
        float temporalCoherenceThreshold = 1.0f;
        bool changed = false;
    };

    void FlushKit();
    // Main thread, before the kit places a system's outputs: its atlas set and textures exist and the
    // system's normal texture is copied into the directionality texture. Textures are engine objects
    // and are only made on the main thread.
    void PrepareAtlasTextures(const Hash128& guid);
    void AddSystem(const Hash128& key, std::vector<Hash128>& added);
    void LoadMissingSystems(const char* folder, SortedHash128Set<Hash128Key>& target);
    void PublishOutputTextures();
    void UpdateLights();
    void UploadDirtyTextures();
    void ReleaseUnusedAtlasSets();

    std::vector<Hash128> m_AlbedoPending;
    RadiosityData m_Repository;
    int32_t m_WorkerThreadCount = 0;
    HLRTManager* m_UpdateManager = nullptr;
    Settings m_Settings;
    ZentuGPUTextureAllocator m_TextureAllocator;
    std::map<Hash128, Hash128, Hash128Order> m_GuidToKey;
    std::map<Hash128, Enlighten::CpuSystem*, Hash128Order> m_GuidToSystem;
    std::map<Hash128, AtlasTextureSet*, Hash128Order> m_AtlasTextureSets;
    SortedHash128Set<LightEntry> m_CurrentLights;
    SortedHash128Set<SystemKeyEntry> m_CurrentSystems;
    Hash128 m_EnvironmentHash;
    Geo::GeoGuid m_EnvironmentGuid{0, 8};
    int32_t m_ProcessorCount = 1;
    int32_t m_OutputUpdateCounter = 0;
    uint64_t m_UpdateCount = 0;
};

// Start-up and shutdown of the runtime (the GI callbacks): the manager registers as IEnlighten, its
// Update as the player loop's GI step, and its destruction at the start of engine cleanup.
void CreateEnlightenRuntime();
void DestroyEnlightenRuntime();
bool HasEnlightenRuntime();
EnlightenRuntimeManager* GetEnlightenRuntime();

// The path of a loaded scene by handle, supplied by the scene manager's layer; "" when unknown.
typedef EngineString (*GIScenePathLookup)(int sceneHandle);
void SetGIScenePathLookup(GIScenePathLookup lookup);
// a/b/Reef.ext gives a/b/GI/Reef.
EngineString GetSceneGIDirectory(const char* scenePath);

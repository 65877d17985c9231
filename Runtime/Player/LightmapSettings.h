#pragma once
// LightmapSettings: the per-scene manager (slot 23) of baked and realtime lighting data: the scene's
// baked lightmaps (pairs of textures), the directional mode they were baked in, the light-probe set,
// the realtime GI runtime's settings, the GI scene mapping that ties renderers to GI systems and
// atlases, and the share of worker threads realtime GI may use.
//
// Renderers look up, by their m_LightmapIndex and m_LightmapIndexDynamic, the texture IDs to bind
// (GetLightmapTextureIDs, GetRealtimeLightmapTextureIDs) and take decode values from here; the GI
// runtime reads the GI settings and the mapping and hands back its realtime lightmap textures.
//
// Several scenes can be loaded at once. An additively loaded scene's settings are merged into the
// current ones and destroyed: its lightmaps and GI mapping are appended and its renderers' and
// terrains' lightmap indices offset to match. Unloading a scene removes its block of lightmaps and
// its part of the mapping and shifts the indices of the remaining renderers and terrains down. The
// indices 0xFFFE and 0xFFFF are reserved ("no lightmap") and never move, which caps the lightmaps
// loaded at once at 65533.
//
// The renderers, textures, light probes, GI runtime and terrains live in modules above the player;
// they reach this manager and it reaches them through LightmapSettingsServices, which they fill at
// start-up. Main thread only, no lock.
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/SceneLoadMode.h"
#include "Runtime/Player/EnlightenSceneMapping.h"

class LoadedObjectAwakeQueue;

// A reference to an object whose class is implemented by a module above the player: it resolves to
// an Object, checked against the class when the class table has one (kClassID -1: any object).
template <class Policy>
class ModuleObjectReference
{
public:
    ModuleObjectReference() = default;
    explicit ModuleObjectReference(int instanceID) : m_InstanceID(instanceID) {}
    int GetInstanceID() const { return m_InstanceID; }
    void SetInstanceID(int instanceID) { m_InstanceID = instanceID; }
    void StoreReadInstanceID(int32_t instanceID, TransferFlags) { m_InstanceID = instanceID; }
    // Null for 0, an object of another class, or one that cannot be loaded.
    Object* Dereference() const
    {
        Object* object = DereferenceInstanceID(m_InstanceID);
        if (object == nullptr || Policy::kClassID < 0 || IsDerivedFromClassID(object->GetClassID(), Policy::kClassID))
            return object;
        return nullptr;
    }

private:
    int32_t m_InstanceID = 0;
};

template <class Policy>
struct SerializeTraits<ModuleObjectReference<Policy>>
{
    static constexpr bool kIsBasicType = false;
    static const char* GetTypeString() { return Policy::GetPPtrTypeString(); }
    template <class TransferFunction>
    static void Transfer(ModuleObjectReference<Policy>& data, TransferFunction& transfer)
    {
        TransferReferenceHolder(data, transfer);
    }
};

struct Texture2DReferencePolicy
{
    static constexpr int kClassID = kClassTexture2D;
    static const char* GetPPtrTypeString() { return "PPtr<Texture2D>"; }
};
// Light-probe sets have no entry in the class table that stored files use.
struct LightProbesReferencePolicy
{
    static constexpr int kClassID = -1;
    static const char* GetPPtrTypeString() { return "PPtr<LightProbes>"; }
};
typedef ModuleObjectReference<Texture2DReferencePolicy> LightmapTextureReference;
typedef ModuleObjectReference<LightProbesReferencePolicy> LightProbesReference;

// One baked lightmap: the lightmap and the second texture bound beside it.
struct LightmapData
{
    LightmapTextureReference m_Lightmap;
    LightmapTextureReference m_IndirectLightmap;

    static const char* GetTypeString() { return "LightmapData"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// Settings of the realtime GI runtime.
struct GISettings
{
    float m_BounceScale = 1.0f;
    float m_IndirectOutputScale = 1.0f; // also the light-probe interpolation scale
    float m_AlbedoBoost = 1.0f;
    float m_TemporalCoherenceThreshold = 1.0f;
    uint32_t m_EnvironmentLightingMode = 0;
    bool m_EnableBakedLightmaps = true;
    bool m_EnableRealtimeLightmaps = true;

    static const char* GetTypeString() { return "GISettings"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// What the lightmap settings need of the modules above the player. Each module fills its entries at
// start-up; a null entry means the module is absent: its step is skipped and queries answer as if
// there were nothing (no renderers, texture ID 0, no light probes).
struct LightmapSettingsServices
{
    // Renderers: a renderer's baked and realtime lightmap indices, and every renderer of the scene.
    void (*getRendererLightmapIndices)(Object& renderer, uint16_t& lightmapIndex, uint16_t& dynamicIndex);
    void (*setRendererLightmapIndices)(Object& renderer, uint16_t lightmapIndex, uint16_t dynamicIndex);
    void (*forEachSceneRenderer)(void (*visit)(Object& renderer, void* context), void* context);
    // Textures: a texture's ID, the built-in black texture's ID, and the HDR decode values for a
    // lightmap's format (null: the values for format 0), linear telling the active colour space.
    int32_t (*getTextureID)(Object& texture);
    int32_t (*getBlackTextureID)();
    Vector4f (*getLightmapDecodeValues)(Object* lightmap, bool linear);
    // Light probes: the set's probe and tetrahedron counts, and its interpolation queries (27 SH
    // coefficients out).
    void (*getLightProbeCounts)(Object& lightProbes, int& probeCount, int& tetrahedronCount);
    void (*interpolateLightProbes)(Object& lightProbes, const Vector3f& position, int& tetrahedronHint,
                                   float* coefficients, float scale);
    void (*getLightProbeCoefficients)(Object& lightProbes, int probeIndex, float* coefficients, float scale);
    // The realtime GI runtime.
    void (*loadSceneGIData)(int sceneHandle);
    void (*updateGISystems)(const char* folder);
    // Terrains.
    void (*offsetLoadedTerrainLightmapIndices)(LoadedObjectAwakeQueue& queue, int lightmapOffset, int atlasOffset);
    void (*shiftTerrainLightmapIndices)(const SceneRemovalShift& lightmaps, const SceneRemovalShift& atlases);
};
void SetLightmapSettingsServices(const LightmapSettingsServices* services);

class LightmapSettings : public LevelGameManager
{
    ZENTU_DECLARE_OBJECT_TRANSFERS(LightmapSettings, LevelGameManager)

public:
    typedef std::pair<int32_t, int32_t> LightmapTextureIDs;
    typedef std::array<int32_t, 3> RealtimeLightmapTextureIDs;
    static constexpr uint16_t kNoLightmapIndex = 0xFFFE;
    static constexpr int kMaxLightmapCount = 65533;

    LightmapSettings(MemoryLabel label, ObjectCreationMode mode);
    int GetClassIDVirtual() const override { return kClassLightmapSettings; }

    // Mode 1, 25% of the worker threads, default GI settings; the lists stay.
    void Reset() override;
    // Builds the lightmap texture table.
    void Awake(AwakeMode mode) override;

    // ----- what renderers and the GI runtime read -----
    // The pair for a renderer's m_LightmapIndex; (0, 0) beyond the table.
    LightmapTextureIDs GetLightmapTextureIDs(uint32_t lightmapIndex) const;
    // The triple for a renderer's m_LightmapIndexDynamic; zeros beyond the table.
    RealtimeLightmapTextureIDs GetRealtimeLightmapTextureIDs(uint32_t atlasIndex) const;
    // The GI runtime replaces the realtime table, one triple per system atlas.
    void SetRealtimeLightmapTextureIDs(const RealtimeLightmapTextureIDs* triples, int count);
    Vector4f GetLightmapDecodeValues() const;
    Vector4f GetRealtimeLightmapDecodeValues() const;
    int GetLightmapsMode() const { return m_LightmapsMode; }
    void SetLightmapsMode(int mode) { m_LightmapsMode = mode; }
    int GetRuntimeCPUUsage() const { return m_RuntimeCPUUsage; }
    GISettings& GetGISettings() { return m_GISettings; }
    EnlightenSceneMapping& GetEnlightenSceneMapping() { return m_EnlightenSceneMapping; }

    Object* GetLightProbes() const { return m_LightProbes.Dereference(); }
    void SetLightProbes(int instanceID) { m_LightProbes.SetInstanceID(instanceID); }
    bool HasLightProbes() const;
    bool HasLightProbeTetrahedra() const;
    // Forwarded to the light-probe set with the GI output scale; false (coefficients untouched) without one.
    bool InterpolateLightProbes(const Vector3f& position, int& tetrahedronHint, float* coefficients) const;
    bool GetLightProbeCoefficients(int probeIndex, float* coefficients) const;

    std::vector<LightmapData>& GetLightmaps() { return m_Lightmaps; }
    const SceneDataRanges& GetSceneLightmapRanges() const { return m_SceneLightmapRanges; }

    // ----- scenes -----
    // Appends a scene's lightmaps under its handle; refused with an error when the total would reach
    // 0xFFFE.
    void AppendLightmaps(int32_t sceneHandle, const std::vector<LightmapData>& lightmaps);
    // Removes the scene's block; reports how the lightmap indices after it moved.
    SceneRemovalShift RemoveSceneLightmaps(int32_t sceneHandle);

    // The scene callbacks (after a loaded scene's objects were awakened; when a scene is unloaded),
    // acting on the manager in slot 23. Player start-up registers them with the engine's scene events.
    static void OnSceneLoaded(int sceneHandle, LoadedObjectAwakeQueue& queue, SceneLoadMode loadMode);
    static void OnSceneUnloaded(int sceneHandle);

private:
    void RebuildLightmapTextureTable();
    void MergeAdditively(int32_t sceneHandle, LoadedObjectAwakeQueue& queue);
    void OffsetLoadedRendererIndices(LoadedObjectAwakeQueue& queue, uint16_t lightmapOffset, uint16_t atlasOffset);

    std::vector<LightmapTextureIDs> m_LightmapTextures;
    std::vector<RealtimeLightmapTextureIDs> m_RealtimeLightmapTextures;
    LightProbesReference m_LightProbes;
    std::vector<LightmapData> m_Lightmaps;
    SceneDataRanges m_SceneLightmapRanges;
    int32_t m_LightmapsMode;
    GISettings m_GISettings;
    EnlightenSceneMapping m_EnlightenSceneMapping;
    int32_t m_RuntimeCPUUsage;
};

ZENTU_OBJECT_CLASS_TRAITS(LightmapSettings)

// The manager in slot 23; the OrNull form for callers that may run without one.
LightmapSettings& GetLightmapSettings();
LightmapSettings* GetLightmapSettingsOrNull();

// Attaches the class to the class table (called by RegisterPlayerModuleClasses).
void AttachLightmapSettingsClass();

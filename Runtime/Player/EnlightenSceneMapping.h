#pragma once
// EnlightenSceneMapping: ties the renderers of the loaded scenes to the systems of the realtime
// global-illumination runtime: which renderers make up each GI system, where each system lies in
// which atlas of realtime lightmaps, where each renderer's realtime lightmap lies inside its system,
// and which systems belong to terrain chunks. Baked with a scene and read with its lightmap settings;
// at run time it also remembers which block of systems belongs to which loaded scene and keeps a
// lookup from renderer instance ID to renderer record.
//
// Invariants every operation keeps: the renderers of system s are the rendererSize records from
// rendererIndex on, with systemId s; the systems of an atlas follow each other from its
// firstSystemId; atlases are in the order of the realtime lightmap texture table, so a renderer's
// dynamic lightmap index names both; scene ranges cover each scene's systems in load order; the
// lookup holds one entry per renderer instance ID with its current index.
//
// Main thread only.
#include <cstdint>
#include <utility>
#include <vector>

#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Utilities/Hash128.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Player/SceneDataRange.h"

struct EnlightenRendererInformation
{
    PPtr<Object> renderer;
    Vector4f dynamicLightmapSTInSystem{1.0f, 1.0f, 0.0f, 0.0f}; // scale x, y and offset z, w
    int32_t systemId = 0;
    Hash128 instanceHash;

    static const char* GetTypeString() { return "EnlightenRendererInformation"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct EnlightenSystemInformation
{
    uint32_t rendererIndex = 0;
    uint32_t rendererSize = 0;
    int32_t atlasIndex = 0;
    int32_t atlasOffsetX = 0;
    int32_t atlasOffsetY = 0;
    Hash128 inputSystemHash;
    Hash128 radiositySystemHash;

    static const char* GetTypeString() { return "EnlightenSystemInformation"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct EnlightenSystemAtlasInformation
{
    int32_t atlasSize = 0;
    Hash128 atlasHash;
    int32_t firstSystemId = 0;

    static const char* GetTypeString() { return "EnlightenSystemAtlasInformation"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct EnlightenTerrainChunksInformation
{
    int32_t firstSystemId = 0;
    int32_t numChunksInX = 0;
    int32_t numChunksInY = 0;

    static const char* GetTypeString() { return "EnlightenTerrainChunksInformation"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

class EnlightenSceneMapping
{
public:
    // (renderer instance ID, index into m_Renderers), sorted by instance ID.
    typedef std::pair<int32_t, int32_t> RendererLookupEntry;

    std::vector<EnlightenRendererInformation>& GetRenderers() { return m_Renderers; }
    std::vector<EnlightenSystemInformation>& GetSystems() { return m_Systems; }
    std::vector<EnlightenSystemAtlasInformation>& GetSystemAtlases() { return m_SystemAtlases; }
    std::vector<EnlightenTerrainChunksInformation>& GetTerrainChunks() { return m_TerrainChunks; }
    const std::vector<EnlightenRendererInformation>& GetRenderers() const { return m_Renderers; }
    const std::vector<EnlightenSystemInformation>& GetSystems() const { return m_Systems; }
    const std::vector<EnlightenSystemAtlasInformation>& GetSystemAtlases() const { return m_SystemAtlases; }
    const std::vector<EnlightenTerrainChunksInformation>& GetTerrainChunks() const { return m_TerrainChunks; }
    const SceneDataRanges& GetSceneSystemRanges() const { return m_SceneSystemRanges; }
    const std::vector<RendererLookupEntry>& GetRendererLookup() const { return m_RendererLookup; }
    int GetSystemCount() const { return int(m_Systems.size()); }

    // After a non-additive load: one range (sceneHandle, 0, systems), or none without systems.
    void ResetSceneRanges(int32_t sceneHandle);
    // Position of the scene's range, -1 when it has none.
    int FindSceneRange(int32_t sceneHandle) const;
    // Appends another scene's mapping under its handle, renumbering the appended records.
    void AppendScene(int32_t sceneHandle, const EnlightenSceneMapping& other);
    // Removes the part of the range at rangePosition and renumbers what follows. Reports how the
    // atlas indices after the removed atlases moved; no change when the range was the last one.
    SceneRemovalShift RemoveScene(int rangePosition);
    void RebuildRendererLookup();
    // Index into m_Renderers of the renderer's record, -1 when it has none.
    int FindRendererIndex(int32_t rendererInstanceID) const;

    static const char* GetTypeString() { return "EnlightenSceneMapping"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

private:
    std::vector<EnlightenRendererInformation> m_Renderers;
    std::vector<EnlightenSystemInformation> m_Systems;
    SceneDataRanges m_SceneSystemRanges;
    std::vector<EnlightenSystemAtlasInformation> m_SystemAtlases;
    std::vector<EnlightenTerrainChunksInformation> m_TerrainChunks;
    std::vector<RendererLookupEntry> m_RendererLookup;
};

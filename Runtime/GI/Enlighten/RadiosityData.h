#pragma once
// The precomputed GI data kept beside a scene and the repository that owns what is loaded of it.
// Files of a system are named after its 128-bit key: "ab/ab...ef.iws.neo" (kinds read by the kit
// carry the platform suffix, the engine's own kinds do not). A scene's files live in its "GI" folder;
// a scene read from an archive also finds them in "Lightmaps" two folders above. Main thread; before
// freeing data the kit may still use, the caller flushes the kit's commands.
#include <cstdint>
#include <map>

#include "Runtime/Core/Memory/EngineString.h"
#include "Runtime/GI/Enlighten/SortedHash128Set.h"

class FileAccessor;
struct ChartMap;
struct RadiosityNormalTexture;
namespace Enlighten
{
struct AlbedoWorkspace;
struct InputWorkspace;
struct RadProbeSetCore;
struct RadSystemCore;
struct VisibilityData;
} // namespace Enlighten

enum GIFileKind
{
    kGIInputWorkspace,
    kGIVisibilityData,
    kGIAlbedoWorkspace,
    kGIRadiosityCore,
    kGIRadiosityNormalTexture,
    kGIChartMap,
    kGIProbeSetCore,
};

// By index: "ref", "sse", "nil", "ps3", "nil", "neo"; -1 (what loads use) gives "neo", others "nil".
const char* GetGIPlatformName(int platform);
EngineString GetGIFileName(GIFileKind kind, const Hash128& key);

// Tries directory/name, then, for an "archive:/" directory, Lightmaps/name two folders up. Unless
// quiet, a failure logs "Failed opening GI file: '<name>'.".
bool OpenGIFile(FileAccessor& file, const char* directory, const char* name, bool quiet);

// Everything loaded for one system; null until loaded. The two buffers hold the albedo-size RGBA
// texels the meta pass renders.
struct GISystemRecord
{
    Enlighten::InputWorkspace* inputWorkspace = nullptr;
    Enlighten::VisibilityData* visibility = nullptr;
    Enlighten::RadSystemCore* radiosityCore = nullptr;
    Enlighten::AlbedoWorkspace* albedoWorkspace = nullptr;
    RadiosityNormalTexture* normalTexture = nullptr;
    ChartMap* chartMap = nullptr;
    uint8_t* albedoBuffer = nullptr;
    uint8_t* emissionBuffer = nullptr;
};

class RadiosityData
{
public:
    RadiosityData() = default;
    RadiosityData(const RadiosityData&) = delete;
    RadiosityData& operator=(const RadiosityData&) = delete;
    ~RadiosityData();

    bool LoadInputWorkspace(const char* directory, const Hash128& key);
    bool LoadVisibilityData(const char* directory, const Hash128& key);
    bool LoadAlbedoWorkspace(const char* directory, const Hash128& key);
    // rsc, then rnt, then (only after rnt) ecm; without all three the record is removed.
    bool LoadRadiosityCore(const char* directory, const Hash128& key);
    // All four kinds, each tried even after another failed; true when all loaded.
    bool LoadSystem(const char* directory, const Hash128& key);
    bool LoadProbeSet(const char* directory, const Hash128& key);

    // The newly loaded keys join the loaded ones.
    void CommitLoaded();
    void UnloadSystem(const Hash128& key);
    void UnloadProbeSet(const Hash128& key);
    template <class Entry> void UnloadSystemsNotIn(SortedHash128Set<Entry>& keep);
    template <class Entry> void UnloadProbeSetsNotIn(SortedHash128Set<Entry>& keep);

    GISystemRecord* GetSystemRecord(const Hash128& key);
    Enlighten::RadProbeSetCore* GetProbeSetCore(const Hash128& key);
    static bool GetAlbedoSize(const GISystemRecord& record, int32_t& width, int32_t& height);
    // Both buffers are made together and zeroed on first use; null without a radiosity core.
    uint8_t* GetAlbedoBuffer(GISystemRecord& record);
    uint8_t* GetEmissionBuffer(GISystemRecord& record);

    SortedHash128Set<Hash128Key>& LoadedSystems() { return m_LoadedSystems; }
    SortedHash128Set<Hash128Key>& LoadedProbeSets() { return m_LoadedProbeSets; }

private:
    bool AllocateBuffers(GISystemRecord& record);
    static void FreeRecord(GISystemRecord& record);

    SortedHash128Set<Hash128Key> m_LoadedSystems;
    SortedHash128Set<Hash128Key> m_NewSystems;
    std::map<Hash128, GISystemRecord, Hash128Order> m_Systems;
    SortedHash128Set<Hash128Key> m_LoadedProbeSets;
    SortedHash128Set<Hash128Key> m_NewProbeSets;
    std::map<Hash128, Enlighten::RadProbeSetCore*, Hash128Order> m_ProbeSets;
};

template <class Entry> void RadiosityData::UnloadSystemsNotIn(SortedHash128Set<Entry>& keep)
{
    std::vector<Hash128> added;
    std::vector<Hash128Key> removed;
    if (m_LoadedSystems.Difference(keep, added, removed))
        for (const Hash128Key& entry : removed)
            UnloadSystem(entry.key);
}

template <class Entry> void RadiosityData::UnloadProbeSetsNotIn(SortedHash128Set<Entry>& keep)
{
    std::vector<Hash128> added;
    std::vector<Hash128Key> removed;
    if (m_LoadedProbeSets.Difference(keep, added, removed))
        for (const Hash128Key& entry : removed)
            UnloadProbeSet(entry.key);
}

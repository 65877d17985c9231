/*
 * Reads precomputed GI data from files named by hash and owns it, in one record per system key and
 * one core per probe-set key, until an unload or the destructor frees it. Loads go through
 * LoadGIFile, which builds the name, opens the file and hands a stream to the matching reader.
 * Successful core loads list their key as new, and CommitLoaded moves new keys to the loaded sets.
 * Albedo and emission buffers are made on first request, with a size taken from the radiosity
 * core.
 */
#include "Runtime/GI/Enlighten/RadiosityData.h"

#include <cstring>

#include "Platform/GlobalIllumination/EnlightenData.h"
#include "Runtime/Core/Files/FileAccessor.h"
#include "Runtime/Core/Files/FileSystem.h"
#include "Runtime/Core/Files/LocalFileSystemHandler.h"
#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Core/Utilities/PathUtilities.h"
#include "Runtime/Core/Utilities/StringUtilities.h"
#include "Runtime/GI/Enlighten/RadiosityNormalTexture.h"
#include "Runtime/GI/Enlighten/ZentuGeoStream.h"

namespace
{
constexpr int kLoadPlatform = -1;
// Optional blocks each kind keeps.
constexpr uint32_t kInputWorkspaceSelection = 4;
constexpr uint32_t kAlbedoWorkspaceSelection = 1;
constexpr uint32_t kRadiosityCoreSelection = 0;
constexpr uint32_t kProbeSetSelection = 0x1F;

struct GIFileKindInfo
{
    const char* extension;
    bool platformSuffix;
};

// Indexed by GIFileKind, so the rows must keep the order of that enum.
const GIFileKindInfo kGIFileKinds[] = {
    {"iws", true}, {"vis", false}, {"taw", false}, {"rsc", true}, {"rnt", false}, {"ecm", false}, {"rpc", true},
};

// Opens, streams and reads one file; a reader's refusal is logged unless quiet.
template <class Read>
auto LoadGIFile(GIFileKind kind, const char* directory, const Hash128& key, bool quiet, Read read)
    -> decltype(read(std::declval<Geo::IGeoStream&>()))
{
    const EngineString name = GetGIFileName(kind, key);
    FileAccessor file;
    if (!OpenGIFile(file, directory, name.c_str(), quiet))
        return nullptr;
    // The lambda's scope destroys the stream before the file it reads from is closed.
    auto* data = [&] {
        ZentuGeoStream stream(&file);
        return read(stream);
    }();
    file.Close();
    if (data == nullptr && !quiet)
        ErrorString(FormatString("Failed reading from: '%s'.\n", name.c_str()).c_str());
    return data;
}

void FreeBuffers(GISystemRecord& record)
{
    if (record.albedoBuffer != nullptr)
        ZENTU_FREE(kMemGI, record.albedoBuffer);
    if (record.emissionBuffer != nullptr)
        ZENTU_FREE(kMemGI, record.emissionBuffer);
    record.albedoBuffer = record.emissionBuffer = nullptr;
}

// Takes ownership of data. When the read failed, the slot keeps what it held, so a failed reload
// does not lose the earlier data.
template <class T> bool Keep(T*& slot, T* data)
{
    if (data == nullptr)
        return false;
    Enlighten::FreeData(slot);
    slot = data;
    return true;
}
} // namespace

const char* GetGIPlatformName(int platform)
{
    static const char* const kNames[] = {"ref", "sse", "nil", "ps3", "nil", "neo"};
    if (platform == -1)
        return "neo";
    return platform >= 0 && platform < 6 ? kNames[platform] : "nil";
}

EngineString GetGIFileName(GIFileKind kind, const Hash128& key)
{
    const EngineString hex = Hash128ToHexString(key);
    const GIFileKindInfo& info = kGIFileKinds[kind];
    // The first two hex digits become a subfolder. A key starting with 3f gives 3f/3f... followed
    // by .iws.neo for the first table row and by .vis, without a platform, for the second.
    EngineString name = hex.substr(0, 2) + "/" + hex + "." + info.extension;
    if (info.platformSuffix)
        name += EngineString(".") + GetGIPlatformName(kLoadPlatform);
    return name;
}

bool OpenGIFile(FileAccessor& file, const char* directory, const char* name, bool quiet)
{
    FileSystem& fileSystem = *GetFileSystem();
    EngineString path = JoinPath(directory, name);
    // Only paths served by the local handler are made absolute; others, such as archive paths, go
    // to Open as joined.
    if (fileSystem.FindHandler(directory) == fileSystem.GetLocalHandler())
        path = fileSystem.ToAbsolutePath(path.c_str());
    if (file.Open(FileEntry(path.c_str()), kFileRead))
        return true;
    // Data in an archive may also sit in a Lightmaps folder two levels up: for archive:/a/GI/Reef
    // the second try is archive:/a/Lightmaps plus the same name.
    if (std::strncmp(directory, "archive:/", 9) == 0)
    {
        const EngineString lightmaps =
            JoinPath(JoinPath(GetParentDirectory(GetParentDirectory(directory)), "Lightmaps"), name);
        if (file.Open(FileEntry(lightmaps.c_str()), kFileRead))
            return true;
    }
    if (!quiet)
        ErrorString(FormatString("Failed opening GI file: '%s'.\n", name).c_str());
    return false;
}

RadiosityData::~RadiosityData()
{
    for (auto& [key, record] : m_Systems)
        FreeRecord(record);
    for (auto& [key, core] : m_ProbeSets)
        Enlighten::FreeData(core);
}

bool RadiosityData::LoadInputWorkspace(const char* directory, const Hash128& key)
{
    auto* data = LoadGIFile(kGIInputWorkspace, directory, key, false, [](Geo::IGeoStream& stream) {
        return Enlighten::ReadInputWorkspace(stream, kInputWorkspaceSelection);
    });
    // Indexing creates an empty record even when the read failed, so a record found by
    // GetSystemRecord may still lack this data. Callers have to test the pointers.
    return Keep(m_Systems[key].inputWorkspace, data);
}

bool RadiosityData::LoadVisibilityData(const char* directory, const Hash128& key)
{
    auto* data = LoadGIFile(kGIVisibilityData, directory, key, false,
                            [](Geo::IGeoStream& stream) { return Enlighten::ReadVisibilityData(stream); });
    return Keep(m_Systems[key].visibility, data);
}

bool RadiosityData::LoadAlbedoWorkspace(const char* directory, const Hash128& key)
{
    auto* data = LoadGIFile(kGIAlbedoWorkspace, directory, key, false, [](Geo::IGeoStream& stream) {
        return Enlighten::ReadAlbedoWorkspace(stream, kAlbedoWorkspaceSelection);
    });
    return Keep(m_Systems[key].albedoWorkspace, data);
}

bool RadiosityData::LoadRadiosityCore(const char* directory, const Hash128& key)
{
    auto* core = LoadGIFile(kGIRadiosityCore, directory, key, false, [](Geo::IGeoStream& stream) {
        return Enlighten::ReadRadSystemCore(stream, kRadiosityCoreSelection);
    });
    GISystemRecord& record = m_Systems[key];
    // The core is stored first; without it the two files below are not tried.
    if (!Keep(record.radiosityCore, core))
        return false;
    record.normalTexture = LoadGIFile(kGIRadiosityNormalTexture, directory, key, false,
                                      [](Geo::IGeoStream& stream) { return ReadRadiosityNormalTexture(stream); });
    if (record.normalTexture != nullptr)
        record.chartMap = LoadGIFile(kGIChartMap, directory, key, false,
                                     [](Geo::IGeoStream& stream) { return ReadChartMap(stream); });
    if (record.chartMap == nullptr)
    {
        // This drops the whole record, including an input workspace and visibility data read
        // earlier. The record reference is dead afterwards, hence the immediate return.
        UnloadSystem(key);
        return false;
    }
    // The core load is what lists a system as new; the workspace and visibility loads leave the
    // sets alone.
    m_NewSystems.Append({key});
    return true;
}

bool RadiosityData::LoadSystem(const char* directory, const Hash128& key)
{
    // The &= runs each load even after a failure, so one call logs every file that is missing or
    // unreadable.
    bool loaded = LoadInputWorkspace(directory, key);
    loaded &= LoadVisibilityData(directory, key);
    loaded &= LoadRadiosityCore(directory, key);
    loaded &= LoadAlbedoWorkspace(directory, key);
    return loaded;
}

bool RadiosityData::LoadProbeSet(const char* directory, const Hash128& key)
{
    auto* core = LoadGIFile(kGIProbeSetCore, directory, key, false, [](Geo::IGeoStream& stream) {
        return Enlighten::ReadRadProbeSetCore(stream, kProbeSetSelection);
    });
    // Tested before the map is indexed, so a failed read adds no entry and leaves an earlier core
    // in place.
    if (core == nullptr)
        return false;
    Enlighten::RadProbeSetCore*& slot = m_ProbeSets[key];
    Enlighten::FreeData(slot);
    slot = core;
    m_NewProbeSets.Append({key});
    return true;
}

void RadiosityData::CommitLoaded()
{
    // Until this call, freshly loaded keys are found only in the new sets. Clearing them
    // afterwards keeps the next commit from adding the same keys again.
    for (const Hash128Key& entry : m_NewSystems.Entries())
        m_LoadedSystems.Append(entry);
    m_NewSystems.Clear();
    for (const Hash128Key& entry : m_NewProbeSets.Entries())
        m_LoadedProbeSets.Append(entry);
    m_NewProbeSets.Clear();
}

void RadiosityData::UnloadSystem(const Hash128& key)
{
    auto at = m_Systems.find(key);
    if (at != m_Systems.end())
    {
        FreeRecord(at->second);
        m_Systems.erase(at);
    }
    // The key is removed from both sets, since the unload can come before or after CommitLoaded. A
    // key without a record passes through without freeing anything.
    m_LoadedSystems.Remove(key);
    m_NewSystems.Remove(key);
}

void RadiosityData::UnloadProbeSet(const Hash128& key)
{
    auto at = m_ProbeSets.find(key);
    if (at != m_ProbeSets.end())
    {
        Enlighten::FreeData(at->second);
        m_ProbeSets.erase(at);
    }
    m_LoadedProbeSets.Remove(key);
    m_NewProbeSets.Remove(key);
}

GISystemRecord* RadiosityData::GetSystemRecord(const Hash128& key)
{
    auto at = m_Systems.find(key);
    return at != m_Systems.end() ? &at->second : nullptr;
}

Enlighten::RadProbeSetCore* RadiosityData::GetProbeSetCore(const Hash128& key)
{
    auto at = m_ProbeSets.find(key);
    return at != m_ProbeSets.end() ? at->second : nullptr;
}

bool RadiosityData::GetAlbedoSize(const GISystemRecord& record, int32_t& width, int32_t& height)
{
    return record.radiosityCore != nullptr && Enlighten::GetTextureAlbedoSize(*record.radiosityCore, width, height);
}

bool RadiosityData::AllocateBuffers(GISystemRecord& record)
{
    // Both buffers are made and freed together, so testing one is enough.
    if (record.albedoBuffer != nullptr)
        return true;
    int32_t width, height;
    // Negative sizes are refused before the casts to size_t, which would turn them into huge
    // values.
    if (!GetAlbedoSize(record, width, height) || width < 0 || height < 0)
        return false;
    // Four bytes per texel: 64 x 32 needs 8192 bytes in each buffer.
    const size_t bytes = size_t(width) * size_t(height) * 4;
    record.albedoBuffer = static_cast<uint8_t*>(ZENTU_MALLOC_ALIGNED(kMemGI, bytes, 16));
    record.emissionBuffer = static_cast<uint8_t*>(ZENTU_MALLOC_ALIGNED(kMemGI, bytes, 16));
    if (record.albedoBuffer == nullptr || record.emissionBuffer == nullptr)
    {
        // If only one allocation succeeded it is given back and both pointers become null, so a
        // later request tries again from the start.
        FreeBuffers(record);
        return false;
    }
    std::memset(record.albedoBuffer, 0, bytes);
    std::memset(record.emissionBuffer, 0, bytes);
    return true;
}

uint8_t* RadiosityData::GetAlbedoBuffer(GISystemRecord& record)
{
    return AllocateBuffers(record) ? record.albedoBuffer : nullptr;
}

uint8_t* RadiosityData::GetEmissionBuffer(GISystemRecord& record)
{
    // Asking for either buffer allocates both, and a record without a radiosity core yields null.
    return AllocateBuffers(record) ? record.emissionBuffer : nullptr;
}

void RadiosityData::FreeRecord(GISystemRecord& record)
{
    Enlighten::FreeData(record.inputWorkspace);
    Enlighten::FreeData(record.visibility);
    Enlighten::FreeData(record.radiosityCore);
    Enlighten::FreeData(record.albedoWorkspace);
    FreeRadiosityNormalTexture(record.normalTexture);
    FreeChartMap(record.chartMap);
    FreeBuffers(record);
    // Back to the default record, so no freed pointer stays behind in it.
    record = GISystemRecord();
}

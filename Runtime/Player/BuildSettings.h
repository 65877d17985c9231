#pragma once
// BuildSettings: the global manager (slot 10) that describes the build the player runs: the scenes in
// build order and the data files that hold them, the feature switches set when the build was made,
// the version of the engine that made the data, the graphics interfaces to try, and the layout hashes
// of the build's classes and scripts (kept, not used by the player).
//
// Read from the main data file among the first managers; only read afterwards. Main thread only.
#include <cstdint>
#include <map>
#include <string_view>
#include <vector>

#include "Runtime/Core/Memory/EngineString.h"
#include "Runtime/Core/Memory/STLAllocator.h"
#include "Runtime/Objects/GameManager.h"

// A layout hash as builds store it: 16 bytes in memory order, each its own "UInt8" field
// ("bytes[0]" to "bytes[15]").
struct StoredHash128
{
    uint8_t bytes[16] = {};

    bool operator<(const StoredHash128& other) const;
    bool operator==(const StoredHash128& other) const;
    static const char* GetTypeString() { return "Hash128"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

class BuildSettings : public GlobalGameManager
{
    ZENTU_DECLARE_OBJECT_TRANSFERS(BuildSettings, GlobalGameManager)

public:
    typedef std::vector<EngineString, stl_allocator<EngineString, kMemManager>> StringList;

    BuildSettings(MemoryLabel label, ObjectCreationMode mode);
    int GetClassIDVirtual() const override { return kClassBuildSettings; }

    // Derives the level files from the scene list and the numeric version from m_Version. A build
    // without scenes gets exactly one unnamed scene, held in "mainData", so scene 0 still loads.
    void Awake(AwakeMode mode) override;

    // The data file of scene index: "mainData" for 0, "level%d" with index - 1 after it; the empty
    // string outside the list.
    const EngineString& GetLevelPathName(int32_t index) const;
    // The first scene whose file name without extension equals name, ignoring the case of ASCII
    // letters; -1 when none. A name given with its extension does not match.
    int32_t GetLevelIndexByName(const char* name) const;
    // The file name without extension of scene index; empty outside the list.
    EngineString GetLevelName(int32_t index) const;
    int32_t GetLevelCount() const { return int32_t(m_LevelPathNames.size()); }
    // VersionStringToNumber of m_Version: compare it with fixed versions to keep old data's behaviour.
    uint32_t GetNumericVersion() const { return m_NumericVersion; }

    // The stored fields; other code reads the switches directly.
    StringList scenes;
    StringList preloadedPlugins;
    bool hasRenderTexture;
    bool hasShadows;
    bool hasSoftShadows;
    bool hasLocalLightShadows;
    bool enableDynamicBatching;
    bool isDebugBuild;
    // Gates the scripts' mouse events in the player loop.
    bool usesOnMouseEvents;
    bool hasClusterRendering;
    EngineString m_Version;
    std::map<int32_t, StoredHash128, std::less<int32_t>,
             stl_allocator<std::pair<const int32_t, StoredHash128>, kMemManager>>
        runtimeClassHashes;
    std::map<StoredHash128, StoredHash128, std::less<StoredHash128>,
             stl_allocator<std::pair<const StoredHash128, StoredHash128>, kMemManager>>
        scriptHashes;
    std::vector<int32_t, stl_allocator<int32_t, kMemManager>> m_GraphicsAPIs;

private:
    // Stored one-byte switches that this player reads and ignores, with their build defaults.
    bool m_IgnoredFlags[8];
    // A second stored string, read and ignored.
    EngineString m_IgnoredString;
    StringList m_LevelPathNames;
    uint32_t m_NumericVersion;
};

ZENTU_OBJECT_CLASS_TRAITS(BuildSettings)

// The manager in slot 10; GetBuildSettingsOrNull answers null while it is not loaded.
BuildSettings& GetBuildSettings();
BuildSettings* GetBuildSettingsOrNull();

// The part of a scene path after its last "/", without the part from the last "." when that follows.
std::string_view GetSceneFileNameWithoutExtension(std::string_view path);

// Attaches the class to the class table.
void AttachBuildSettingsClass();

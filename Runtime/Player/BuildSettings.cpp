/*
 * Turns the stored description of a build into answers about scenes: which data file holds an
 * index, which index has a name, and how the data's version compares. Transfer moves the stored
 * fields; Awake then derives m_LevelPathNames and m_NumericVersion, so file names and the level
 * count are valid only after it. Awake leaves scenes and m_LevelPathNames equally long, and the
 * same index means the same scene in both.
 */
#include "Runtime/Player/BuildSettings.h"

#include <cstdio>
#include <cstring>

#include "Runtime/Core/Utilities/StringUtilities.h"
#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Objects/ManagerSlots.h"

namespace
{
const char* const kDefaultVersion = "1.6.0";
const char* const kMainDataFile = "mainData";

// Changes A to Z only, whatever the locale; the bytes of multi-byte UTF-8 characters pass through
// unchanged and must match exactly.
char LowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    return true;
}

// GetLevelPathName returns a reference, so its out-of-range answer must be an object that outlives
// the call.
const EngineString& EmptyString()
{
    static const EngineString s_Empty;
    return s_Empty;
}
} // namespace

// Orders by the first differing byte, compared as unsigned. It covers the same 16 bytes as
// operator==, so two hashes are equal exactly when neither is less, as the map scriptHashes needs.
bool StoredHash128::operator<(const StoredHash128& other) const
{
    return std::memcmp(bytes, other.bytes, sizeof(bytes)) < 0;
}

bool StoredHash128::operator==(const StoredHash128& other) const
{
    return std::memcmp(bytes, other.bytes, sizeof(bytes)) == 0;
}

template <class TransferFunction>
void StoredHash128::Transfer(TransferFunction& transfer)
{
    static const char* const kNames[16] = {"bytes[0]",  "bytes[1]",  "bytes[2]",  "bytes[3]", "bytes[4]",  "bytes[5]",
                                           "bytes[6]",  "bytes[7]",  "bytes[8]",  "bytes[9]", "bytes[10]", "bytes[11]",
                                           "bytes[12]", "bytes[13]", "bytes[14]", "bytes[15]"};
    for (int i = 0; i < 16; ++i)
        transfer.Transfer(bytes[i], kNames[i]);
}
ZENTU_INSTANTIATE_TRANSFER(StoredHash128)

std::string_view GetSceneFileNameWithoutExtension(std::string_view path)
{
    // The folder is cut off before the dot is searched, so a dot in a folder name does no harm:
    // "v1.2/Intro" gives "Intro", and "Levels/Main.Menu.scene" gives "Main.Menu". The result
    // points into path and is valid only as long as its characters are.
    size_t slash = path.rfind('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? name : name.substr(0, dot);
}

BuildSettings::BuildSettings(MemoryLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), hasRenderTexture(true), hasShadows(true), hasSoftShadows(true),
      hasLocalLightShadows(true), enableDynamicBatching(true), isDebugBuild(true), usesOnMouseEvents(true),
      hasClusterRendering(false), m_Version(kDefaultVersion),
      m_IgnoredFlags{true, false, false, false, false, true, true, true},
      m_NumericVersion(VersionStringToNumber(kDefaultVersion))
{
}

void BuildSettings::Awake(AwakeMode mode)
{
    GlobalGameManager::Awake(mode);
    // The copy only gives the list its length; each entry is replaced below by a file name.
    m_LevelPathNames = scenes;
    if (m_LevelPathNames.empty())
    {
        // Both lists get an entry, so the level count of 1 agrees with the scene list.
        m_LevelPathNames.push_back(kMainDataFile);
        scenes.push_back(EngineString());
    }
    else
    {
        m_LevelPathNames[0] = kMainDataFile;
        char file[32];
        for (size_t i = 1; i < m_LevelPathNames.size(); ++i)
        {
            // File numbers run one behind scene indices because scene 0 sits in the main data
            // file: three scenes give "mainData", "level0" and "level1".
            std::snprintf(file, sizeof(file), "level%d", int(i - 1));
            m_LevelPathNames[i] = file;
        }
    }
    // The constructor's number came from the default version; m_Version may have been replaced by
    // the stored one since.
    m_NumericVersion = VersionStringToNumber(m_Version.c_str());
}

const EngineString& BuildSettings::GetLevelPathName(int32_t index) const
{
    if (index < 0 || size_t(index) >= m_LevelPathNames.size())
        return EmptyString();
    return m_LevelPathNames[size_t(index)];
}

int32_t BuildSettings::GetLevelIndexByName(const char* name) const
{
    if (name == nullptr)
        return -1;
    // Folders play no part in the comparison, so for "A/Intro.scene" and "B/Intro.scene" the name
    // "intro" finds whichever comes first in build order.
    for (size_t i = 0; i < scenes.size(); ++i)
        if (EqualsIgnoringAsciiCase(GetSceneFileNameWithoutExtension(scenes[i].c_str()), name))
            return int32_t(i);
    return -1;
}

EngineString BuildSettings::GetLevelName(int32_t index) const
{
    if (index < 0 || size_t(index) >= scenes.size())
        return EngineString();
    // The view ends inside the scene path and has no terminator of its own, so the copy must be
    // made with its length.
    std::string_view name = GetSceneFileNameWithoutExtension(scenes[size_t(index)].c_str());
    return EngineString(name.data(), name.size());
}

template <class TransferFunction>
void BuildSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The settings hold no object references.
    if constexpr (TransferFunction::kIsRemapping)
        return;
    // The order of these calls is the stored order. The ignored flags hold their places between
    // the named switches; dropping or moving one would shift what is read after it.
    transfer.Transfer(scenes, "scenes");
    transfer.Transfer(preloadedPlugins, "preloadedPlugins");
    transfer.Transfer(hasRenderTexture, "hasRenderTexture");
    transfer.Transfer(m_IgnoredFlags[0], "m_BuildFlag0");
    transfer.Transfer(m_IgnoredFlags[1], "m_BuildFlag1");
    transfer.Transfer(m_IgnoredFlags[2], "m_BuildFlag2");
    transfer.Transfer(m_IgnoredFlags[3], "m_BuildFlag3");
    transfer.Transfer(m_IgnoredFlags[4], "m_BuildFlag4");
    transfer.Transfer(m_IgnoredFlags[5], "m_BuildFlag5");
    transfer.Transfer(hasShadows, "hasShadows");
    transfer.Transfer(hasSoftShadows, "hasSoftShadows");
    transfer.Transfer(hasLocalLightShadows, "hasLocalLightShadows");
    transfer.Transfer(m_IgnoredFlags[6], "m_BuildFlag6");
    transfer.Transfer(enableDynamicBatching, "enableDynamicBatching");
    transfer.Transfer(isDebugBuild, "isDebugBuild");
    transfer.Transfer(usesOnMouseEvents, "usesOnMouseEvents");
    transfer.Transfer(m_IgnoredFlags[7], "m_BuildFlag7");
    transfer.Transfer(hasClusterRendering, "hasClusterRendering");
    // Closes the run of sixteen one-byte switches before the string that follows.
    transfer.Align();
    transfer.Transfer(m_Version, "m_Version");
    transfer.Transfer(m_IgnoredString, "m_BuildString");
    transfer.Transfer(runtimeClassHashes, "runtimeClassHashes");
    transfer.Transfer(scriptHashes, "scriptHashes");
    transfer.Transfer(m_GraphicsAPIs, "m_GraphicsAPIs");
}
ZENTU_IMPLEMENT_OBJECT_TRANSFERS(BuildSettings)

BuildSettings& GetBuildSettings()
{
    // Dereferences the slot's manager without a test, so it is for code that runs while the
    // settings are loaded; other code should ask GetBuildSettingsOrNull.
    return *static_cast<BuildSettings*>(GetManagerInSlot(kBuildSettingsSlot));
}

BuildSettings* GetBuildSettingsOrNull()
{
    return static_cast<BuildSettings*>(GetManagerInSlotOrNull(kBuildSettingsSlot));
}

void AttachBuildSettingsClass()
{
    AttachClassImplementation(kClassBuildSettings,
                              {&ProduceClassInstance<BuildSettings>, int(sizeof(BuildSettings)), nullptr, nullptr, nullptr});
}

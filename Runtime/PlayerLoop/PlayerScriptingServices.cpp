/*
 * Fills a table of functions through which the scripting natives reach scene loading, preferences,
 * URL opening and the frame rate. Small adapters forward to the owners, and installing or removing
 * the table just sets or clears one pointer.
 */
#include "Runtime/PlayerLoop/PlayerScriptingServices.h"

#include "Runtime/Mono/InternalCalls/ScriptingPlayerServices.h"
#include "Runtime/Platform/PlatformPlayerServices.h"
#include "Runtime/Platform/PlayerPrefs.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/SceneLoading/SceneManager.h"

namespace
{
void KeepThroughSceneLoads(Object& object)
{
    GetSceneManager().AddDontDestroyOnLoad(object);
}

void* LoadLevelForScript(const char* name, int32_t index, bool additive, bool mustCompleteNextFrame)
{
    return LoadLevelAsync(name, index, additive, mustCompleteNextFrame);
}

bool SetPreferenceInt(const char* key, int32_t value)
{
    return PlayerPrefs::SetInt(key, value);
}

bool SetPreferenceString(const char* key, const char* value)
{
    return PlayerPrefs::SetString(key, value);
}

int32_t GetPreferenceInt(const char* key, int32_t defaultValue)
{
    return PlayerPrefs::GetInt(key, defaultValue);
}

EngineString GetPreferenceString(const char* key, const char* defaultValue)
{
    return PlayerPrefs::GetString(key, defaultValue);
}

// The entries are matched by position, so their order must follow the members of
// ScriptingPlayerServices. Swapping two with the same signature would still compile. The table has
// static storage, so the installed pointer stays valid until it is removed.
constexpr ScriptingPlayerServices kPlayerServices{
    &KeepThroughSceneLoads,         &LoadLevelForScript, &OpenURLThroughShell, &GetLoadedLevelName,
    &SetApplicationTargetFrameRate, &SetPreferenceInt,   &SetPreferenceString, &GetPreferenceInt,
    &GetPreferenceString,
};
} // namespace

void InstallScriptingPlayerServices()
{
    SetScriptingPlayerServices(&kPlayerServices);
}

void RemoveScriptingPlayerServices()
{
    SetScriptingPlayerServices(nullptr);
}

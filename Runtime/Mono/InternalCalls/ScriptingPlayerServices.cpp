/*
 * Forwards each call to the matching function pointer in the table last given to
 * SetScriptingPlayerServices. The forwarders share one path: Service looks the entry up and logs
 * if it is absent, then the forwarder calls it or gives its fallback. The lookup is repeated on
 * each call, so a replaced table takes effect with the next one.
 */
#include "Runtime/Mono/InternalCalls/ScriptingPlayerServices.h"

#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Core/Utilities/StringUtilities.h"

namespace
{
const ScriptingPlayerServices* s_Services = nullptr;

// The entry, or null after logging that the player did not provide it.
template <class Function> Function Service(Function ScriptingPlayerServices::*entry, const char* name)
{
    // The entry is a pointer to member, so one template serves every signature: for openURL,
    // Function is deduced as void (*)(const char*). The table is tested first because ->* on a
    // null pointer is undefined.
    Function function = s_Services ? s_Services->*entry : nullptr;
    if (function == nullptr)
        ErrorString(FormatString("The player provides no %s service to scripts.", name).c_str());
    return function;
}
} // namespace

void SetScriptingPlayerServices(const ScriptingPlayerServices* services)
{
    // Only the pointer is kept, so a later change to the table's fields is seen here too.
    s_Services = services;
}

void KeepObjectThroughSceneLoads(Object& object)
{
    if (auto function = Service(&ScriptingPlayerServices::dontDestroyOnLoad, "DontDestroyOnLoad"))
        function(object);
}

void* LoadLevelAsyncForScript(const char* name, int32_t index, bool additive, bool mustCompleteNextFrame)
{
    auto function = Service(&ScriptingPlayerServices::loadLevelAsync, "level loading");
    // Null also stands for a level that was not found; only the missing service has been logged
    // here.
    return function ? function(name, index, additive, mustCompleteNextFrame) : nullptr;
}

void OpenURLForScript(const char* url)
{
    if (auto function = Service(&ScriptingPlayerServices::openURL, "URL opening"))
        function(url);
}

EngineString GetLoadedLevelNameForScript()
{
    auto function = Service(&ScriptingPlayerServices::loadedLevelName, "level name");
    return function ? function() : EngineString();
}

void SetTargetFrameRateForScript(int32_t framesPerSecond)
{
    if (auto function = Service(&ScriptingPlayerServices::setTargetFrameRate, "frame rate"))
        function(framesPerSecond);
}

bool SetPreferenceIntForScript(const char* key, int32_t value)
{
    auto function = Service(&ScriptingPlayerServices::setPreferenceInt, "preferences");
    return function ? function(key, value) : false;
}

bool SetPreferenceStringForScript(const char* key, const char* value)
{
    auto function = Service(&ScriptingPlayerServices::setPreferenceString, "preferences");
    return function ? function(key, value) : false;
}

int32_t GetPreferenceIntForScript(const char* key, int32_t defaultValue)
{
    auto function = Service(&ScriptingPlayerServices::getPreferenceInt, "preferences");
    return function ? function(key, defaultValue) : defaultValue;
}

EngineString GetPreferenceStringForScript(const char* key, const char* defaultValue)
{
    auto function = Service(&ScriptingPlayerServices::getPreferenceString, "preferences");
    return function ? function(key, defaultValue) : EngineString(defaultValue);
}

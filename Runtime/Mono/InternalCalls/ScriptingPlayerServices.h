#pragma once
// The services of layers above the scripting bridge that internal-call natives reach: keeping objects
// through scene loads, level loading, player preferences and opening URLs. The player's start-up
// fills the table (SetScriptingPlayerServices) before any script runs; tests fill it with their own.
//
// Main thread. Without a table, or with a null entry, each call below logs one error naming the
// missing service and gives the neutral answer stated, so a script never crashes on a bare engine.
#include <cstdint>

#include "Runtime/Core/Memory/EngineString.h"

class Object;

struct ScriptingPlayerServices
{
    // Keeps the object (and its hierarchy) through scene loads.
    void (*dontDestroyOnLoad)(Object& object);
    // Queues the load of a level by name (or, for an empty name, by build index); the operation
    // (reference-counted, one reference for the caller) or null when the level is not found.
    void* (*loadLevelAsync)(const char* name, int32_t index, bool additive, bool mustCompleteNextFrame);
    void (*openURL)(const char* url);
    // The name of the level loaded last.
    EngineString (*loadedLevelName)();
    void (*setTargetFrameRate)(int32_t framesPerSecond);
    bool (*setPreferenceInt)(const char* key, int32_t value);
    bool (*setPreferenceString)(const char* key, const char* value);
    int32_t (*getPreferenceInt)(const char* key, int32_t defaultValue);
    EngineString (*getPreferenceString)(const char* key, const char* defaultValue);
};

// The table must outlive its use; null removes it.
void SetScriptingPlayerServices(const ScriptingPlayerServices* services);

void KeepObjectThroughSceneLoads(Object& object);
// Null when the service is missing.
void* LoadLevelAsyncForScript(const char* name, int32_t index, bool additive, bool mustCompleteNextFrame);
void OpenURLForScript(const char* url);
// Empty when the service is missing.
EngineString GetLoadedLevelNameForScript();
void SetTargetFrameRateForScript(int32_t framesPerSecond);
// False when the service is missing.
bool SetPreferenceIntForScript(const char* key, int32_t value);
bool SetPreferenceStringForScript(const char* key, const char* value);
// The default when the service is missing.
int32_t GetPreferenceIntForScript(const char* key, int32_t defaultValue);
EngineString GetPreferenceStringForScript(const char* key, const char* defaultValue);

#pragma once
// Text, integer and yes/no player preferences for engine code (the hardware statistics report keeps
// its "StatsDone" marker here, the quality settings read the chosen level). The persistent store belongs to the platform layer, which installs it at
// start-up with SetPreferenceStoreHooks; until then, and in programs without a platform layer (tests,
// tools), values live in a store local to the process and are gone when it ends. Any thread.
#include "Runtime/Core/Memory/EngineString.h"

// The stored text, or "" when the key has none.
EngineString GetStringPreference(const char* key);
void SetStringPreference(const char* key, const char* value);
// true for a stored "yes", false for "no", otherwise defaultValue.
bool GetBoolPreference(const char* key, bool defaultValue);
// Stores "yes" or "no".
void SetBoolPreference(const char* key, bool value);
// The stored integer, or defaultValue when the key holds nothing or a value of another kind (a text,
// a floating-point number).
int GetIntPreference(const char* key, int defaultValue);
void SetIntPreference(const char* key, int value);

// The platform's store: get answers defaultValue when the key has no text. Null hooks return to the
// process-local store.
typedef EngineString (*GetStringPreferenceHook)(const char* key, const char* defaultValue);
typedef void (*SetStringPreferenceHook)(const char* key, const char* value);
void SetPreferenceStoreHooks(GetStringPreferenceHook get, SetStringPreferenceHook set);
typedef int (*GetIntPreferenceHook)(const char* key, int defaultValue);
typedef void (*SetIntPreferenceHook)(const char* key, int value);
void SetIntPreferenceStoreHooks(GetIntPreferenceHook get, SetIntPreferenceHook set);

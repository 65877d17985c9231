/*
 * Sends each preference call to the platform's hook or, while that hook is null, to a
 * process-local map guarded by one mutex. Each of the four hooks is tested on its own, and hooks
 * are called without holding the mutex. Booleans have no storage of their own and pass through the
 * text functions.
 */
#include "Runtime/Core/Utilities/Preferences.h"

#include <cstring>
#include <functional>
#include <map>

#include "Runtime/Core/Threads/Mutex.h"

namespace
{
// A value keeps its kind, so that a text never reads as an integer and an integer never as a text.
struct LocalValue
{
    bool isInt;
    int intValue;
    EngineString text;
};
// std::less<> lets find compare keys with a string_view, so a lookup builds no EngineString.
typedef std::map<EngineString, LocalValue, std::less<>,
                 stl_allocator<std::pair<const EngineString, LocalValue>, kMemString>>
    LocalStore;

GetStringPreferenceHook s_Get = nullptr;
SetStringPreferenceHook s_Set = nullptr;
GetIntPreferenceHook s_GetInt = nullptr;
SetIntPreferenceHook s_SetInt = nullptr;

// Function-local so that it exists before any static initialiser of another file can ask for it.
LocalStore& GetLocalStore()
{
    static LocalStore store;
    return store;
}

Mutex& GetLocalStoreMutex()
{
    static Mutex mutex;
    return mutex;
}
} // namespace

EngineString GetStringPreference(const char* key)
{
    if (s_Get)
        return s_Get(key, "");
    ScopedMutexLock lock(GetLocalStoreMutex());
    LocalStore& store = GetLocalStore();
    auto found = store.find(std::string_view(key));
    // The returned text is copied before the lock is released, so a later store cannot change it.
    return found == store.end() || found->second.isInt ? EngineString() : found->second.text;
}

void SetStringPreference(const char* key, const char* value)
{
    if (s_Set)
    {
        s_Set(key, value);
        return;
    }
    ScopedMutexLock lock(GetLocalStoreMutex());
    // Replaces the whole value, including its kind: an integer stored under this key is gone
    // afterwards.
    GetLocalStore()[EngineString(key)] = LocalValue{false, 0, EngineString(value)};
}

int GetIntPreference(const char* key, int defaultValue)
{
    if (s_GetInt)
        return s_GetInt(key, defaultValue);
    ScopedMutexLock lock(GetLocalStoreMutex());
    LocalStore& store = GetLocalStore();
    auto found = store.find(std::string_view(key));
    return found == store.end() || !found->second.isInt ? defaultValue : found->second.intValue;
}

void SetIntPreference(const char* key, int value)
{
    if (s_SetInt)
    {
        s_SetInt(key, value);
        return;
    }
    ScopedMutexLock lock(GetLocalStoreMutex());
    GetLocalStore()[EngineString(key)] = LocalValue{true, value, EngineString()};
}

bool GetBoolPreference(const char* key, bool defaultValue)
{
    // Only the exact texts count; "Yes", a missing key or a locally stored integer gives
    // defaultValue.
    EngineString text = GetStringPreference(key);
    if (text == "yes")
        return true;
    if (text == "no")
        return false;
    return defaultValue;
}

void SetBoolPreference(const char* key, bool value)
{
    SetStringPreference(key, value ? "yes" : "no");
}

// Only the pointers change. Values already in the local store are not handed to the new hooks, and
// they become visible again once the hooks are null.
void SetPreferenceStoreHooks(GetStringPreferenceHook get, SetStringPreferenceHook set)
{
    s_Get = get;
    s_Set = set;
}

void SetIntPreferenceStoreHooks(GetIntPreferenceHook get, SetIntPreferenceHook set)
{
    s_GetInt = get;
    s_SetInt = set;
}

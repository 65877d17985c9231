#include "Runtime/Core/Utilities/Preferences.h"

#include <cstring>
#include <functional>
#include <map>

#include "Runtime/Core/Threads/Mutex.h"

namespace
{
typedef std::map<EngineString, EngineString, std::less<>,
                 stl_allocator<std::pair<const EngineString, EngineString>, kMemString>>
    LocalStore;

GetStringPreferenceHook s_Get = nullptr;
SetStringPreferenceHook s_Set = nullptr;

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
    return found == store.end() ? EngineString() : found->second;
}

void SetStringPreference(const char* key, const char* value)
{
    if (s_Set)
    {
        s_Set(key, value);
        return;
    }
    ScopedMutexLock lock(GetLocalStoreMutex());
    GetLocalStore()[EngineString(key)] = value;
}

bool GetBoolPreference(const char* key, bool defaultValue)
{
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

void SetPreferenceStoreHooks(GetStringPreferenceHook get, SetStringPreferenceHook set)
{
    s_Get = get;
    s_Set = set;
}

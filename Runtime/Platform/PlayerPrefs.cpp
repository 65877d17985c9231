/*
 * Stores script and engine preferences in one user-defaults database that opens itself on first
 * access. Reads and writes validate the key, map it to the platform's form and then reach the
 * store through OpenedStore. UseStoreFolder picks another folder, or closes the store so that the
 * next access opens the library folder again. Engine code arrives through hooks that are installed
 * during static initialisation.
 */
#include "Runtime/Platform/PlayerPrefs.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>

#include "Platform/Host/UserDefaults.h"
#include "Runtime/Core/Files/AppFolders.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Core/Utilities/PathUtilities.h"
#include "Runtime/Core/Utilities/Preferences.h"
#include "Runtime/Core/Utilities/StringUtilities.h"

const char* const kPlayerPrefsFileName = "PlayerPreferences.db";

namespace
{
// Built on first use, so a hook called during another file's static initialisation still finds a
// constructed store.
host::UserDefaults& Store()
{
    static host::UserDefaults store;
    return store;
}

// Guards the opened flag and the opening or closing of the store; it is released before the caller
// works with the store OpenedStore returns.
std::mutex s_OpenMutex;
bool s_Opened = false;

// The store is a local file whatever file systems the engine has mounted (and before it has any).
bool MakeFolder(const char* folder, std::string& error)
{
    if (mkdir(folder, 0755) == 0 || errno == EEXIST)
        return true;
    error = std::string("cannot create ") + folder + ": " + std::strerror(errno);
    return false;
}

bool OpenIn(const char* folder)
{
    std::string error;
    bool opened = false;
    if (folder == nullptr || *folder == 0)
        error = "the library folder is not known";
    else if (MakeFolder(folder, error))
        opened = Store().Open(JoinPath(folder, kPlayerPrefsFileName).c_str(), &error);
    if (!opened)
    {
        Store().Open(std::string(), nullptr);
        ErrorString(FormatString("Player preferences are kept in memory only: %s", error.c_str()).c_str());
    }
    // Set after a failure too, so later accesses use the fallback instead of retrying the folder
    // and logging the error each time.
    s_Opened = true;
    return opened;
}

host::UserDefaults& OpenedStore()
{
    std::lock_guard<std::mutex> lock(s_OpenMutex);
    if (!s_Opened)
        OpenIn(AppGetLibraryPath());
    return Store();
}

// Without this test the conversion would turn any ill-formed key into the empty string, and
// different bad keys would share one entry.
bool CheckUTF8(std::string_view text, const char* what)
{
    if (IsValidUTF8(text.data(), text.size()))
        return true;
    ErrorString(FormatString("PlayerPrefs: the %s is not valid UTF-8 text and was not stored", what).c_str());
    return false;
}

// Engine code's preferences (Preferences.h) go to this store from the moment it is linked in.
EngineString GetStringHook(const char* key, const char* defaultValue)
{
    return PlayerPrefs::GetString(key, defaultValue);
}
void SetStringHook(const char* key, const char* value)
{
    PlayerPrefs::SetString(key, value);
}
int GetIntHook(const char* key, int defaultValue)
{
    return PlayerPrefs::GetInt(key, defaultValue);
}
void SetIntHook(const char* key, int value)
{
    PlayerPrefs::SetInt(key, value);
}
// The constant exists for its initialiser, whose comma expression runs both installations before
// ending in true.
const bool s_HooksInstalled = (SetPreferenceStoreHooks(&GetStringHook, &SetStringHook),
                               SetIntPreferenceStoreHooks(&GetIntHook, &SetIntHook), true);
} // namespace

PlatformString PlayerPrefsKeyToNSString(std::string_view key)
{
    EngineString mapped(key.data(), key.size());
    for (char& c : mapped)
    {
        // Reads and writes share this mapping, so "a@b" and "a_b" name the same entry. '@' is a
        // single ASCII byte and cannot occur inside a longer UTF-8 sequence.
        if (c == '@')
            c = '_';
    }
    return NSStringFromStdString(mapped);
}

bool PlayerPrefs::SetInt(std::string_view key, int value)
{
    if (!CheckUTF8(key, "key"))
        return false;
    OpenedStore().SetInteger(PlayerPrefsKeyToNSString(key), 'i', int64_t(value));
    return true;
}

bool PlayerPrefs::SetString(std::string_view key, std::string_view value)
{
    if (!CheckUTF8(key, "key") || !CheckUTF8(value, "value"))
        return false;
    OpenedStore().SetString(PlayerPrefsKeyToNSString(key), std::string(value));
    return true;
}

int PlayerPrefs::GetInt(std::string_view key, int defaultValue)
{
    host::UserDefaultsValue value;
    if (!IsValidUTF8(key.data(), key.size()) || !OpenedStore().Get(PlayerPrefsKeyToNSString(key), value))
        return defaultValue;
    // A text or a non-integer number under the key counts as no value; nothing is converted.
    if (value.kind != host::UserDefaultsValue::kNumber || !host::UserDefaultsValue::IsIntegerType(value.numberType))
        return defaultValue;
    // Keeps the low 32 bits of a wider number: 4294967297 reads as 1, while a stored -1 comes back
    // as -1.
    return int(uint32_t(uint64_t(value.integer)));
}

EngineString PlayerPrefs::GetString(std::string_view key, std::string_view defaultValue)
{
    host::UserDefaultsValue value;
    if (!IsValidUTF8(key.data(), key.size()) || !OpenedStore().Get(PlayerPrefsKeyToNSString(key), value) ||
        value.kind != host::UserDefaultsValue::kString)
        return EngineString(defaultValue.data(), defaultValue.size());
    return EngineString(value.text.data(), value.text.size());
}

bool PlayerPrefs::Sync()
{
    std::string error;
    if (OpenedStore().Synchronize(&error))
        return true;
    ErrorString(FormatString("Player preferences could not be saved: %s", error.c_str()).c_str());
    return false;
}

bool PlayerPrefs::UseStoreFolder(const char* folder)
{
    // The mutex is not recursive, so code under this lock must use Store() and OpenIn, not
    // OpenedStore, which would lock it again.
    std::lock_guard<std::mutex> lock(s_OpenMutex);
    if (folder == nullptr)
    {
        Store().Close();
        s_Opened = false;
        return true;
    }
    return OpenIn(folder);
}

host::UserDefaults& PlayerPrefs::GetUserDefaults()
{
    return OpenedStore();
}

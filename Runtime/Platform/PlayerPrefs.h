#pragma once
// The player preferences: the game's saved progress, settings and counters and the engine's own
// flags, kept between runs in the platform's user defaults (Platform/Host/UserDefaults.h). The
// managed PlayerPrefs API converts its strings to UTF-8 and calls these; engine code reaches the same
// store through Runtime/Core/Utilities/Preferences.h, which this file connects when it is linked.
//
// Keys: every "@" is replaced by "_", so "a@b" and "a_b" name the same preference. Keys and string
// values must be well-formed UTF-8; other bytes are refused with an error and change nothing.
// Integers are stored as 32-bit numbers widened with their sign; a value of another kind (a string,
// a floating-point number written by some other component) reads as the caller's default.
//
// The store opens on first use: "PlayerPreferences.db" in the library folder (AppGetLibraryPath).
// When it cannot be opened the values live in memory for this run and the error is logged once.
// Setters change the memory copy only; Sync writes every change in one transaction. The shell syncs
// when the player pauses or resumes and the player cleanup at shutdown.
//
// Main thread in the engine's use; the store itself is safe from any thread.
#include <string_view>

#include "Runtime/Core/Memory/EngineString.h"
#include "Runtime/Platform/PlatformStrings.h"

namespace host
{
class UserDefaults;
}

// The store key for a preference key: "@" replaced by "_", as a platform string ("" when the key is
// not UTF-8).
PlatformString PlayerPrefsKeyToNSString(std::string_view key);

class PlayerPrefs
{
public:
    // True when stored; false (with an error logged) for a key or value that is not UTF-8.
    static bool SetInt(std::string_view key, int value);
    static bool SetString(std::string_view key, std::string_view value);
    // The value when the key holds one of that kind, else the default.
    static int GetInt(std::string_view key, int defaultValue);
    static EngineString GetString(std::string_view key, std::string_view defaultValue);
    // Writes the changes since the last sync. False, with the error logged, when the write failed;
    // the changes stay pending and the next sync tries again.
    static bool Sync();

    // Reopens the store in folder (created when missing); null returns to the library folder on next
    // use. Pending changes of the previous store are written first. False when the store could not be
    // opened (it then keeps values in memory). For tests and tools that keep their own folders.
    static bool UseStoreFolder(const char* folder);
    // The store behind the preferences, opened on first use; for tests that store other kinds.
    static host::UserDefaults& GetUserDefaults();
};

extern const char* const kPlayerPrefsFileName;

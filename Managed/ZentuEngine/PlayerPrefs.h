#pragma once
// ZentuEngine.PlayerPrefs: small values kept from one run of the game to the next, in the platform's
// preferences store (PlayerInternalCalls.h). Main thread.
#include <cstdint>

#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/Registration.h"
#include "Platform/ManagedRuntime/String.h"

namespace ZentuEngine
{
// Raised when the store refuses a value.
class PlayerPrefsWriteException : public System::Exception
{
    ZM_CLASS(PlayerPrefsWriteException, System::Exception)
public:
    void ctor(System::String* message) { System::Exception::ctor(message); }
};

class PlayerPrefs : public System::Object
{
    ZM_CLASS(PlayerPrefs, System::Object)
public:
    static void SetInt(System::String* key, int32_t value);
    static void SetString(System::String* key, System::String* value);
    // The default when the key holds no value of that type.
    static int32_t GetInt(System::String* key, int32_t defaultValue);
    static int32_t GetInt(System::String* key);
    static System::String* GetString(System::String* key, System::String* defaultValue);
    static System::String* GetString(System::String* key);
};
} // namespace ZentuEngine

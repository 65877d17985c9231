/*
 * Reads and writes small saved values through internal calls into the preferences store. Writes
 * use calls that report success as a bool, and a false result becomes a PlayerPrefsWriteException.
 * Reads pass the caller's default along and return whatever the store call gives back, while the
 * getters without a default supply a fixed one and reuse the others.
 */
#include "Managed/ZentuEngine/PlayerPrefs.h"

#include "Managed/ZentuEngine/ZentuEngineImage.h"
#include "Platform/ManagedRuntime/StackTrace.h"
#include "Runtime/Mono/InternalCalls/PlayerInternalCalls.h"

namespace ZentuEngine
{
namespace
{
ZENTU_PLAYERPREFS_INTERNAL_CALLS(ZM_DECLARE_SLOT)

[[noreturn]] void RaiseWriteRefused()
{
    // zm::New takes no constructor arguments, so ctor has to run before Raise for the exception to
    // carry its message.
    auto* exception = zm::New<PlayerPrefsWriteException>();
    exception->ctor(zm::NewString("Could not store the value in the player preferences."));
    zm::Raise(exception);
}
} // namespace

void PlayerPrefs::SetInt(System::String* key, int32_t value)
{
    ZM_FRAME();
    // A refused write is reported only by this result; ignoring it would make a lost value look
    // stored.
    if (!ZM_INTERNAL_CALL(PlayerPrefs_TrySetInt)(key, value))
        RaiseWriteRefused();
}

void PlayerPrefs::SetString(System::String* key, System::String* value)
{
    ZM_FRAME();
    if (!ZM_INTERNAL_CALL(PlayerPrefs_TrySetSetString)(key, value))
        RaiseWriteRefused();
}

int32_t PlayerPrefs::GetInt(System::String* key, int32_t defaultValue)
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(PlayerPrefs_GetInt)(key, defaultValue);
}

int32_t PlayerPrefs::GetInt(System::String* key)
{
    ZM_FRAME();
    // A stored 0 and a missing key look the same here. To tell them apart, pass a default that is
    // never stored, such as GetInt(key, -1).
    return GetInt(key, 0);
}

System::String* PlayerPrefs::GetString(System::String* key, System::String* defaultValue)
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(PlayerPrefs_GetString)(key, defaultValue);
}

System::String* PlayerPrefs::GetString(System::String* key)
{
    ZM_FRAME();
    // The fallback string is requested before the store is asked, so this happens even when the
    // key has a value.
    return GetString(key, zm::NewString(""));
}

// Signatures of overloads, named for the registration macros.
using GetIntWithDefault = int32_t(System::String*, int32_t);
using GetIntOnly = int32_t(System::String*);
using GetStringWithDefault = System::String*(System::String*, System::String*);
using GetStringOnly = System::String*(System::String*);

ZM_BEGIN_CLASS(PlayerPrefsWriteException, ZentuEngineImage, "ZentuEngine", "PlayerPrefsWriteException")
    ZM_CTOR(ctor)
ZM_END_CLASS()

ZM_BEGIN_CLASS(PlayerPrefs, ZentuEngineImage, "ZentuEngine", "PlayerPrefs")
    ZM_METHOD(SetInt, zm::MethodAttr::Public)
    ZM_METHOD(SetString, zm::MethodAttr::Public)
    ZM_STATIC_METHOD_OVERLOAD(GetInt, GetIntWithDefault, zm::MethodAttr::Public)
    ZM_STATIC_METHOD_OVERLOAD(GetInt, GetIntOnly, zm::MethodAttr::Public)
    ZM_STATIC_METHOD_OVERLOAD(GetString, GetStringWithDefault, zm::MethodAttr::Public)
    ZM_STATIC_METHOD_OVERLOAD(GetString, GetStringOnly, zm::MethodAttr::Public)
ZM_END_CLASS()
} // namespace ZentuEngine

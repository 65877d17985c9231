#pragma once
// ZentuEngine.SendMessageOptions: passed with every message to the engine, which delivers a message
// the same way whatever the value (a message nobody receives is never reported).
#include <cstdint>

#include "Platform/ManagedRuntime/Registration.h"

namespace ZentuEngine
{
enum class SendMessageOptions : int32_t
{
    RequireReceiver = 0,
    DontRequireReceiver = 1,
};
ZM_DECLARE_ENUM(SendMessageOptions);
} // namespace ZentuEngine

#pragma once
// ZentuEngine.HideFlags: the engine's six hide-flag bits of an object, as scripts set them through
// Object.hideFlags. The engine stores the low six bits unchanged; value 4 marks an object that is not
// saved, and components that failed to load carry 61.
#include <cstdint>

#include "Platform/ManagedRuntime/Registration.h"

namespace ZentuEngine
{
enum class HideFlags : int32_t
{
};
ZM_DECLARE_ENUM(HideFlags);
} // namespace ZentuEngine

#pragma once
// The natives of the managed SystemInfo and of Application.internetReachability: the system
// information of the platform layer. Keys in ZENTU_REACHABILITY_INTERNAL_CALLS and
// ZENTU_SYSTEM_INFO_INTERNAL_CALLS; RegisterPlatformModule registers them. Main thread.
#include <cstdint>

#include "Platform/ManagedRuntime/InternalCalls.h"

namespace System
{
class String;
} // namespace System

// clang-format off
#define ZENTU_REACHABILITY_INTERNAL_CALLS(X) \
    X(Application_get_internetReachability, "ZentuEngine.Application::get_internetReachability", int32_t, ())
#define ZENTU_SYSTEM_INFO_INTERNAL_CALLS(X) \
    X(SystemInfo_get_operatingSystem, "ZentuEngine.SystemInfo::get_operatingSystem", System::String*, ()) \
    X(SystemInfo_get_supportsRenderTextures, "ZentuEngine.SystemInfo::get_supportsRenderTextures", bool, ())
// clang-format on

ZENTU_REACHABILITY_INTERNAL_CALLS(ZM_DECLARE_NATIVE)
ZENTU_SYSTEM_INFO_INTERNAL_CALLS(ZM_DECLARE_NATIVE)

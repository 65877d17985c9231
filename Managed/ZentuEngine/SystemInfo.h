#pragma once
// ZentuEngine.SystemInfo: what scripts may ask about the system the game runs on, through the
// platform layer's internal calls (SystemInfoInternalCalls.h).
#include "Platform/ManagedRuntime/Registration.h"
#include "Platform/ManagedRuntime/String.h"

namespace ZentuEngine
{
class SystemInfo : public System::Object
{
    ZM_CLASS(SystemInfo, System::Object)
public:
    // The operating system's name and version.
    static System::String* get_operatingSystem();
    // Render textures are supported by the device and enabled.
    static bool get_supportsRenderTextures();
};
} // namespace ZentuEngine

/*
 * Hands the managed system queries on to the engine's own answers; the one text is passed with its
 * length to become a managed string.
 */
#include "Runtime/Platform/SystemInfoInternalCalls.h"

#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Platform/SystemInformation.h"
#include "Runtime/Textures/RenderTexture.h"

int32_t Application_get_internetReachability()
{
    return GetInternetReachability();
}

System::String* SystemInfo_get_operatingSystem()
{
    const std::string& description = GetOSDescription();
    return CreateScriptingStringWithLength(description.c_str(), description.size());
}

bool SystemInfo_get_supportsRenderTextures()
{
    return RenderTexture::IsEnabled();
}

/*
 * Answers two script queries, the operating system text and render texture support, by forwarding
 * them to the engine's internal calls; nothing is cached here, so a repeated query goes to the
 * engine again.
 */
#include "Managed/ZentuEngine/SystemInfo.h"

#include "Managed/ZentuEngine/ZentuEngineImage.h"
#include "Platform/ManagedRuntime/StackTrace.h"
#include "Runtime/Platform/SystemInfoInternalCalls.h"

namespace ZentuEngine
{
namespace
{
ZENTU_SYSTEM_INFO_INTERNAL_CALLS(ZM_DECLARE_SLOT)
} // namespace

System::String* SystemInfo::get_operatingSystem()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(SystemInfo_get_operatingSystem)();
}

bool SystemInfo::get_supportsRenderTextures()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(SystemInfo_get_supportsRenderTextures)();
}
// Both are registered as properties without a setter.
ZM_BEGIN_CLASS(SystemInfo, ZentuEngineImage, "ZentuEngine", "SystemInfo")
    ZM_PROPERTY_GET(operatingSystem, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(supportsRenderTextures, zm::MethodAttr::Public)
ZM_END_CLASS()
} // namespace ZentuEngine

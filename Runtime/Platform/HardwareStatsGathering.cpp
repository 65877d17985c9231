// The player's side of the hardware statistics report: gathers this device's values and hands them to
// the report (Runtime/Network/Web/HardwareStatsReport.h), which decides whether anything is sent.
#include "Runtime/Core/Files/AppFolders.h"
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Network/Web/HardwareStatsReport.h"
#include "Runtime/Platform/DeviceSettings.h"
#include "Runtime/Platform/PlatformPlayerServices.h"
#include "Runtime/Platform/SystemInformation.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/ScreenManager.h"

namespace
{
// Handed to the report by address, so these queries run only if the report calls it. Fields whose
// source object is null keep the defaults of HardwareStatsValues.
HardwareStatsValues GatherHardwareStats()
{
    HardwareStatsValues values;
    values.os = GetOSDescription();
    values.cpu = GetProcessorArchitectureName();
    const GraphicsCaps& caps = GetGraphicsCaps();
    values.gfxName = caps.rendererString;
    values.gfxVendor = caps.vendorString;
    // The driver version is stripped from the version text because it has its own field,
    // gfxDriver.
    values.gfxVersion = StripDriverFromVersion(caps.versionString, caps.driverVersionString);
    values.gfxDriver = caps.driverVersionString;
    values.cpuCount = GetProcessorCount();
    values.ramMB = GetPhysicalMemoryMB();
    values.vramMB = static_cast<int>(caps.videoMemoryMB);
    if (ScreenManager* screen = GetScreenManagerPtr())
    {
        values.screenWidth = static_cast<unsigned>(screen->GetWidth());
        values.screenHeight = static_cast<unsigned>(screen->GetHeight());
    }
    values.flags = MakeHardwareStatsFlags(caps.hasDepthTextures, caps.hasShadowSamplers);
    if (PlayerSettings* settings = GetPlayerSettingsPtr())
    {
        values.appId = settings->bundleIdentifier;
        values.projectId = settings->cloudProjectId;
    }
    values.model = AppGetDeviceModel();
    if (BuildSettings* build = GetBuildSettingsOrNull())
        values.build = build->m_Version;
    return values;
}
} // namespace

// Prepares the call to the overload of the same name: the settings are loaded first, then the two
// conditions are filled from the running player.
void SendHardwareStatsOnce()
{
    // The joined path is a temporary that lives until the end of this statement, so the pointer is
    // good during the call and must not be kept after it.
    LoadHardwareStatsSettings((EngineString(AppGetBundlePath()) + "/" + kBundleInformationFile).c_str());
    PlayerSettings* settings = GetPlayerSettingsPtr();
    HardwareStatsConditions conditions;
    conditions.interactivePlayer = IsInteractiveMode();
    // Without the player settings nobody said yes.
    conditions.submitAnalytics = settings != nullptr && settings->GetSubmitAnalytics();
    // Two arguments select the report's overload, so this does not recurse. Passing the function
    // instead of filled values means no device value is gathered at this point.
    SendHardwareStatsOnce(conditions, &GatherHardwareStats);
}

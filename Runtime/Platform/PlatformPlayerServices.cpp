#include "Runtime/Platform/PlatformPlayerServices.h"

namespace
{
PlatformShellHooks s_ShellHooks;
}

void SetPlatformShellHooks(const PlatformShellHooks& hooks)
{
    s_ShellHooks = hooks;
}

void DeliverPlatformEvents()
{
    if (s_ShellHooks.deliverEvents)
        s_ShellHooks.deliverEvents();
}
void DispatchOneGameCenterCallback() {}
void AppNotifyFramerateChange(int framesPerSecond)
{
    if (s_ShellHooks.framerateChanged)
        s_ShellHooks.framerateChanged(framesPerSecond);
}
void SendHardwareStatsOnce() {}
void ReleaseHardwareStatsRequest() {}
void CleanupPlatformInput() {}

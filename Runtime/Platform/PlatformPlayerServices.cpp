/*
 * Passes the engine's requests to the shell through a stored set of hooks; a null hook makes the
 * request a no-op, or a warning for URLs.
 */
#include "Runtime/Platform/PlatformPlayerServices.h"

#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Core/Utilities/StringUtilities.h"

namespace
{
// Static storage starts zeroed, so the hooks are null until SetPlatformShellHooks copies a set in.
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
void AppNotifyFramerateChange(int framesPerSecond)
{
    if (s_ShellHooks.framerateChanged)
        s_ShellHooks.framerateChanged(framesPerSecond);
}
void OpenURLThroughShell(const char* url)
{
    if (s_ShellHooks.openURL)
        s_ShellHooks.openURL(url);
    else
        WarningString(FormatString("No application shell opens the URL \"%s\".", url).c_str());
}
void CleanupPlatformInput() {}

/*
 * Defines the shell's process-wide flags, derives the OS flags from a version string and clears
 * them all for a fresh start.
 */
#include "Classes/Zentu/ShellState.h"

#include "Platform/Host/DeviceProfile.h"

bool ShellStarted;
bool ShellInactive;
bool SkipPresent;
bool MainDisplayRenderingReady;
bool StartScheduled;
bool IsOS7OrLater;
bool IsOS8OrLater;
bool IsOS81OrLater;
bool IsOS82OrLater;

// Each flag is a separate lower bound: "8.1" sets the first three and clears IsOS82OrLater.
void SetOSVersionFlags(const char* systemVersion)
{
    IsOS7OrLater = host::CompareVersionStrings(systemVersion, "7.0") >= 0;
    IsOS8OrLater = host::CompareVersionStrings(systemVersion, "8.0") >= 0;
    IsOS81OrLater = host::CompareVersionStrings(systemVersion, "8.1") >= 0;
    IsOS82OrLater = host::CompareVersionStrings(systemVersion, "8.2") >= 0;
}

void ResetShellState()
{
    ShellStarted = ShellInactive = SkipPresent = MainDisplayRenderingReady = StartScheduled = false;
    IsOS7OrLater = IsOS8OrLater = IsOS81OrLater = IsOS82OrLater = false;
}

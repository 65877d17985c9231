#pragma once
// The process-wide state of the application shell: plain flags, set and read on the main thread only
// (the shell runs nowhere else, so they take no lock).
//
//   ShellStarted               the engine is started and the game shown; never cleared
//   ShellInactive              the application is inactive: display-link ticks run no frame
//   SkipPresent                frames run now are rendered but not presented
//   MainDisplayRenderingReady  the main display's rendering is set up on the graphics device
//   StartScheduled             the engine start has been scheduled (once per process)
//   IsOS7OrLater ...           the device profile's OS version is at least 7.0, 8.0, 8.1, 8.2
extern bool ShellStarted;
extern bool ShellInactive;
extern bool SkipPresent;
extern bool MainDisplayRenderingReady;
extern bool StartScheduled;
extern bool IsOS7OrLater;
extern bool IsOS8OrLater;
extern bool IsOS81OrLater;
extern bool IsOS82OrLater;

// Sets the OS flags from a system version string (numeric comparison).
void SetOSVersionFlags(const char* systemVersion);
// Back to the state at program start (tests run several shells in one process).
void ResetShellState();

// The error the shell's programming checks raise (the platform's assertion handler): an
// internal-inconsistency exception that, uncaught, ends the process through the uncaught-exception
// handler.
#include <stdexcept>
struct ShellAssertionFailure : std::logic_error
{
    using std::logic_error::logic_error;
};

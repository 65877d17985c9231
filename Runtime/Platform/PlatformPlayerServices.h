#pragma once
// What the player asks of the platform layer: the application events queued since the last frame, the
// Game Center results, the frame-rate notification, the hardware statistics report and the release of
// the platform's input state. The headless player has no application events, no game service
// results and no report to send, so these find nothing to do; the windowed shell fills them in.
//
// Main thread.

// Delivers the application events the shell queued since the last frame.
void DeliverPlatformEvents();
// Takes at most one queued Game Center result and invokes its managed method.
void DispatchOneGameCenterCallback();
// The script-set target frame rate changed; the shell re-times its display link.
void AppNotifyFramerateChange(int framesPerSecond);
// Sends the hardware statistics report once per install (HardwareStatsGathering.cpp); releases its
// web request at cleanup (the report's own, HardwareStatsReport.h).
void SendHardwareStatsOnce();
void ReleaseHardwareStatsRequest();
// Releases the shell's touch table and input state at player cleanup.
void CleanupPlatformInput();
// The scripts' Application.OpenURL (UTF-8): the shell asks the operating system to open it. Without a
// shell there is nothing to open it with; a warning says so.
void OpenURLThroughShell(const char* url);

// The application shell sits above the engine: it fills these at launch so that the calls above that
// concern it reach it. Any may stay null (no shell, as in tests and tools).
struct PlatformShellHooks
{
    void (*deliverEvents)();               // from DeliverPlatformEvents
    void (*framerateChanged)(int framesPerSecond); // from AppNotifyFramerateChange
    void (*openURL)(const char* url);      // from OpenURLThroughShell
};
void SetPlatformShellHooks(const PlatformShellHooks& hooks);

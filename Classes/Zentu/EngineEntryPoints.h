#pragma once
// The engine's side of the seam between the application shell and the engine: plain free functions
// the shell calls to start and stop the engine, run one frame, pause, give focus and choose the
// rendering interface. Each is thin and forwards to the player's services.
//
// Start-up failures print one line through the console ("   %s\n") and answer false; the shell
// then ends the process with status 1. Main thread only.
#include <cstdint>
#include <vector>

// The engine's once-only process set-up, then the command line ("-batchmode", "-automated",
// "-runUnitTests" are recognised).
void ParseEngineCommandLine(int argc, const char* const* argv);

// bundle/Data holds the main data file, bundle/Data/Managed the managed assemblies. Starts the
// managed runtime and the engine without graphics and loads the first global managers.
bool InitApplicationNoGraphics(const char* bundlePath);
// Creates the graphics device (the shell's AppNotifyGfxInited runs then) and finishes the player's
// graphics start.
bool InitApplicationGraphics();
// Loads the first scene and starts frame statistics.
void FinishEngineStartup();
// Engine shutdown at termination or after a quit request; does nothing the second time.
void CleanupApplication();
bool IsApplicationCleanedUp();

// One frame: PlayerLoop with batch mode = flag and render = !flag. Answers true when a script asked
// to quit during it; CleanupApplication has then run and the caller ends the process with status 0.
bool RunPlayerLoopOnce(bool flag);
bool PlayerLoopFromDisplayLink();

// The per-frame platform input refresh before the loop: the motion readings, then the touch table's
// ageing (which ends with the game-controller poll); nothing while the player is paused.
void UpdatePlatformInput();
// Graphics start-up: the touch table cleared with its frame counter at 1, the acceleration reset.
// Player shutdown: the table cleared and the acceleration reset.
void InitPlatformInput();
void ShutdownPlatformInput();
// The player setting accelerometerFrequency (samples per second; 0 without player settings).
int GetAccelerometerFrequency();
// The player setting targetResolution: the main display's rendering size (0 without player settings).
int GetTargetResolutionSetting();

// True in pause state 2 (paused with the application deactivated).
bool IsPlayerPaused();
// Pause state 2 for true, 0 for false, then the player preferences are written, changed or not.
void SetPlayerPaused(bool paused);
// "OnApplicationFocus" with the flag to every game object.
void SetApplicationFocus(bool focused);
// Finishes a full-screen movie that may be playing.
void StopMoviePlayback();

// The candidate rendering interfaces (2, 3, 4) from the build's graphics-API list, in its order:
// renderer 16 gives 4 (Metal), 11 gives 3, 8 gives 2; other ids are skipped but use up one of the
// first `maximum` places. Nothing found gives the single value 2. Answers the count written.
int SelectRenderingAPIFromSettings(int maximum, int* output);
int SelectRenderingAPIFromList(const std::vector<int32_t>& graphicsAPIs, int maximum, int* output);

// The script-set target frame rate: 0 or less gives 30, above 60 gives 60.
int GetTargetFrameRate();
int TargetFrameRateFromScriptRate(int scriptRate);
// The current quality level's anti-aliasing sample count clamped to 0..4; 0 without quality settings.
int GetTargetAntiAliasing();
// The player setting iosAppInBackgroundBehavior (0 without player settings).
int GetAppInBackgroundBehavior();

// Game-controller relays: an axis value of controller `joystick` (1-11), a button (an engine key code)
// held or released, and the key code of an engine key name ("joystick 1 button 0"); 0 for an unknown
// name, which SetJoystickButton ignores.
void SetJoystickAxis(int joystick, int axis, float value);
void SetJoystickButton(int keyCode, bool held);
int KeyCodeForName(const char* name);

// Where the managed runtime starts: called by InitApplicationNoGraphics with the managed folder as
// both its assembly and configuration folder. False when it cannot start.
bool StartManagedRuntime(const char* managedFolder);

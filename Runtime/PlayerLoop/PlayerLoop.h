#pragma once
// PlayerLoop: one frame of the player. The application shell calls it once per display-link tick
// while the player is not paused. A frame advances time, runs the fixed-timestep loop (fixed
// updates, animation and physics steps), the update passes with their delayed calls and coroutines,
// every module's per-frame slot (PlayerLoopCallbacks.h), renders and presents, and does the
// per-frame housekeeping. Optional modules take part only through their slots and interfaces; an
// empty slot or an absent module is skipped silently.
//
// This file also holds the player's pause state, the script-set target frame rate and the frame
// timing statistics.
//
// Main thread only. The loop takes no lock of its own; other threads reach it only through the
// queues it drains (load operations, main-thread tasks, plugin messages, Game Center results).
#include <cstdint>

// Monotonic-clock nanoseconds spent in the frame's timed blocks since the last present, and the
// number of fixed steps of the last frame. The device's present hands the record to the shell, then
// PlayerPresentFrame zeroes it; without rendering it keeps accumulating.
struct FrameTimingStats
{
    uint64_t fixedBehaviourTime;
    uint64_t physicsTime;
    uint64_t behaviourTime;
    uint64_t delayedCallTime;
    uint64_t skinningTime;
    uint64_t animationTime;
    uint64_t renderTime;
    uint32_t fixedStepCount;
};
FrameTimingStats& GetFrameTimingStats();

// One frame. The shell passes batch mode false and render true; batch runs pass render false.
void PlayerLoop(bool batchMode, bool render);
// True while a PlayerLoop call runs (the recursion guard).
bool IsPlayerLoopRunning();

enum PlayerPause
{
    kPlayerRunning = 0,
    kPlayerPaused = 1,
    kPlayerPausedInactive = 2 // the application is not active
};
// Ignored when unchanged, when asking 1 while at 2, and while no build settings are loaded.
// Otherwise pauses or resumes the audio, makes the next frame advance by the fixed amount (the time
// spent paused never becomes frame time), and for 2 frees the cursor.
void SetPlayerPause(int state);
int GetPlayerPause();
// Stores the state without any of SetPlayerPause's side effects (the shutdown path).
void SetPlayerPauseDirect(int state);

// The frame rate scripts ask for (-1 until set); the shell is told and re-times its display link.
void SetApplicationTargetFrameRate(int framesPerSecond);
int GetApplicationTargetFrameRate();

// The shell calls it when the application gains or loses focus: "OnApplicationFocus" goes to every
// active game object, but only when build settings are loaded and their version is later than 2.6.1f3
// (decided on the first call and kept).
void SendApplicationFocus(bool focused);

// Tells the screen manager whether the input manager's mouse position lies inside the screen.
void IsMousePositionInScreen();

// The rendering steps of a frame: cameras, the overlay canvases and GUI, the device frame, and the
// present when presentNow is set.
void RenderAndPresent(bool presentNow);
void RenderOverlayGUI();
// Presents through the device, then zeroes the frame timing statistics.
void PlayerPresentFrame();
// The delayed calls waiting for the end of the frame, then the endOfFrame slot.
void RunEndOfFrameCallbacks();

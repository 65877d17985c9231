#pragma once
// The headless application shell: drives the player's life cycle without a window. It starts the
// runtime and the engine, creates the graphics device (the device without a rendering backend until
// one exists), finishes the start-up, runs frames back to back (with a fixed frame time) or paced by
// a timer at the target frame rate, and shuts down when the game asks to quit or the frame limit is
// reached. It prints the start-up lines, then the frame count and the time per frame.
//
// A run ends when the game asks to quit, after the frame limit (--frames), or when the game clock
// overflows; without a limit it runs until the game quits.
//
// Returns the process's exit status: 0 after a normal end, 1 when the start-up failed or the clock
// overflowed (the time manager has logged why).
#include "Classes/Zentu/PlayerOptions.h"

int RunHeadlessPlayer(const PlayerOptions& options);

// The display link's frame rate: the script-set target clamped into 30-60, 30 for 0 or less.
int GetTargetFrameRate();

#pragma once
// The player program: what main does, callable from tests. Reads the options, builds the device
// profile and the host (headless or windowed), runs the application controller on it and prints the
// frame statistics at the end ("Frames: N", then the mean and worst frame time).
//
// Answers the exit status: 0 after a normal end (frame limit, quit, terminate), 1 when the start-up
// failed, the window cannot be opened or the game clock overflowed, 2 for bad options or profile.
int RunShellProgram(int argc, const char* const* argv);

// Start-up hook for registering compiled managed modules; nothing is compiled that way here.
void RegisterManagedModules();

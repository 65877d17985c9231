#pragma once
// Connects the scripting natives to the layers above the scripting bridge (the scene manager, the
// preferences, the shell's URL opening, the application's frame rate): the player's start-up installs
// the table before any script runs, the engine's cleanup removes it once no script runs any more.
//
// Main thread.

void InstallScriptingPlayerServices();
void RemoveScriptingPlayerServices();

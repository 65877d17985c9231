#pragma once
// The immediate-mode GUI module's entry in the player's module list: registers the natives of the
// managed GUI classes with the scripting bridge. Called once at engine start-up (module
// registration), on the main thread, before any script runs.
void RegisterIMGUIModule();

#pragma once
// The camera library's entry in the player's module list: registers the Camera natives and those of
// the small rendering value classes with the scripting bridge. Called once at engine start-up (module
// registration), on the main thread, before any script runs.
void RegisterCameraNatives();

#pragma once
// The scene-loading library's entry in the player's module list: registers the natives of the loading
// operations scripts hold with the scripting bridge. Called once at engine start-up (module
// registration), on the main thread, before any script runs.
void RegisterSceneLoadingNatives();

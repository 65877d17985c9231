#pragma once
// The platform services' entry in the player's module list: registers the natives of the game
// service's managed classes with the scripting bridge. Called once at engine start-up (module
// registration), on the main thread, before any script runs.
void RegisterPlatformModule();

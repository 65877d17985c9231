#pragma once
// The platform services' entry in the player's module list: registers the natives of the game
// service's managed classes, of touches, acceleration and the on-screen keyboard with the scripting
// bridge, and closes the keyboard after every scene load. Called once at engine start-up (module
// registration), on the main thread, before any script runs.
void RegisterPlatformModule();

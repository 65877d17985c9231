#pragma once
// The 2D physics module's entry in the player's module list: registers the module's internal calls
// with the scripting bridge. Called once at engine start-up (module registration), on the main thread,
// before any script runs.
void RegisterPhysics2DModule();

#pragma once
// The shaders library's entry in the player's module list: registers the Shader and Material natives
// with the scripting bridge. Called once at engine start-up (module registration), on the main thread,
// before any script runs.
void RegisterShadersNatives();

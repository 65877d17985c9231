#pragma once
// The meshes module's entry in the player's module list: registers the mesh natives with the
// scripting bridge. Called once at engine start-up (module registration), on the main thread, before
// any script runs.
void RegisterMeshesModule();

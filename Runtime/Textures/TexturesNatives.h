#pragma once
// The textures library's entry in the player's module list: registers the Texture and Texture2D
// natives with the scripting bridge. Called once at engine start-up (module registration), on the main
// thread, before any script runs.
void RegisterTexturesNatives();

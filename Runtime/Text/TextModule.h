#pragma once
// The text module's entry in the player's module list: registers the natives of the managed text
// classes with the scripting bridge, and the module's start-up and clean-up (TextRenderingModule.h). Called once at engine start-up (module registration), on the
// main thread, before any script runs.
void RegisterTextModule();

#pragma once
// The classes the player library implements: the time, input, build, quality, player and lightmap
// settings managers and the initialise-on-load manager. Passed to StartObjectModel by every program
// built on this library (ObjectModelStartup.h); main thread, before the class table is registered.
void RegisterPlayerModuleClasses();

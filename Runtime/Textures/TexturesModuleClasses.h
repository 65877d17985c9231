#pragma once
// The classes the textures library implements: Texture and Texture2D. Passed to StartObjectModel by
// every program built on this library (ObjectModelStartup.h); main thread, before the class table is
// registered.
void RegisterTexturesModuleClasses();

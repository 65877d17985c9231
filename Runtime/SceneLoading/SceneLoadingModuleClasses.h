#pragma once
// The classes the scene-loading library implements: the preload data of scenes and bundles. Passed to
// StartObjectModel by every program built on this library (ObjectModelStartup.h); main thread, before
// the class table is registered.
void RegisterSceneLoadingModuleClasses();

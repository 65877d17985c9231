#pragma once
// The classes the camera library implements: the camera and the graphics settings manager. Passed to
// StartObjectModel by every program built on this library (ObjectModelStartup.h); main thread, before
// the class table is registered.
void RegisterCameraModuleClasses();

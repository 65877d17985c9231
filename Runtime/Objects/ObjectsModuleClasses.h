#pragma once
// The object model's own classes: game objects, components, transforms, behaviours, the game manager
// bases and the managers this library implements (tags, delayed calls). Every program that starts the
// object model passes this registration to StartObjectModel (ObjectModelStartup.h); main thread, before
// the class table is registered.
void RegisterObjectsModuleClasses();

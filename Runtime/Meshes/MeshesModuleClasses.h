#pragma once
// The classes the meshes library implements: the mesh. Passed to StartObjectModel by every program
// built on this library (ObjectModelStartup.h); main thread, before the class table is registered.
void RegisterMeshesModuleClasses();

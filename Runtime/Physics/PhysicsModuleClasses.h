#pragma once
// The classes the physics library implements: the physics manager, rigid bodies and the collider base
// with its box, capsule and sphere colliders. Passed to StartObjectModel by every program built on this
// library (ObjectModelStartup.h); main thread, before the class table is registered. The manager's
// initialise callback starts the physics kit.
void RegisterPhysicsModuleClasses();

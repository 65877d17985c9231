#pragma once
// The classes the 2D physics library implements: the settings (whose class start-up creates the 2D
// module, the world and the player-loop hooks) and the abstract collider base. Passed to
// StartObjectModel by every program built on this library (ObjectModelStartup.h); main thread, before
// the class table is registered.
void RegisterPhysics2DModuleClasses();

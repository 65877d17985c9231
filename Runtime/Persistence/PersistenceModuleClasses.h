#pragma once
// The classes the persistence library implements: asset bundles and the resource manager. Passed to
// StartObjectModel by every program built on this library (ObjectModelStartup.h); main thread, before
// the class table is registered.
void RegisterPersistenceModuleClasses();

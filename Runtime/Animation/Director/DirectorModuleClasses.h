#pragma once
// The classes the director library implements: the abstract DirectorPlayer. Passed to StartObjectModel
// by every program built on this library (ObjectModelStartup.h); main thread, before the class table
// is registered. The director manager itself starts with the start-up callbacks, not with a class.
void RegisterDirectorModuleClasses();

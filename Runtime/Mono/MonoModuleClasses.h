#pragma once
// The classes the scripting bridge implements: the scripting manager, text and script assets, and
// script behaviours. Passed to StartObjectModel by
// every program built on this library (ObjectModelStartup.h); main thread, before the class table is
// registered.
void RegisterMonoModuleClasses();

#pragma once
// The classes the renderer library implements: the Renderer base of every renderer component. Passed
// to StartObjectModel by every program built on this library (ObjectModelStartup.h); main thread,
// before the class table is registered.
void RegisterRendererModuleClasses();

#pragma once
// The classes the animation library implements: Motion and the animation clip. Passed to
// StartObjectModel by every program built on this library (ObjectModelStartup.h); main thread, before
// the class table is registered.
void RegisterAnimationModuleClasses();

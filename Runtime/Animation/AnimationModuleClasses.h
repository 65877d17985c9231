#pragma once
// The classes the animation library implements: Motion, the animation clip and the legacy Animation. Passed to
// StartObjectModel by every program built on this library (ObjectModelStartup.h); main thread, before
// the class table is registered.
void RegisterAnimationModuleClasses();

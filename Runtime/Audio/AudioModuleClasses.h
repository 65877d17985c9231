#pragma once
// The classes the audio library implements (the audio manager). Passed to StartObjectModel by every
// program built on this library (ObjectModelStartup.h); main thread, before the class table is
// registered.
void RegisterAudioModuleClasses();

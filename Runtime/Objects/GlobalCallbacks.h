#pragma once
// The engine-wide event lists that modules register in at start-up. Player start-up and shutdown run
// the first four; scene changes and loading run the others.
//
// Main thread, except loadingThreadWakeUp, which runs on the loading thread.
#include "Runtime/Core/Utilities/CallbackArray.h"
#include "Runtime/Objects/SceneLoadMode.h"

class LoadedObjectAwakeQueue;

struct GlobalCallbacks
{
    CallbackArray<> afterGlobalManagersPreloaded;
    CallbackArray<> afterEngineGraphicsInitialized;
    CallbackArray<> beforeCleanupObjects;
    CallbackArray<> playerQuit;
    CallbackArray<> afterSceneUnloaded;
    CallbackArray<> afterSceneLoaded;
    CallbackArray<> loadingThreadWakeUp;
    CallbackArray<int, LoadedObjectAwakeQueue&, SceneLoadMode> beforeLoadedSceneAwake;
    CallbackArray<int, LoadedObjectAwakeQueue&, SceneLoadMode> afterLoadedSceneAwake;
    CallbackArray<> levelWasLoaded;
    CallbackArray<int> didUnloadScene;
    CallbackArray<> beforeGfxDeviceInitialized;
};

GlobalCallbacks& GetGlobalCallbacks();

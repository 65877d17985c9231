#pragma once
// The engine-wide event lists: 36 numbered CallbackArray lists in one record, through which modules
// hook plain functions into events without knowing the event's owner. The owner calls every entry in
// registration order (CallbackArray::Invoke reads the count again before each call, so a callback may
// unregister itself).
//
// The record is constant-initialised, so every list is empty before any static initialiser or module
// registers. Lists are filled on the main thread at start-up or when their users are created; each is
// invoked on the thread of its event (loadingThreadWakeUp on the loading thread, the rest on the main
// thread).
//
// Numbering. The members are declared in list order; a named list is the event its owner calls, an
// unnamed one (listN) is numbered but has no event in this engine yet. The names predate the numbers,
// and callers keep using them:
//
//    0, 1  list0, list1                     12  beforeCleanupObjects
//    2  didUnloadScene (scene handle)       13  levelWasLoaded
//    3  afterSceneLoaded                    14-16  list14 to list16
//    4  loadingThreadWakeUp                 17  playerQuit
//    5  beforeLoadedSceneAwake              18-20  list18 to list20
//    6  afterLoadedSceneAwake               21  cameraWillRender
//    7  list7                               22  cameraWillRenderFromScript
//    8  afterSceneUnloaded                  23  sceneCullingOutputReady
//    9  afterGlobalManagersPreloaded        24-34  rendererTypeCulled[renderer type 0 to 10]
//   10  beforeGfxDeviceInitialized          35  list35
//   11  afterEngineGraphicsInitialized
#include <cstddef>

#include "Runtime/Core/Utilities/CallbackArray.h"
#include "Runtime/Objects/SceneLoadMode.h"

class BaseRenderer;
class Camera;
class LoadedObjectAwakeQueue;
struct CullingOutput;
struct RendererCullData;

// List 23's arguments: one camera's visible index lists and the five renderer sources they index
// (RendererCullSource order).
typedef CallbackArray<const CullingOutput&, const RendererCullData*> SceneCullingOutputCallbacks;
// Lists 24 to 34: the visible renderers of one renderer type, their count, and the camera.
typedef CallbackArray<BaseRenderer* const*, size_t, Camera&> RendererTypeCulledCallbacks;

struct GlobalCallbacks
{
    static constexpr int kListCount = 36;
    static constexpr int kFirstRendererTypeList = 24;
    static constexpr int kRendererTypeCount = 11;

    CallbackArray<> list0;
    CallbackArray<> list1;
    CallbackArray<int> didUnloadScene;                                                  // 2
    CallbackArray<> afterSceneLoaded;                                                   // 3
    CallbackArray<> loadingThreadWakeUp;                                                // 4
    CallbackArray<int, LoadedObjectAwakeQueue&, SceneLoadMode> beforeLoadedSceneAwake; // 5
    CallbackArray<int, LoadedObjectAwakeQueue&, SceneLoadMode> afterLoadedSceneAwake;  // 6
    CallbackArray<> list7;
    CallbackArray<> afterSceneUnloaded;             // 8
    CallbackArray<> afterGlobalManagersPreloaded;   // 9
    CallbackArray<> beforeGfxDeviceInitialized;     // 10
    CallbackArray<> afterEngineGraphicsInitialized; // 11
    CallbackArray<> beforeCleanupObjects;           // 12
    CallbackArray<> levelWasLoaded;                 // 13
    CallbackArray<> list14;
    CallbackArray<> list15;
    CallbackArray<> list16;
    CallbackArray<> playerQuit; // 17
    CallbackArray<> list18;
    CallbackArray<> list19;
    CallbackArray<> list20;
    CallbackArray<Camera&> cameraWillRender;                       // 21
    CallbackArray<Camera&> cameraWillRenderFromScript;             // 22
    SceneCullingOutputCallbacks sceneCullingOutputReady;           // 23
    RendererTypeCulledCallbacks rendererTypeCulled[kRendererTypeCount]; // 24-34, by renderer type
    CallbackArray<> list35;
};
// Every list has the same size whatever its arguments, so the size counts the lists.
static_assert(sizeof(GlobalCallbacks) == GlobalCallbacks::kListCount * sizeof(CallbackArray<>),
              "GlobalCallbacks holds exactly its numbered lists");

GlobalCallbacks& GetGlobalCallbacks();

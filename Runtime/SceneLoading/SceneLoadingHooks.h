#pragma once
// What the loading thread, the load operations, the scene manager and the player's scene change steps
// call in subsystems that sit above them or that are not built yet: texture uploads, the procedural-texture system, the keyboard, the audio module, the
// managed runtime and the renderers. Each slot is filled by its subsystem at start-up; an empty slot
// is skipped (a query answers "nothing"), as an absent module is.
//
// Filled on the main thread before the first load; read on the main thread and, for the loading
// thread's slots, on the loading thread.
#include <cstdint>

struct SceneLoadingHooks
{
    // ----- managed runtime -----
    void* (*currentScriptingDomain)();
    void (*attachThreadToScriptingDomain)(void* domain); // loading thread
    void (*detachThreadFromScriptingDomain)();           // loading thread
    void (*collectManagedGarbage)();

    // ----- textures and procedural textures -----
    void (*uploadPendingTextures)();
    bool (*proceduralTexturesProcessing)();
    void (*updateProceduralTextures)(bool shuttingDown);
    void (*proceduralTexturesLoadStarted)(); // loading thread

    // ----- scene activation -----
    void (*hideKeyboard)();
    void (*audioSceneChange)();
    void (*updateRenderersBeforeRendering)();
    void (*releaseUnusedTemporaryRenderTextures)();
    void (*invalidateGraphicsState)();
};

SceneLoadingHooks& GetSceneLoadingHooks();

// Calls the slot with the arguments when it is filled.
template <class Function, class... Arguments>
void CallSceneLoadingHook(Function* slot, Arguments&&... arguments)
{
    if (slot != nullptr)
        slot(static_cast<Arguments&&>(arguments)...);
}

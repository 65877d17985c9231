/*
 * Holds the one shared hook table, zero-initialised so slots start empty.
 */
#include "Runtime/SceneLoading/SceneLoadingHooks.h"

SceneLoadingHooks& GetSceneLoadingHooks()
{
    static SceneLoadingHooks hooks = {};
    return hooks;
}

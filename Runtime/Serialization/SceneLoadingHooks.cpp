/*
 * Gives callers one shared, mutable hooks object.
 */
#include "Runtime/Serialization/SceneLoadingHooks.h"

SceneLoadingHooks& GetSceneLoadingHooks()
{
    // Function-local, so it is initialised even for calls during static initialisation.
    static SceneLoadingHooks hooks = {};
    return hooks;
}

// The scene-loading natives' test program: the natives environment with the scene-loading library's
// classes and natives.
#include "Runtime/SceneLoading/SceneLoadingModuleClasses.h"
#include "Runtime/SceneLoading/SceneLoadingNatives.h"
#include "Tests/Runtime/Mono/NativesTestEnvironment.h"

namespace
{
const bool s_SceneLoadingNativesEnvironment =
    AddNativesTestEnvironment({&RegisterSceneLoadingModuleClasses, &RegisterSceneLoadingNatives, nullptr, nullptr});
} // namespace

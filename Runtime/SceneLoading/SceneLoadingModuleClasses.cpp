/*
 * Attaches the preload data class and installs the coroutine wait between one begin and end call
 * for this module.
 */
#include "Runtime/SceneLoading/SceneLoadingModuleClasses.h"

#include "Runtime/Objects/ClassTable.h"
#include "Runtime/SceneLoading/AsyncOperationCoroutineWait.h"
#include "Runtime/SceneLoading/PreloadData.h"

void RegisterSceneLoadingModuleClasses()
{
    BeginClassModuleRegistration(kClassModuleSceneLoading);
    AttachPreloadDataClass();
    InstallAsyncOperationCoroutineWait();
    EndClassModuleRegistration();
}

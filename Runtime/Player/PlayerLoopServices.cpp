/*
 * Provides engine-wide services for the player: broadcasting a message to active game objects,
 * deleting an object and starting the modules once. The broadcast works on a list of instance IDs
 * taken beforehand, while module start-up is guarded by a flag that nothing here resets.
 */
#include "Runtime/Player/PlayerLoopServices.h"

#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/Core/Utilities/StartupCallbacks.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectRegistry.h"

namespace
{
bool s_ModulesInitialized;
} // namespace

namespace PlayerServices
{
void PlayerPrefsSync() {}
void RuntimeInitializeOnLoadExecuteMethods(int) {}

void CreatePersistentManager() {}
void DestroyPersistentManager() {}
void PersistentManagerRedirectPath(const char*, const char*) {}

void InitializeBuiltinResources() {}
void UnloadBuiltinResources() {}

void UpdatePreloading() {}
void StopPreloadManager() {}
void DestroyPreloadManager() {}
void LoadSceneBlocking(const char*, const char*, int, int) {}

void InitializeBatchDelete() {}
void CleanupBatchDelete() {}

void SendMessageToAllGameObjects(const MessageIdentifier& message, MessageData& data)
{
    dynamic_array<int32_t> gameObjects(kMemTempAlloc);
    CollectInstanceIDsOfClass(kClassGameObject, gameObjects, false);
    for (int32_t instanceID : gameObjects)
    {
        // A handler called earlier in this loop may have deleted the object, so each ID is looked
        // up again at its turn. Objects created during the broadcast are not in the list and get
        // no message.
        Object* object = FindObjectInMap(instanceID);
        if (object == nullptr)
            continue;
        GameObject& gameObject = static_cast<GameObject&>(*object);
        // Tested at delivery, so an object deactivated by an earlier handler is skipped.
        if (gameObject.IsActiveInHierarchy())
            gameObject.SendMessageToComponents(message, data);
    }
}

void DestroyObjectImmediate(Object* object)
{
    DeleteObject(object);
}

void DrainPluginMessageQueue() {}

void RunMainThreadTasks() {}

void InitializeModulesOnce()
{
    if (s_ModulesInitialized)
        return;
    RegisterAllModules();
    RunInitCallbacksInOrder();
    s_ModulesInitialized = true;
}
void RunModuleInitializeCallbacks() {}
void RunModuleCleanupCallbacks() {}
} // namespace PlayerServices

#include "Runtime/Player/PlayerLoopServices.h"

#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/Core/Utilities/StartupCallbacks.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectRegistry.h"

namespace
{
// The input manager's quit request and text-field flag, kept here until the input manager holds them.
bool s_ShouldQuit;
bool s_TextFieldInput;
bool s_ModulesInitialized;
} // namespace

namespace PlayerServices
{
void InputProcessInput() {}
void InputEndFrame() {}
bool InputGetTextFieldInput()
{
    return s_TextFieldInput;
}
void InputResetInputState() {}
bool InputGetShouldQuit()
{
    return s_ShouldQuit;
}
void InputSetShouldQuit(bool quit)
{
    s_ShouldQuit = quit;
}
void InputGetMousePosition(float& x, float& y)
{
    x = 0.0f;
    y = 0.0f;
}

void CreateScreenManager() {}
void DestroyScreenManager() {}
int ScreenGetWidth()
{
    return 0;
}
int ScreenGetHeight()
{
    return 0;
}
void ScreenSetCursorInsideWindow(bool) {}
void ScreenApplyPendingResolution() {}
void ScreenSetShowCursor(bool) {}
void ScreenSetCursorLock(int) {}
void ScreenSetAllowCursorLock(bool) {}

void GUIEventManagerClear() {}

bool BuildSettingsUsesOnMouseEvents()
{
    return false;
}
uint32_t BuildSettingsNumericVersion()
{
    return 0;
}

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
        Object* object = FindObjectInMap(instanceID);
        if (object == nullptr)
            continue;
        GameObject& gameObject = static_cast<GameObject&>(*object);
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

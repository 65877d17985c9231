/*
 * Tears down the loaded level before a scene change and runs the follow-up steps once the new
 * objects are awake. The teardown works on lists of instance IDs instead of pointers, because
 * destroying one object can take others with it. It goes from scene records to game objects to
 * level managers, so each stage still finds the later ones in place. The after-load half mixes
 * event callbacks, optional hooks and three small steps that do nothing when their manager is
 * absent.
 */
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/SceneLoading/PlayerSceneChange.h"

#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Objects/ObjectDestruction.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/SceneLoading/LoadingClock.h"
#include "Runtime/SceneLoading/SceneLoadingHooks.h"
#include "Runtime/SceneLoading/SceneManager.h"

namespace
{
constexpr int kHideFlagDontSaveInScene = 4;

// Takes a snapshot of IDs before anything is destroyed; a list of pointers would dangle as soon as
// a root took its children along.
void CollectSceneGameObjects(dynamic_array<int32_t>& out)
{
    dynamic_array<Object*> gameObjects(kMemTempAlloc);
    CollectObjectsOfClass(kClassGameObject, gameObjects, false);
    for (Object* object : gameObjects)
        if (!object->IsPersistent() && (object->GetHideFlags() & kHideFlagDontSaveInScene) == 0)
            out.push_back(object->GetInstanceID());
}

bool IsRootGameObject(Object* object)
{
    GameObject* gameObject = CastObjectTo<GameObject>(object);
    if (gameObject == nullptr)
        return false;
    // A game object without a transform has no parent to be destroyed with, so it counts as a
    // root.
    Transform* transform = gameObject->FindTransformComponent();
    return transform == nullptr || transform->GetParent() == nullptr;
}
} // namespace

void UnloadCurrentScene()
{
    const uint64_t start = LoadingClockNanoseconds();
    // Scene records go first, so the unload callbacks run while the level's game objects still
    // exist.
    GetSceneManager().UnloadPendingScenes();

    dynamic_array<int32_t> sceneObjects(kMemTempAlloc);
    CollectSceneGameObjects(sceneObjects);
    // Roots first: each takes its subtree with it, which is far cheaper than one object at a time.
    for (int32_t instanceID : sceneObjects)
    {
        Object* object = FindObjectInMap(instanceID);
        if (IsRootGameObject(object))
            DestroyObjectImmediate(object);
    }
    // Looks every ID up again, since most children went with their root. What is left includes a
    // collected child whose parent was kept by hide flag 4: the first pass skipped it because it
    // has a parent.
    for (int32_t instanceID : sceneObjects)
        if (Object* object = FindObjectInMap(instanceID))
            DestroyObjectImmediate(object);

    // The managers' IDs are gathered only now, after the game objects' destruction, so the list is
    // current when it is walked.
    dynamic_array<int32_t> levelManagers(kMemTempAlloc);
    CollectLevelManagerInstanceIDs(levelManagers);
    for (int32_t instanceID : levelManagers)
        DestroyObjectImmediate(FindObjectInMap(instanceID));

    GetGlobalCallbacks().afterSceneUnloaded.Invoke();
    // The time covers everything above, callbacks included. For example, 250000000 ns become 0.25
    // s and are printed as 250 ms.
    const double elapsedSeconds = double(LoadingClockNanoseconds() - start) * 0.000000001;
    PrintToConsole("UnloadTime: %f ms\n", double(float(elapsedSeconds) * 1000.0f));
}

void PlayerAfterSceneLoaded()
{
    GetGlobalCallbacks().afterSceneLoaded.Invoke();
    SceneLoadingHooks& hooks = GetSceneLoadingHooks();
    CallSceneLoadingHook(hooks.releaseUnusedTemporaryRenderTextures);
    CallSceneLoadingHook(hooks.invalidateGraphicsState);
    ClearLogMessageOnceHistory();
    CallSceneLoadingHook(hooks.collectManagedGarbage);
    CallSceneLoadingHook(hooks.updateRenderersBeforeRendering);
    AwakePhysicsManagerAgain();
    RunCallsWaitingForSceneLoad();
    ApplyQualitySettingsAfterLoad();
}

void AwakePhysicsManagerAgain()
{
    if (GameManager* physics = GetManagerInSlotOrNull(kPhysicsManagerSlot))
        physics->Awake(kAwakeDefault);
}

void RunCallsWaitingForSceneLoad()
{
    // The cast relies on this slot holding nothing but a DelayedCallManager.
    if (GameManager* calls = GetManagerInSlotOrNull(kDelayedCallManagerSlot))
        static_cast<DelayedCallManager*>(calls)->Update(kAfterLoadingCompleted);
}

void ApplyQualitySettingsAfterLoad()
{
    if (QualitySettings* settings = GetQualitySettingsOrNull())
        settings->ApplySettings();
}

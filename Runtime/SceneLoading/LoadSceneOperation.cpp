/*
 * Loads a scene in two phases. On the loading thread Perform reads the preload list, the shared
 * assets and the scene file, and splits the results between the integration queue and the awake
 * queue. On the main thread IntegrateTimeSliced drains the first queue over several frames, then
 * IntegrateMainThread registers and awakens the second in the way the mode asks for. The scene
 * record is shared by both phases and receives the root transforms at the end.
 */
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/SceneLoading/LoadSceneOperation.h"

#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/GlobalManagerLoading.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Objects/MessageData.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/SceneLoading/PlayerSceneChange.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Persistence/AssetBundleManager.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Runtime/SceneLoading/PreloadData.h"
#include "Runtime/SceneLoading/SceneLoadingHooks.h"
#include "Runtime/SceneLoading/SceneManager.h"

namespace
{
// Hide flag "do not save": what the level change leaves alone.
constexpr int kHideFlagDontSave = 4;
// The one level game manager besides the lightmap settings that an additive load still reads.
constexpr int kAdditiveLevelManagerClassID = 196;
constexpr float kReadProgress = 0.9f;
// The awake queue's bucket of transforms without a parent: the scene's roots.
constexpr int kRootTransformBucket = 6;

// Global game managers are dropped from a scene file in every mode. Level game managers are all
// kept by single and first-scene loads, while an additive load keeps two classes of them.
bool KeepSceneObject(int classID, SceneLoadMode mode)
{
    if (IsDerivedFromClassID(classID, kClassGlobalGameManager))
        return false;
    // An additive scene brings its lightmaps, but the loaded level's other settings stay.
    return !(mode == kSceneLoadAdditive && IsDerivedFromClassID(classID, kClassLevelGameManager) &&
             classID != kClassLightmapSettings && classID != kAdditiveLevelManagerClassID);
}

} // namespace

void MarkKeptObjects(const InstanceIDSet& objects, dynamic_array<int32_t>& marked)
{
    for (int32_t instanceID : objects)
    {
        Object* object = DereferenceInstanceID(instanceID);
        // Objects that already carry the flag are left out of the list, or ClearKeptObjectMarks
        // would later strip a flag they had before the level change.
        if (object == nullptr || (object->GetHideFlags() & kHideFlagDontSave) != 0)
            continue;
        object->SetHideFlags(object->GetHideFlags() | kHideFlagDontSave);
        marked.push_back(instanceID);
    }
}

void ClearKeptObjectMarks(const dynamic_array<int32_t>& marked)
{
    for (int32_t instanceID : marked)
        if (Object* object = DereferenceInstanceID(instanceID))
            object->SetHideFlags(object->GetHideFlags() & ~kHideFlagDontSave);
}

// The path is copied but the record is only pointed to, so the record must live until
// IntegrateMainThread has finished.
LoadSceneOperation::LoadSceneOperation(SceneRecord& scene, SceneLoadMode mode, bool mustCompleteImmediately)
    : m_Scene(&scene), m_ScenePath(scene.path), m_Mode(mode), m_MustCompleteImmediately(mustCompleteImmediately)
{
}

// ===================================================================================================
// Loading thread

void LoadSceneOperation::ReadPreloadData()
{
    const EngineString& sharedAssets = m_Scene->sharedAssetsPath;
    if (sharedAssets.empty())
        return;
    PersistentManager& manager = GetPersistentManager();
    int32_t instanceID = manager.GetInstanceIDForPathAndLocalID(sharedAssets.c_str(), 1);
    Object* object;
    {
        // The registry lock covers the lookup alone; it is released before LoadObjectUnlocked,
        // which runs only when the object is not in memory yet.
        ObjectRegistryLock lock;
        object = FindObjectInMap(instanceID);
    }
    if (object == nullptr)
        object = manager.LoadObjectUnlocked(instanceID);
    // A shared-assets file whose object 1 is missing or of another class leaves the preload list
    // empty, and the scene loads without it.
    if (object == nullptr || !IsDerivedFromClassID(object->GetClassIDVirtual(), kClassPreloadData))
        return;
    const PreloadData& preloadData = *static_cast<PreloadData*>(object);
    preloadData.AppendAssetInstanceIDs(m_PreloadList);
    // Scripts first, then file by file in stored order, with what the dependency bundles list.
    std::vector<const char*> dependencies;
    // These pointers borrow the strings of the preload data, so they serve only for the call
    // below.
    for (const EngineString& name : preloadData.m_Dependencies)
        dependencies.push_back(name.c_str());
    if (const AssetBundleManager* bundles = GetAssetBundleManagerPtr())
        CollectPreloadList(*bundles, dependencies, m_PreloadList, false);
}

void LoadSceneOperation::ListSceneObjects(dynamic_array<int64_t>& readList, dynamic_array<int>& awakeIndices)
{
    dynamic_array<int64_t> localIDs(kMemTempAlloc);
    dynamic_array<int32_t> classIDs(kMemTempAlloc);
    GetPersistentManager().ObjectsInFile(m_ScenePath.c_str(), localIDs, classIDs);
    for (size_t i = 0; i < localIDs.size(); ++i)
    {
        if (!KeepSceneObject(classIDs[i], m_Mode))
            continue;
        // Stores the position the object is about to take in readList, not its ID. For a file with
        // a global manager, a transform, a material and a game object, readList gets the last
        // three and awakeIndices becomes 0, 2.
        if (!IntegratesIndividually(classIDs[i]))
            awakeIndices.push_back(int(readList.size()));
        readList.push_back(localIDs[i]);
    }
}

void LoadSceneOperation::CloseSceneStreams()
{
    // The objects stay loaded; the files are reopened if anything needs to be read again.
    PersistentManager& manager = GetPersistentManager();
    for (const EngineString* path : {&m_ScenePath, &m_Scene->sharedAssetsPath})
        if (!path->empty() && !manager.IsStreamFromMemory(path->c_str()))
            manager.CloseStream(path->c_str(), true);
}

void LoadSceneOperation::Perform()
{
    CallSceneLoadingHook(GetSceneLoadingHooks().proceduralTexturesLoadStarted);
    PersistentManager& manager = GetPersistentManager();
    ReadPreloadData();

    // A stream error is logged and does not end the operation.
    EngineString error = manager.StreamErrorMessage(m_ScenePath.c_str());
    if (!error.empty())
        ErrorString(error.c_str());

    dynamic_array<int64_t> readList(kMemTempAlloc);
    dynamic_array<int> awakeIndices(kMemTempAlloc);
    manager.Lock();
    // Listed before any object is read, because the progress total needs the number of scene
    // objects.
    ListSceneObjects(readList, awakeIndices);
    manager.Unlock();

    LoadProgress progress;
    InitializeProgress(progress, float(readList.size() + m_PreloadList.size()));
    manager.LoadObjectsForOperation(m_PreloadList.data(), int(m_PreloadList.size()), progress);
    if (!m_Scene->sharedAssetsPath.empty())
    {
        dynamic_array<int64_t> sharedLocalIDs(kMemTempAlloc);
        dynamic_array<int32_t> sharedInstanceIDs(kMemTempAlloc);
        manager.LoadFileObjects(m_Scene->sharedAssetsPath.c_str(), sharedLocalIDs, sharedInstanceIDs, -1, false,
                                progress);
    }
    QueuePendingObjects();

    manager.Lock();
    dynamic_array<int32_t> instanceIDs(readList.size(), kMemTempAlloc);
    manager.LoadFileObjects(m_ScenePath.c_str(), readList, instanceIDs, int(readList.size()), true, progress);
    // instanceIDs runs parallel to readList, so the positions noted by ListSceneObjects pick out
    // the objects that must awaken with the scene.
    dynamic_array<int32_t> awakeIDs(kMemTempAlloc);
    for (int index : awakeIndices)
        awakeIDs.push_back(instanceIDs[size_t(index)]);
    // Comes before QueuePendingObjects, so that the objects moved here wait for activation and
    // only the others, such as the scene's materials, go to the integration queue.
    manager.MoveListedToAwakeQueue(awakeIDs.data(), int(awakeIDs.size()), m_AwakeQueue);
    QueuePendingObjects();
    CloseSceneStreams();
    manager.Unlock();
    // Stops short of 1.0, which IntegrateMainThread sets once the scene is active.
    SetProgress(kReadProgress);
}

// ===================================================================================================
// Main thread

bool LoadSceneOperation::IntegrateTimeSliced(int budgetMilliseconds)
{
    if (!LoadOperation::IntegrateTimeSliced(budgetMilliseconds))
        return false;
    // While the state is not kPerformed, a drained queue returns true and leaves the delay
    // unspent. The first drained call after the reading sets the flag and returns false; the next
    // one returns true.
    if (m_DelayedOnce || GetState() != kPerformed)
        return true;
    m_DelayedOnce = true;
    return false;
}

void LoadSceneOperation::IntegrateMainThread()
{
    SceneManager& sceneManager = GetSceneManager();
    // Set before the activation, so that the code run by the awake finds the scene being
    // integrated; MarkIntegratedSceneLoaded follows once the roots are stored.
    sceneManager.SetSceneBeingIntegrated(m_Scene);
    LoadOperation::IntegrateMainThread();
    switch (m_Mode)
    {
    case kSceneLoadSingle: ActivateSingle(); break;
    case kSceneLoadAdditive: ActivateAdditive(); break;
    default: ActivateFirstScene(); break;
    }
    // Must run before ReleaseLoadData clears the awake queue. An entry without an object is stored
    // as 0, so the list keeps one element for each entry.
    for (const LoadedObjectAwakeQueue::Entry& entry : m_AwakeQueue.GetBucket(kRootTransformBucket))
        m_Scene->rootTransforms.push_back(entry.object != nullptr ? entry.instanceID : 0);
    sceneManager.MarkIntegratedSceneLoaded();
    ReleaseLoadData();
    SetProgress(1.0f);
}

// Each caller registers the queued objects first. Both callbacks get the same queue, so it must
// not be cleared between them.
void LoadSceneOperation::AwakeWithSceneHooks()
{
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    callbacks.beforeLoadedSceneAwake.Invoke(m_Scene->handle, m_AwakeQueue, m_Mode);
    m_AwakeQueue.AwakeObjectsByInstanceID(kAwakeFromLoad, true);
    callbacks.afterLoadedSceneAwake.Invoke(m_Scene->handle, m_AwakeQueue, m_Mode);
}

// Unloads nothing and assigns no manager slots, so the managers of the level already loaded stay
// in place.
void LoadSceneOperation::ActivateAdditive()
{
    m_AwakeQueue.RegisterObjects();
    AwakeWithSceneHooks();
}

void LoadSceneOperation::ActivateFirstScene()
{
    // There is no previous scene to unload here, but the existing level managers must go before
    // those read from the scene take their slots.
    DestroyLevelManagers();
    m_AwakeQueue.RegisterObjects();
    AssignManagerSlotsFromLoadedObjects(m_AwakeQueue);
    AwakeWithSceneHooks();
    AwakePhysicsManagerAgain();
    RunCallsWaitingForSceneLoad();
    ApplyQualitySettingsAfterLoad();
    CallSceneLoadingHook(GetSceneLoadingHooks().updateRenderersBeforeRendering);
}

void LoadSceneOperation::RegisterAndAwake()
{
    m_AwakeQueue.RegisterObjects();
    AssignManagerSlotsFromLoadedObjects(m_AwakeQueue);
    AwakeWithSceneHooks();
    PlayerAfterSceneLoaded();
}

// Marks the survivors, destroys the old scene, then awakens the new one and announces it. The new
// objects are registered only after the unload, so it does not meet them.
void LoadSceneOperation::ActivateSingle()
{
    SceneLoadingHooks& hooks = GetSceneLoadingHooks();
    SceneManager& sceneManager = GetSceneManager();
    CallSceneLoadingHook(hooks.hideKeyboard);

    InstanceIDSet kept;
    sceneManager.CollectDontDestroyOnLoadObjects(kept);
    dynamic_array<int32_t> marked(kMemTempAlloc);
    MarkKeptObjects(kept, marked);
    CallSceneLoadingHook(hooks.audioSceneChange);
    UnloadCurrentScene();
    // Cleared straight after the unload: a mark left on would make the next level change take the
    // object for one that was flagged all along.
    ClearKeptObjectMarks(marked);

    // Set before the awake, so code that runs during it already sees the new build index.
    sceneManager.SetLoadedLevel(m_Scene->buildIndex);
    RegisterAndAwake();
    MessageData levelIndex = MessageData::FromInt(m_Scene->buildIndex);
    // Sent after the awake, so it reaches the new scene's game objects as well as those kept from
    // before.
    SendMessageToAllGameObjects(kOnLevelWasLoaded, levelIndex);
    GetGlobalCallbacks().levelWasLoaded.Invoke();
    if (GetManagerInSlotOrNull(kTimeManagerSlot) != nullptr)
        GetTimeManager().DidFinishLoadingLevel();
}

void LoadSceneOperation::ReleaseLoadData()
{
    m_PreloadList.ClearAndDeallocate();
    m_AwakeQueue.Clear();
    m_IntegrationQueue.FreeChunks();
}

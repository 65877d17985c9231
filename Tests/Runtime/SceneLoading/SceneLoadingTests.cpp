#include <algorithm>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Runtime/SceneLoading/PreloadData.h"
#include "Runtime/SceneLoading/SceneLoadingHooks.h"
#include "Tests/Runtime/SceneLoading/PreloadTestSupport.h"
#include "Tests/Runtime/SceneLoading/SceneLoadingTestSupport.h"

namespace
{
typedef std::vector<std::string> Names;

void InstallJournalHooks()
{
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    callbacks.beforeLoadedSceneAwake.Register([](int handle, LoadedObjectAwakeQueue&, SceneLoadMode mode) {
        SceneHookJournal().push_back("before awake " + std::to_string(handle) + " mode " + std::to_string(mode));
    });
    callbacks.afterLoadedSceneAwake.Register([](int handle, LoadedObjectAwakeQueue&, SceneLoadMode mode) {
        SceneHookJournal().push_back("after awake " + std::to_string(handle) + " mode " + std::to_string(mode));
    });
    callbacks.afterSceneUnloaded.Register([] { SceneHookJournal().push_back("scene unloaded"); });
    callbacks.afterSceneLoaded.Register([] { SceneHookJournal().push_back("scene loaded"); });
    callbacks.levelWasLoaded.Register([] { SceneHookJournal().push_back("level was loaded"); });
}

std::vector<std::string> GameObjectNames()
{
    dynamic_array<Object*> objects(kMemTempAlloc);
    CollectObjectsOfClass(kClassGameObject, objects, true);
    std::vector<std::string> names;
    for (Object* object : objects)
        names.push_back(object->GetName());
    std::sort(names.begin(), names.end());
    return names;
}

class SceneLoadingThreads : public SceneLoadingTest
{
};
} // namespace

// The whole road of a single-mode load: read on the loading thread, integrated and activated in a later
// frame, the previous level destroyed except what was marked to survive, followed by the unloading of
// unused assets.
TEST_F(SceneLoadingThreads, ASingleModeLoadReplacesTheLevelAndKeepsMarkedObjects)
{
    InstallJournalHooks();
    SceneContent content;
    content.levelManagers = true;
    content.globalManager = true;
    std::string path = WriteScene("level1", content);

    GameObject& old = CreateGameObject("Old", "Transform", nullptr);
    GameObject& kept = CreateGameObject("Kept", "Transform", nullptr);
    GameObject& keptChild = CreateGameObject("KeptChild", "Transform", nullptr);
    keptChild.GetTransform().SetParent(&kept.GetTransform());
    GameObject& alreadyDontSave = CreateGameObjectWithHideFlags("DontSave", true, 4, "Transform", nullptr);
    GetSceneManager().AddDontDestroyOnLoad(kept);
    GetSceneManager().AddDontDestroyOnLoad(alreadyDontSave);
    const int32_t oldID = old.GetInstanceID();
    std::string unusedFile = WriteAssets("unused.assets", {5});
    const int32_t unusedID = Load(unusedFile, 1)->GetInstanceID();

    LoadSceneOperation& operation = QueueLoad(path, kSceneLoadSingle, 1);
    ASSERT_TRUE(RunFramesUntilDone(operation));
    GetPreloadManager().WaitForAllOperations();

    EXPECT_EQ(FindObjectInMap(oldID), nullptr);
    EXPECT_EQ(GameObjectNames(), (Names{"Child", "DontSave", "Kept", "KeptChild", "Root"}));
    EXPECT_EQ(kept.GetHideFlags(), 0);
    EXPECT_EQ(keptChild.GetHideFlags(), 0);
    EXPECT_EQ(alreadyDontSave.GetHideFlags(), 4);

    SceneRecord& scene = operation.GetScene();
    EXPECT_TRUE(scene.loaded);
    EXPECT_EQ(scene.handle, SceneManager::kFirstSceneHandle);
    ASSERT_EQ(scene.rootTransforms.size(), 1u);
    Transform* root = CastObjectTo<Transform>(FindObjectInMap(scene.rootTransforms[0]));
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->GetGameObjectPtr()->GetName(), "Root");
    EXPECT_EQ(root->GetChildren().size(), 1u);
    EXPECT_EQ(GetSceneManager().GetLoadedLevelIndex(), 1);
    EXPECT_EQ(GetSceneManager().GetSceneBeingIntegrated(), nullptr);

    // The unused-asset operation behind the load took every asset nothing references, the scene's
    // included; the level managers in their slots stay.
    EXPECT_EQ(FindObjectInMap(unusedID), nullptr);
    EXPECT_EQ(ObjectsOfClass(kClassTextAsset).size(), 0u);
    EXPECT_EQ(ObjectsOfClass(kClassTexture2D).size(), 0u);
    EXPECT_EQ(ObjectsOfClass(kClassRenderSettings).size(), 1u);
    EXPECT_EQ(ObjectsOfClass(kClassLightmapSettings).size(), 1u);
    // Global managers are never read from a scene; the slot is filled from code (a run-time ID).
    for (int32_t id : ObjectsOfClass(kClassTimeManager))
        EXPECT_LT(id, 0);

    std::string handle = std::to_string(scene.handle);
    Names expected = {"scene unloaded", "before awake " + handle + " mode 0", "after awake " + handle + " mode 0",
                      "scene loaded", "level was loaded"};
    EXPECT_EQ(SceneHookJournal(), expected);
    EXPECT_FLOAT_EQ(operation.GetProgress(), 1.0f);
}

// An additive load reads the lightmap settings but leaves the loaded level's render settings, destroys
// nothing and queues no unloading of unused assets.
TEST_F(SceneLoadingThreads, AnAdditiveLoadKeepsTheLevelAndSkipsItsOtherLevelSettings)
{
    InstallJournalHooks();
    SceneContent content;
    content.levelManagers = true;
    std::string path = WriteScene("additive", content);
    GameObject& existing = CreateGameObject("Existing", "Transform", nullptr);
    std::string unusedFile = WriteAssets("unused.assets", {5});
    const int32_t unusedID = Load(unusedFile, 1)->GetInstanceID();

    LoadSceneOperation& operation = QueueLoad(path, kSceneLoadAdditive);
    ASSERT_TRUE(RunFramesUntilDone(operation));
    EXPECT_FALSE(GetPreloadManager().HasPendingOperations());

    EXPECT_EQ(FindObjectInMap(existing.GetInstanceID()), &existing);
    EXPECT_NE(FindObjectInMap(unusedID), nullptr);
    EXPECT_EQ(ObjectsOfClass(kClassTextAsset).size(), 2u);
    EXPECT_EQ(ObjectsOfClass(kClassRenderSettings).size(), 0u);
    EXPECT_EQ(ObjectsOfClass(kClassLightmapSettings).size(), 1u);
    std::string handle = std::to_string(operation.GetScene().handle);
    EXPECT_EQ(SceneHookJournal(), (Names{"before awake " + handle + " mode 1", "after awake " + handle + " mode 1"}));
}

// A load that has finished reading stays at 0.9 for one more frame, even with nothing left to
// integrate, so scripts see it read but not yet active.
TEST_F(SceneLoadingThreads, AFinishedLoadCompletesNoEarlierThanTheNextFrame)
{
    std::string path = WriteScene("level", SceneContent{});
    LoadSceneOperation& operation = QueueLoad(path, kSceneLoadAdditive);
    EXPECT_FLOAT_EQ(operation.GetProgress(), 0.0f);
    GetPreloadManager().StartThreadIfNeeded(false);
    ASSERT_TRUE(WaitUntil([&] { return operation.GetState() == PreloadManagerOperation::kPerformed; }));
    EXPECT_FLOAT_EQ(operation.GetProgress(), 0.9f);

    UpdatePreloading();
    EXPECT_FALSE(operation.IsDone());
    EXPECT_FLOAT_EQ(operation.GetProgress(), 0.9f);
    UpdatePreloading();
    EXPECT_TRUE(operation.IsDone());
    EXPECT_FLOAT_EQ(operation.GetProgress(), 1.0f);
}

// The texture is integrated on its own while the scene waits; the other scene objects only come alive
// at activation.
TEST_F(SceneLoadingThreads, TexturesAreLiveBeforeTheSceneIsActivated)
{
    std::string path = WriteScene("level", SceneContent{});
    LoadSceneOperation& operation = QueueLoad(path, kSceneLoadAdditive);
    operation.SetAllowIntegration(false);
    GetPreloadManager().StartThreadIfNeeded(false);
    ASSERT_TRUE(WaitUntil([&] { return operation.GetState() == PreloadManagerOperation::kPerformed; }));
    for (int frame = 0; frame < 4; ++frame)
        UpdatePreloading();

    EXPECT_FALSE(operation.IsDone());
    EXPECT_FLOAT_EQ(operation.GetProgress(), 0.9f);
    EXPECT_EQ(ObjectsOfClass(kClassTexture2D).size(), 1u);
    EXPECT_EQ(ObjectsOfClass(kClassTextAsset).size(), 0u);
    EXPECT_EQ(ObjectsOfClass(kClassGameObject).size(), 0u);

    operation.SetAllowIntegration(true);
    UpdatePreloading();
    EXPECT_TRUE(operation.IsDone());
    EXPECT_EQ(ObjectsOfClass(kClassTextAsset).size(), 1u);
    EXPECT_EQ(ObjectsOfClass(kClassGameObject).size(), 2u);
}

// A single-mode load held back from activating: the unused-asset operation behind it has been read, and
// the loading thread waits for its main-thread part instead of taking later work.
TEST_F(SceneLoadingThreads, AHeldBackSingleLoadKeepsTheLoadingThreadWaitingBehindIt)
{
    InstallJournalHooks();
    std::string path = WriteScene("level", SceneContent{});
    std::string later = WriteScene("later", SceneContent{});
    LoadSceneOperation& operation = QueueLoad(path, kSceneLoadSingle);
    operation.SetAllowIntegration(false);
    LoadSceneOperation& next = QueueLoad(later, kSceneLoadAdditive);
    GetPreloadManager().StartThreadIfNeeded(false);
    ASSERT_TRUE(WaitUntil([&] { return operation.GetState() == PreloadManagerOperation::kPerformed; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    for (int frame = 0; frame < 3; ++frame)
        UpdatePreloading();
    EXPECT_EQ(next.GetState(), PreloadManagerOperation::kQueuedOrPerforming);

    GetPreloadManager().WaitForAllOperations();
    EXPECT_TRUE(operation.IsDone());
    EXPECT_TRUE(next.IsDone());
}

// The shared-assets file's PreloadData names assets of a third file; they are read with the scene.
TEST_F(SceneLoadingThreads, AssetsListedByThePreloadDataAreReadWithTheScene)
{
    std::string extra = WriteAssets("extra.assets", {7, 8});
    PersistentManager& manager = GetPersistentManager();
    const int32_t extraID = manager.GetInstanceIDForPathAndLocalID(extra.c_str(), 2);

    PreloadData* preload = static_cast<PreloadData*>(ProduceObject(kClassPreloadData, 0, kMemBaseObject,
                                                                   kCreateObjectDefault));
    preload->m_Assets.push_back(PPtr<Object>(extraID));
    TestAsset* shared = NewTestAsset("shared", 55);
    AssetFileWriter writer;
    writer.AddExternalFile(extra.c_str());
    writer.MapExternalObject(extraID, 1, 2);
    writer.AddObject(*preload);
    writer.AddObject(*shared);
    std::string sharedPath = Write(writer, "sharedassets1.assets");
    DeleteObject(preload);
    DeleteObject(shared);

    std::string path = WriteScene("level", SceneContent{});
    LoadSceneOperation& operation = QueueLoad(path, kSceneLoadAdditive, 1, sharedPath);
    ASSERT_TRUE(RunFramesUntilDone(operation));

    TestAsset* listed = CastObjectTo<TestAsset>(FindObjectInMap(extraID));
    ASSERT_NE(listed, nullptr);
    EXPECT_EQ(listed->m_Value, 8);
    EXPECT_EQ(FindObjectInMap(manager.GetInstanceIDForPathAndLocalID(extra.c_str(), 1)), nullptr);
    EXPECT_NE(FindObjectInMap(manager.GetInstanceIDForPathAndLocalID(sharedPath.c_str(), 2)), nullptr);
    EXPECT_EQ(ObjectsOfClass(kClassPreloadData).size(), 1u);
    for (int32_t id : ObjectsOfClass(kClassPreloadData))
        DeleteObject(FindObjectInMap(id));
}

// A scene file that is not there: nothing to read, but the operation still completes, so a waiting
// script is not stuck.
TEST_F(SceneLoadingThreads, AMissingSceneFileStillCompletes)
{
    LoadSceneOperation& operation = QueueLoad(m_Folder.Path("nothing-here"), kSceneLoadAdditive);
    ASSERT_TRUE(RunFramesUntilDone(operation));
    EXPECT_TRUE(operation.GetScene().loaded);
    EXPECT_TRUE(operation.GetScene().rootTransforms.empty());
}

TEST_F(SceneLoadingThreads, ABlockingLoadReturnsWithTheSceneActive)
{
    InstallJournalHooks();
    std::string path = WriteScene("level", SceneContent{});
    SceneRecord* scene = GetSceneManager().LoadSceneBlocking(path.c_str(), "", 3, kSceneLoadSingle);
    ASSERT_NE(scene, nullptr);
    EXPECT_TRUE(scene->loaded);
    EXPECT_EQ(GameObjectNames(), (Names{"Child", "Root"}));
    EXPECT_EQ(GetSceneManager().GetLoadedLevelIndex(), 3);
    EXPECT_FALSE(GetPreloadManager().HasPendingOperations());
    // The unused-asset operation ran too: the scene's unreferenced asset is gone again.
    EXPECT_EQ(ObjectsOfClass(kClassTextAsset).size(), 0u);
}

// The first scene at start-up replaces the level managers that code created with the scene's own and
// fills their slots; it destroys no game object and unloads nothing.
TEST_F(SceneLoadingThreads, TheFirstSceneBringsItsLevelManagersIntoTheSlots)
{
    InstallJournalHooks();
    GameManager* fromCode = CreateManagerFromCode(kRenderSettingsSlot);
    ASSERT_NE(fromCode, nullptr);
    const int32_t fromCodeID = fromCode->GetInstanceID();
    GameObject& existing = CreateGameObject("Existing", "Transform", nullptr);
    SceneContent content;
    content.levelManagers = true;
    std::string path = WriteScene("mainData", content);

    SceneRecord* scene = GetSceneManager().LoadSceneBlocking(path.c_str(), "", 0, kSceneLoadFirstScene);
    ASSERT_NE(scene, nullptr);
    EXPECT_TRUE(scene->loaded);
    EXPECT_EQ(FindObjectInMap(fromCodeID), nullptr);
    GameManager* renderSettings = GetManagerInSlotOrNull(kRenderSettingsSlot);
    ASSERT_NE(renderSettings, nullptr);
    EXPECT_GT(renderSettings->GetInstanceID(), 0);
    ASSERT_NE(GetManagerInSlotOrNull(kLightmapSettingsSlot), nullptr);
    EXPECT_GT(GetManagerInSlotOrNull(kLightmapSettingsSlot)->GetInstanceID(), 0);
    EXPECT_EQ(FindObjectInMap(existing.GetInstanceID()), &existing);
    std::string handle = std::to_string(scene->handle);
    EXPECT_EQ(SceneHookJournal(), (Names{"before awake " + handle + " mode 2", "after awake " + handle + " mode 2"}));
}

// While the loading thread holds the pending mutex the frame's slice ends without waiting and keeps
// the ID; the next slice integrates it, and an ID queued twice is integrated once.
TEST_F(SceneLoadingThreads, ABusyPendingMutexEndsTheSliceAndKeepsTheObjectQueued)
{
    std::string file = WriteAssets("assets", {41});
    PersistentManager& manager = GetPersistentManager();
    const int32_t id = manager.GetInstanceIDForPathAndLocalID(file.c_str(), 1);
    ASSERT_NE(manager.LoadObjectUnlocked(id), nullptr);
    LoadOperation& operation = *new LoadOperation();
    operation.GetIntegrationQueue().Push(id);
    operation.GetIntegrationQueue().Push(id);

    Semaphore locked;
    Semaphore release;
    std::thread holder([&] {
        manager.GetPendingMutex().Lock();
        locked.Signal();
        release.WaitForSignal();
        manager.GetPendingMutex().Unlock();
    });
    locked.WaitForSignal();
    EXPECT_FALSE(operation.IntegrateQueuedObjects(4));
    EXPECT_EQ(FindObjectInMap(id), nullptr);
    EXPECT_EQ(operation.GetIntegrationQueue().GetQueuedBytes(), 8u);
    release.Signal();
    holder.join();

    EXPECT_TRUE(operation.IntegrateQueuedObjects(4));
    TestAsset* asset = CastObjectTo<TestAsset>(FindObjectInMap(id));
    ASSERT_NE(asset, nullptr);
    EXPECT_EQ(asset->m_AwakeModes, std::vector<int>{kAwakeFromLoad});
    operation.Release();
}

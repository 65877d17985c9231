/*
 * Exercises scene lookup, the scene records and their handles, the keep list, the name of the
 * loaded level and whole scene loads. InstallBuildSettings puts a five-scene list in the manager
 * slot, and the tests that look scenes up by name or index call it first. Resolve turns the out
 * parameters of ResolveScenePath into one value that is easy to compare. Some tests only create
 * requests and inspect the manager's records, while the SceneLoadRequests tests run their
 * operations to the end and check which objects remain.
 */
#include <gtest/gtest.h>

#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectDestruction.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Persistence/AssetBundle.h"
#include "Runtime/Serialization/AssetBundleArchiveSource.h"
#include "Runtime/Persistence/AssetBundleManager.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Runtime/SceneLoading/SceneLoadingHooks.h"
#include "Tests/Runtime/SceneLoading/SceneLoadingTestSupport.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
// A build with five scenes, "Menu" at 0 and "Forest" at 3, in the build settings' slot.
void InstallBuildSettings()
{
    BuildSettings* build =
        static_cast<BuildSettings*>(ProduceObject(kClassBuildSettings, 0, kMemBaseObject, kCreateObjectDefault));
    for (const char* scene :
         {"Assets/Menu.scene", "Assets/Level1.scene", "Assets/Level2.scene", "Assets/Forest.scene", "Assets/Credits.scene"})
        build->scenes.push_back(scene);
    // The scene list is complete before Awake runs and before the object goes into the slot, so
    // neither step meets a half-filled list.
    build->Awake(kAwakeFromLoad);
    SetManagerInSlot(kBuildSettingsSlot, build);
}

// The archive a bundle was read from.
class FixedArchiveSource : public AssetBundleArchiveSource
{
public:
    EngineString GetArchiveFileName() override { return "CAB-12ab"; }
};

class SceneManagerTest : public SceneLoadingTest
{
};
class SceneLoadRequests : public SceneLoadingTest
{
};

// The outputs of one ResolveScenePath call, with the strings as std::string so that they compare
// directly with literals.
struct Resolved
{
    bool ok;
    std::string path;
    std::string shared;
    int32_t index;
};

Resolved Resolve(const char* name, int32_t index)
{
    EngineString path;
    EngineString shared;
    Resolved out;
    // The index in out has no initial value, so the -1 that the failure test expects has to be
    // written by ResolveScenePath itself.
    out.ok = GetSceneManager().ResolveScenePath(name, index, path, shared, out.index);
    out.path = path.c_str();
    out.shared = shared.c_str();
    return out;
}
} // namespace

TEST_F(SceneManagerTest, ScenesResolveByNameInAnyLetterCaseOrByBuildIndex)
{
    InstallBuildSettings();
    // An index of -1 leaves the choice to the name.
    Resolved byName = Resolve("fOrEsT", -1);
    EXPECT_TRUE(byName.ok);
    // The two file names number differently: the scene at build index 3 gives "level2", one lower,
    // but "sharedassets3.assets", the index itself.
    EXPECT_EQ(byName.path, "level2");
    EXPECT_EQ(byName.shared, "sharedassets3.assets");
    EXPECT_EQ(byName.index, 3);
    // An empty name leaves the choice to the index, and the result must equal that of the lookup
    // by name.
    Resolved byIndex = Resolve("", 3);
    EXPECT_TRUE(byIndex.ok);
    EXPECT_EQ(byIndex.path, "level2");
    EXPECT_EQ(byIndex.shared, "sharedassets3.assets");
}

TEST_F(SceneManagerTest, AnUnknownSceneLogsWhyAndResolvesToNothing)
{
    InstallBuildSettings();
    // One case for each way to miss: a name not in the list, an index past the last one (five
    // scenes end at 4), and a negative index without a name.
    const std::pair<const char*, int32_t> cases[] = {{"Nowhere", -1}, {"", 9}, {"", -2}};
    for (auto [name, index] : cases)
    {
        // A new capture for each case, so a message logged by an earlier case cannot satisfy the
        // search below.
        ConsoleCapture console;
        Resolved result = Resolve(name, index);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.path, "");
        EXPECT_EQ(result.shared, "");
        EXPECT_EQ(result.index, -1);
        // The message repeats the request as it was made, so the second case has to read "Scene ''
        // (9)".
        std::string expected = "Scene '" + std::string(name) + "' (" + std::to_string(index) +
                               ") couldn't be loaded because it has not been added to the build settings or the "
                               "asset bundle has not been loaded.\nTo add a scene to the build settings use the "
                               "menu File->Build Settings...";
        EXPECT_NE(console.Text().find(expected), std::string::npos) << console.Text();
    }
}

// Handles count from 100; a request that fails to resolve creates no record and takes no handle.
TEST_F(SceneManagerTest, RecordsTakeHandlesFromOneHundredAndFailedRequestsTakeNone)
{
    InstallBuildSettings();
    LoadSceneOperation* first = LoadLevelAsync("Menu", -1, true, false);
    ConsoleCapture console;
    EXPECT_EQ(LoadLevelAsync("Nowhere", -1, true, false), nullptr);
    LoadSceneOperation* second = LoadLevelAsync("", 2, true, false);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->GetScene().handle, 100);
    EXPECT_EQ(second->GetScene().handle, 101);
    // No frame has run yet, so the records exist from the moment of the request and not only once
    // a scene is loaded.
    EXPECT_EQ(GetSceneManager().GetScenes().size(), 2u);
    // Addresses are compared: the operation refers to the manager's own record, not to a copy of
    // it.
    EXPECT_EQ(GetSceneManager().FindSceneByHandle(101), &second->GetScene());
    EXPECT_EQ(GetSceneManager().FindSceneByHandle(102), nullptr);
    // These operations are not put in m_Operations, so the test gives up its references itself.
    first->Release();
    second->Release();
}

// Marking one object twice keeps two entries; once it is destroyed both go at the next collection. What
// a kept object references is kept with it.
TEST_F(SceneManagerTest, TheKeepListFollowsReferencesAndForgetsDestroyedObjects)
{
    GameObject& kept = CreateGameObject("Kept", "Transform", nullptr);
    GameObject& child = CreateGameObject("Child", "Transform", nullptr);
    child.GetTransform().SetParent(&kept.GetTransform());
    GameObject& gone = CreateGameObject("Gone", "Transform", nullptr);
    SceneManager& manager = GetSceneManager();
    manager.AddDontDestroyOnLoad(gone);
    manager.AddDontDestroyOnLoad(kept);
    manager.AddDontDestroyOnLoad(gone);
    EXPECT_EQ(manager.GetDontDestroyOnLoadList().size(), 3u);

    // Destroying the object is followed by a collection, and it is the collection that is expected
    // to bring the list from three entries to one.
    DestroyObjectImmediate(&gone);
    InstanceIDSet objects;
    // A stray ID put in beforehand shows that the collection replaces the contents of the set
    // instead of adding to them.
    objects.insert(12345);
    manager.CollectDontDestroyOnLoadObjects(objects);
    ASSERT_EQ(manager.GetDontDestroyOnLoadList().size(), 1u);
    EXPECT_EQ(manager.GetDontDestroyOnLoadList()[0], kept.GetInstanceID());
    EXPECT_EQ(objects.count(12345), 0u);
    // Only the ID of the kept object is in the list. The other three are reached from it: its
    // transform, the child's transform below that, and the child itself.
    for (Object* object : std::initializer_list<Object*>{&kept, &kept.GetTransform(), &child, &child.GetTransform()})
        EXPECT_EQ(objects.count(object->GetInstanceID()), 1u) << object->GetName();
}

TEST_F(SceneManagerTest, UnloadingPendingScenesDropsLoadedRecordsOnly)
{
    // Static, because a lambda without captures can only reach variables of static storage. It is
    // cleared on entry since its contents would survive a repeated run in the same process.
    static std::vector<int> unloaded;
    unloaded.clear();
    GetGlobalCallbacks().didUnloadScene.Register([](int handle) { unloaded.push_back(handle); });
    SceneManager& manager = GetSceneManager();
    SceneRecord* records[3];
    for (SceneRecord*& record : records)
    {
        // The last argument receives the address of the new record. The three records take the
        // handles 100, 101 and 102.
        LoadSceneOperation* operation = manager.CreateLoadSceneOperation("x", "", 0, kSceneLoadAdditive, false, &record);
        // The record is still used after this release, so its lifetime must not hang on the
        // reference given up here.
        operation->Release();
    }
    // Records 0 and 2 count as loaded, while the one between them stays as a load still under way.
    records[0]->loaded = true;
    records[2]->loaded = true;
    manager.UnloadPendingScenes();
    // The callback reports handles in the order of the records and skips 101, which stays in the
    // list.
    EXPECT_EQ(unloaded, (std::vector<int>{100, 102}));
    ASSERT_EQ(manager.GetScenes().size(), 1u);
    EXPECT_EQ(manager.GetScenes()[0]->handle, 101);
}

TEST_F(SceneManagerTest, TheLoadedLevelNameComesFromTheBuildOrFromTheBundleScene)
{
    InstallBuildSettings();
    SceneManager& manager = GetSceneManager();
    manager.Reset(3);
    // The level name is the scene's file name without folder and extension: "Assets/Forest.scene"
    // gives "Forest".
    EXPECT_EQ(GetLoadedLevelName(), "Forest");
    manager.Reset(0);
    EXPECT_EQ(GetLoadedLevelName(), "Menu");
    // With no build index and no bundle scene loaded there is nothing to take a name from, so the
    // result is empty and not the previous "Menu".
    manager.SetLoadedLevel(-1);
    EXPECT_EQ(GetLoadedLevelName(), "");
    manager.Reset(-1);
    EXPECT_EQ(GetLoadedLevelName(), "");
}

// A scene in a loaded asset bundle is found by name before the build settings; after its single-mode
// load the level is known by that name and has no build index.
TEST_F(SceneLoadRequests, ASceneFromALoadedBundleBecomesTheLevelKnownByName)
{
    InstallBuildSettings();
    std::string file = WriteScene("bundle-scene", SceneContent{});
    // The path the lookup has to build: the archive name given by FixedArchiveSource, then
    // "BuildPlayer-" and the scene name.
    const char* bundlePath = "archive:/CAB-12ab/BuildPlayer-Forest";
    // Registers the scene's bytes under the archive path, so the load below finds them without a
    // mounted archive.
    ASSERT_TRUE(GetPersistentManager().LoadStreamFromMemory(bundlePath, file.c_str(), 0, 0, -1));
    AssetBundle* bundle =
        static_cast<AssetBundle*>(ProduceObject(kClassAssetBundle, 0, kMemBaseObject, kCreateObjectDefault));
    bundle->SetAssetBundleName("scenes");
    bundle->SetArchiveSource(std::make_unique<FixedArchiveSource>());
    GetAssetBundleManager().RegisterScene("Forest", *bundle);

    Resolved resolved = Resolve("Forest", -1);
    EXPECT_TRUE(resolved.ok);
    EXPECT_EQ(resolved.path, bundlePath);
    EXPECT_EQ(resolved.shared, std::string(bundlePath) + ".sharedAssets");
    // The build settings also have a "Forest", at index 3. The -1 shows that the bundle's scene
    // was chosen.
    EXPECT_EQ(resolved.index, -1);

    LoadSceneOperation* operation = LoadLevelAsync("Forest", -1, false, false);
    ASSERT_NE(operation, nullptr);
    m_Operations.push_back(operation);
    ASSERT_TRUE(RunFramesUntilDone(*operation));
    SceneManager& manager = GetSceneManager();
    EXPECT_EQ(manager.GetLoadedLevelIndex(), -1);
    EXPECT_EQ(GetLoadedLevelName(), "Forest");
    // The bundle scene name is empty again once the load is over, although GetLoadedLevelName
    // still answers "Forest".
    EXPECT_EQ(manager.GetLastBundleSceneName(), "");
    EXPECT_EQ(ObjectsOfClass(kClassGameObject).size(), 2u);
    // The test produced the bundle itself and so deletes it, but only after the load that read
    // from it has finished.
    DeleteObject(bundle);
}

// Only a single-mode request is followed by the unloading of unused assets.
TEST_F(SceneLoadRequests, OnlyASingleModeRequestUnloadsUnusedAssetsAfterwards)
{
    std::string unusedFile = WriteAssets("unused.assets", {5});
    // Only the ID is kept. The object is meant to disappear during the test, and a pointer to it
    // would then dangle.
    const int32_t unusedID = Load(unusedFile, 1)->GetInstanceID();
    std::string path = WriteScene("level", SceneContent{});
    m_Operations.push_back(GetSceneManager().CreateLoadSceneOperation(path.c_str(), "", 0, kSceneLoadAdditive, false,
                                                                      nullptr));
    GetPreloadManager().WaitForAllOperations();
    // The additive load has finished and the unreferenced asset is still there, so its absence
    // further down must come from the single-mode load.
    EXPECT_NE(FindObjectInMap(unusedID), nullptr);
    m_Operations.push_back(GetSceneManager().CreateLoadSceneOperation(path.c_str(), "", 0, kSceneLoadSingle, false,
                                                                      nullptr));
    GetPreloadManager().WaitForAllOperations();
    EXPECT_EQ(FindObjectInMap(unusedID), nullptr);
}

/*
 * Checks what the player does when a scene is unloaded and after one is loaded. SetUp points the
 * engine's hooks and global callbacks at one shared list of step names, so a test can compare both
 * which steps ran and their order. Hooks, callbacks and managers are global, so TearDown puts them
 * back and destroys leftover game objects before the next test. The unloading tests also read the
 * console, where the elapsed time is reported.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Objects/ObjectDestruction.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/SceneLoading/PlayerSceneChange.h"
#include "Runtime/SceneLoading/LoadSceneOperation.h"
#include "Runtime/SceneLoading/PreloadManager.h"
#include "Runtime/SceneLoading/SceneLoadingHooks.h"
#include "Runtime/SceneLoading/SceneManager.h"
#include "Tests/Runtime/Objects/GameObjectTestSupport.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
// The recorders below capture nothing, so they reach the list through this function. The static
// list outlives a test, which is why SetUp clears it.
std::vector<std::string>& Steps()
{
    static std::vector<std::string> steps;
    return steps;
}

class PlayerSceneChange : public testing::Test
{
protected:
    void SetUp() override
    {
        Steps().clear();
        SceneLoadingHooks& hooks = GetSceneLoadingHooks();
        hooks.releaseUnusedTemporaryRenderTextures = [] { Steps().push_back("release render textures"); };
        hooks.invalidateGraphicsState = [] { Steps().push_back("invalidate graphics"); };
        hooks.collectManagedGarbage = [] { Steps().push_back("collect garbage"); };
        hooks.updateRenderersBeforeRendering = [] { Steps().push_back("update renderers"); };
        GlobalCallbacks& callbacks = GetGlobalCallbacks();
        callbacks.afterSceneUnloaded.Register([] { Steps().push_back("after unloaded"); });
        callbacks.afterSceneLoaded.Register([] { Steps().push_back("after loaded"); });
        callbacks.didUnloadScene.Register([](int handle) { Steps().push_back("unloaded scene " + std::to_string(handle)); });
    }
    void TearDown() override
    {
        GetSceneLoadingHooks() = SceneLoadingHooks{};
        GetGlobalCallbacks() = GlobalCallbacks{};
        // The scene manager is replaced by a new one and not just destroyed, so the next test
        // finds one without scene records.
        DestroyPreloadManager();
        DestroySceneManager();
        CreateSceneManager();
        // The IDs are gathered first and each object is looked up again just before it is
        // destroyed, because destroying a parent takes its children along and would leave stored
        // pointers dangling.
        dynamic_array<int32_t> survivors(kMemTempAlloc);
        CollectInstanceIDsOfClass(kClassGameObject, survivors, true);
        for (int32_t instanceID : survivors)
            DestroyObjectImmediate(FindObjectInMap(instanceID));
    }

    // Created the engine's way, so that the scene change may destroy it.
    static GameObject& NewGameObject(const char* name, GameObject* parent = nullptr)
    {
        // The Transform is needed for the parenting below.
        GameObject& gameObject = CreateGameObject(name, "Transform", nullptr);
        if (parent != nullptr)
            gameObject.GetTransform().SetParent(&parent->GetTransform());
        return gameObject;
    }
};
} // namespace

// The level goes: its game objects (whole hierarchies) and its managers; assets (persistent) and what
// is marked as not to be saved stay.
TEST_F(PlayerSceneChange, UnloadingTheSceneSparesAssetsAndObjectsNotToBeSaved)
{
    GameObject& root = NewGameObject("Root");
    GameObject& child = NewGameObject("Child", &root);
    GameObject& asset = NewGameObject("Asset");
    asset.SetIsPersistent(true);
    GameObject& dontSave = NewGameObject("DontSave");
    dontSave.SetHideFlags(4);
    GameObject& dontSaveChild = NewGameObject("DontSaveChild", &dontSave);
    // The child gets the mark itself, so the test says nothing about a marked parent with an
    // unmarked child.
    dontSaveChild.SetHideFlags(4);
    // Root and child will be destroyed, so their IDs are saved now; their references must not be
    // used after the unload. The survivors can still be asked for theirs.
    const int32_t rootID = root.GetInstanceID();
    const int32_t childID = child.GetInstanceID();
    GameManager* renderSettings = CreateManagerFromCode(kRenderSettingsSlot);
    ASSERT_NE(renderSettings, nullptr);
    const int32_t renderSettingsID = renderSettings->GetInstanceID();

    ConsoleCapture console;
    UnloadCurrentScene();

    EXPECT_EQ(FindObjectInMap(rootID), nullptr);
    EXPECT_EQ(FindObjectInMap(childID), nullptr);
    EXPECT_EQ(FindObjectInMap(renderSettingsID), nullptr);
    // The slot has to be emptied as well, or it would point to a destroyed manager.
    EXPECT_FALSE(HasManagerInSlot(kRenderSettingsSlot));
    EXPECT_EQ(FindObjectInMap(asset.GetInstanceID()), &asset);
    EXPECT_EQ(FindObjectInMap(dontSave.GetInstanceID()), &dontSave);
    EXPECT_EQ(FindObjectInMap(dontSaveChild.GetInstanceID()), &dontSaveChild);
    // No scene record exists here, so no scene is reported as unloaded, and the hooks that follow
    // a load stay silent.
    EXPECT_EQ(Steps(), std::vector<std::string>{"after unloaded"});
    // "UnloadTime: <milliseconds with six decimals> ms" and a line feed.
    const std::string& text = console.Text();
    const std::string prefix = "UnloadTime: ";
    ASSERT_EQ(text.compare(0, prefix.size(), prefix), 0) << text;
    char* end = nullptr;
    // Parsing stops at the first character that is not part of the number, so end must point at
    // exactly the unit and the line feed.
    const double milliseconds = strtod(text.c_str() + prefix.size(), &end);
    EXPECT_GE(milliseconds, 0.0);
    EXPECT_STREQ(end, " ms\n");
    // The dot and six decimals take seven characters. In "UnloadTime: 0.123456 ms" the dot is at
    // 13 and the unit's space at 20.
    EXPECT_EQ(text.find('.') + 7, text.find(" ms")) << text;
    // The marks come off so that TearDown meets these two as ordinary objects.
    asset.SetIsPersistent(false);
    dontSave.SetHideFlags(0);
}

// With nothing to destroy the step still reports its time, and the records of loaded scenes go while
// those still loading stay.
TEST_F(PlayerSceneChange, UnloadingAnEmptySceneStillReportsAndDropsLoadedRecords)
{
    SceneManager& manager = GetSceneManager();
    SceneRecord* loaded = nullptr;
    SceneRecord* loading = nullptr;
    // The operations are released at once because only the scene records matter here, and those
    // stay with the manager.
    manager.CreateLoadSceneOperation("a", "", 0, kSceneLoadAdditive, false, &loaded)->Release();
    manager.CreateLoadSceneOperation("b", "", 1, kSceneLoadAdditive, false, &loading)->Release();
    // Marked by hand, as nothing is really loaded; the other record keeps its loading state.
    loaded->loaded = true;
    const int loadingHandle = loading->handle;

    ConsoleCapture console;
    UnloadCurrentScene();
    EXPECT_NE(console.Text().find("UnloadTime: "), std::string::npos);
    // The records were created one after the other, so the loaded scene's handle is one below the
    // loading one's. If the latter is 6, the step reads "unloaded scene 5".
    EXPECT_EQ(Steps(), (std::vector<std::string>{"unloaded scene " + std::to_string(loadingHandle - 1),
                                                 "after unloaded"}));
    ASSERT_EQ(manager.GetScenes().size(), 1u);
    EXPECT_EQ(manager.GetScenes()[0]->handle, loadingHandle);
}

TEST_F(PlayerSceneChange, AfterASceneLoadTheEngineIsRefreshedInOrder)
{
    // Uses up the one showing of this message. The same call after the load must print again,
    // which shows that the record of shown messages was cleared.
    LogMessageOnce("shown once per scene", kLogWarning, 0);
    PlayerAfterSceneLoaded();
    EXPECT_EQ(Steps(), (std::vector<std::string>{"after loaded", "release render textures", "invalidate graphics",
                                                 "collect garbage", "update renderers"}));
    // Opened after the first message, so any text found must come from the second.
    ConsoleCapture console;
    LogMessageOnce("shown once per scene", kLogWarning, 0);
    EXPECT_NE(console.Text().find("shown once per scene"), std::string::npos);
}

#pragma once
// Scenes for the scene-loading tests: files with game objects, test assets, a texture and level
// managers written by the asset file writer, a fixture that gives each test a fresh scene manager,
// preload manager and hooks, and frames driven by hand.
#include <string>
#include <vector>

#include "Runtime/Objects/GameManager.h"
#include "Runtime/SceneLoading/LoadSceneOperation.h"
#include "Runtime/SceneLoading/SceneManager.h"
#include "Tests/Runtime/Persistence/PersistentManagerTestSupport.h"

// Textures are the shared test support's TestNamedAsset<kClassTexture2D>: integrated one at a time
// while the scene is still read.
typedef TestNamedAsset<kClassTexture2D> TestTexture;

// The render settings of a scene, a level manager (the lightmap settings are the player's own).
class TestRenderSettings : public LevelGameManager
{
public:
    TestRenderSettings(MemoryLabel label, ObjectCreationMode mode) : LevelGameManager(label, mode) {}
    int GetClassIDVirtual() const override { return kClassRenderSettings; }
};

// The test implementation of the render settings; part of the test program's class registration.
void AttachSceneLoadingTestClasses();

// Which scene hooks ran, in order, with their arguments.
std::vector<std::string>& SceneHookJournal();

struct SceneContent
{
    bool gameObjects = true; // "Root" with a child "Child", both with transforms
    int testAssets = 1;      // values 100, 101, ...
    int textures = 1;
    bool levelManagers = false; // RenderSettings and LightmapSettings
    bool globalManager = false; // a TimeManager, which no scene load reads
};

class SceneLoadingTest : public PersistentManagerTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    std::string WriteScene(const char* name, const SceneContent& content);
    // Queues a load of the file; the test holds one reference, released by the fixture.
    LoadSceneOperation& QueueLoad(const std::string& path, SceneLoadMode mode, int32_t buildIndex = 0,
                                  const std::string& sharedAssets = "");
    // Frames until the operation is done; false when it never finishes.
    bool RunFramesUntilDone(LoadSceneOperation& operation);
    // Instance IDs of the loaded objects of the class.
    static std::vector<int32_t> ObjectsOfClass(int classID);
    static void DestroyAllGameObjects();

    std::vector<LoadSceneOperation*> m_Operations;
    // The managers in the slots when the test began; activation fills empty slots from code.
    std::vector<GameManager*> m_SlotsBefore;
};

/*
 * Writes small scene files, queues their loads and steps frames by hand until they finish. SetUp
 * replaces the scene manager and notes which manager sits in each slot; TearDown compares against
 * that list to undo what a load changed. WriteScene destroys the objects it wrote, so they are not
 * mistaken for loaded ones. QueueLoad collects the operations that TearDown later releases.
 */
#include "Tests/Runtime/SceneLoading/SceneLoadingTestSupport.h"

#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Objects/ObjectDestruction.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/SceneLoading/PreloadManager.h"
#include "Runtime/SceneLoading/SceneLoadingHooks.h"
#include "Tests/Runtime/SceneLoading/PreloadTestSupport.h"

void AttachSceneLoadingTestClasses()
{
    AttachClassImplementation(kClassRenderSettings, {&ProduceClassInstance<TestRenderSettings>,
                                                     int(sizeof(TestRenderSettings)), nullptr, nullptr, nullptr});
}

namespace
{
template <class T>
T& NewObject(int classID)
{
    // The cast is unchecked: T must be the class that classID produces or a base of it, which is
    // why WriteScene asks for plain Object when it makes managers.
    Object* object = ProduceObject(classID, 0, kMemBaseObject, kCreateObjectDefault);
    return *static_cast<T*>(object);
}
} // namespace

std::vector<std::string>& SceneHookJournal()
{
    // One journal serves the whole program and outlives each test, so SetUp has to clear it.
    static std::vector<std::string> journal;
    return journal;
}

void SceneLoadingTest::SetUp()
{
    PersistentManagerTest::SetUp();
    DestroySceneManager();
    CreateSceneManager();
    GetSceneManager().Reset(0);
    SceneHookJournal().clear();
    // Empty slots are stored as null too, so the index into m_SlotsBefore equals the slot number.
    for (int slot = 0; slot < kManagerSlotCount; ++slot)
        m_SlotsBefore.push_back(GetManagerInSlotOrNull(slot));
}

void SceneLoadingTest::TearDown()
{
    // The fixture's references keep the queued operations alive while the preload manager is
    // destroyed; they are released only afterwards.
    DestroyPreloadManager();
    for (LoadSceneOperation* operation : m_Operations)
        operation->Release();
    // Hooks and callbacks are emptied before any object is destroyed, so the clean-up below does
    // not run those a test registered.
    GetSceneLoadingHooks() = SceneLoadingHooks{};
    GetGlobalCallbacks() = GlobalCallbacks{};
    for (int slot = 0; slot < kManagerSlotCount; ++slot)
        if (GameManager* manager = GetManagerInSlotOrNull(slot); manager != m_SlotsBefore[size_t(slot)])
        {
            // A slot that was null in SetUp and now holds a scene's render settings, for example,
            // loses that manager and becomes null again.
            DestroyObjectImmediate(manager);
            SetManagerInSlot(slot, m_SlotsBefore[size_t(slot)]);
        }
    DestroyAllGameObjects();
    for (int classID : {kClassTexture2D, kClassRenderSettings, kClassLightmapSettings})
        for (int32_t instanceID : ObjectsOfClass(classID))
            DestroyObjectImmediate(FindObjectInMap(instanceID));
    DestroySceneManager();
    CreateSceneManager();
    PersistentManagerTest::TearDown();
}

std::string SceneLoadingTest::WriteScene(const char* name, const SceneContent& content)
{
    AssetFileWriter writer;
    std::vector<Object*> written;
    if (content.gameObjects)
    {
        GameObject& root = CreateGameObject("Root", "Transform", nullptr);
        GameObject& child = CreateGameObject("Child", "Transform", nullptr);
        child.GetTransform().SetParent(&root.GetTransform());
        for (Object* object : std::initializer_list<Object*>{&root, &root.GetTransform(), &child, &child.GetTransform()})
            writer.AddObject(*object);
        // Only the root is noted, because destroying it takes the child and both transforms with
        // it.
        written.push_back(&root);
    }
    for (int i = 0; i < content.testAssets; ++i)
    {
        written.push_back(NewTestAsset("asset", 100 + i));
        writer.AddObject(*written.back());
    }
    for (int i = 0; i < content.textures; ++i)
    {
        TestTexture& texture = NewObject<TestTexture>(kClassTexture2D);
        texture.SetName("texture");
        written.push_back(&texture);
        writer.AddObject(texture);
    }
    if (content.levelManagers)
        for (int classID : {kClassRenderSettings, kClassLightmapSettings})
        {
            written.push_back(&NewObject<Object>(classID));
            written.back()->Reset();
            writer.AddObject(*written.back());
        }
    if (content.globalManager)
    {
        written.push_back(&NewObject<Object>(kClassTimeManager));
        writer.AddObject(*written.back());
    }
    std::string path = Write(writer, name);
    for (Object* object : written)
        DestroyObjectImmediate(object);
    return path;
}

LoadSceneOperation& SceneLoadingTest::QueueLoad(const std::string& path, SceneLoadMode mode, int32_t buildIndex,
                                                const std::string& sharedAssets)
{
    SceneRecord* scene = nullptr;
    // The scene pointer only satisfies the call; tests reach the record through the operation's
    // GetScene().
    LoadSceneOperation* operation =
        GetSceneManager().CreateLoadSceneOperation(path.c_str(), sharedAssets.c_str(), buildIndex, mode, false, &scene);
    m_Operations.push_back(operation);
    return *operation;
}

bool SceneLoadingTest::RunFramesUntilDone(LoadSceneOperation& operation)
{
    // Each poll runs one whole frame before looking at the operation, so even one that is already
    // done gets another frame.
    return WaitUntil([&] {
        UpdatePreloading();
        return operation.IsDone();
    });
}

std::vector<int32_t> SceneLoadingTest::ObjectsOfClass(int classID)
{
    dynamic_array<int32_t> ids(kMemTempAlloc);
    CollectInstanceIDsOfClass(classID, ids, true);
    // The result is a snapshot, so callers may destroy objects while looping over it.
    return std::vector<int32_t>(ids.begin(), ids.end());
}

void SceneLoadingTest::DestroyAllGameObjects()
{
    // Destroying a parent also destroys its children, so a later ID in the snapshot may no longer
    // resolve.
    for (int32_t instanceID : ObjectsOfClass(kClassGameObject))
        if (Object* object = FindObjectInMap(instanceID))
            DestroyObjectImmediate(object);
}

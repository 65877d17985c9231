// Scene load requests: a scene asked for by name or build index becomes a SceneRecord and a queued
// LoadSceneOperation, and a single-mode load is followed on the same queue by the unloading of unused
// assets. Main thread.
#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Memory/ScratchString.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Persistence/AssetBundleManager.h"
#include "Runtime/SceneLoading/LoadSceneOperation.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Runtime/SceneLoading/PreloadManager.h"
#include "Runtime/SceneLoading/SceneManager.h"
#include "Runtime/SceneLoading/UnloadUnusedAssetsOperation.h"

namespace
{
// A scene held by a loaded asset bundle: its path is known to the bundle and its file is a stream the
// persistent manager opened from memory.
bool IsSceneInLoadedAssetBundle(const char* name, EngineString& path)
{
    const AssetBundleManager* bundles = GetAssetBundleManagerPtr();
    if (bundles == nullptr)
        return false;
    // The path is written even when the answer is false, so callers must look at the result before
    // using it.
    path = bundles->GetScenePathInBundle(name);
    PersistentManager* manager = GetPersistentManagerPtr();
    return !path.empty() && manager != nullptr && manager->IsStreamFromMemory(path.c_str());
}

int32_t LevelIndexByName(const char* name)
{
    const BuildSettings* build = GetBuildSettingsOrNull();
    // Missing build settings and an unknown name both lead to the "no index" path of the caller.
    return build != nullptr ? build->GetLevelIndexByName(name) : -1;
}

EngineString LevelPathName(int32_t buildIndex)
{
    const BuildSettings* build = GetBuildSettingsOrNull();
    return build != nullptr ? build->GetLevelPathName(buildIndex) : EngineString();
}
} // namespace

// Turns a name or build index into the two file paths. An index of -1 means "go by name": loaded
// bundles are tried first, then the build settings, so a bundle scene wins over a build scene of
// the same name. With any other index the name serves only the error message.
bool SceneManager::ResolveScenePath(const char* name, int32_t buildIndex, EngineString& scenePath,
                                    EngineString& sharedAssetsPath, int32_t& resolvedBuildIndex)
{
    // Cleared up front, so a failed call leaves empty paths and index -1 instead of values from an
    // earlier request.
    scenePath.clear();
    sharedAssetsPath.clear();
    resolvedBuildIndex = -1;
    if (buildIndex == -1)
    {
        // A separate string, because the bundle look-up may write a path it then rejects, and
        // scenePath must stay empty in that case.
        EngineString bundlePath;
        if (name != nullptr && IsSceneInLoadedAssetBundle(name, bundlePath))
        {
            scenePath = bundlePath;
            // A bundle path "Levels/Town" gives "Levels/Town.sharedAssets".
            sharedAssetsPath = bundlePath + ".sharedAssets";
            // The resolved index stays -1 for a bundle scene, so the name is kept here until
            // SetLoadedLevel takes it over as the level's name.
            m_LastBundleSceneName = name;
            return true;
        }
        buildIndex = name != nullptr ? LevelIndexByName(name) : -1;
    }
    EngineString path = LevelPathName(buildIndex);
    // Also taken when there are no build settings at all, since LevelPathName then returns an
    // empty string.
    if (path.empty())
    {
        // The number shown is the index after the name look-up, not necessarily the one passed in.
        ErrorString(FormatToScratchString("Scene '%s' (%d) couldn't be loaded because it has not been added to the "
                                          "build settings or the asset bundle has not been loaded.\nTo add a "
                                          "scene to the build settings use the menu File->Build Settings...",
                                          name != nullptr ? name : "", buildIndex)
                        .c_str());
        return false;
    }
    scenePath = path;
    resolvedBuildIndex = buildIndex;
    // Build index 3 gives "sharedassets3.assets".
    sharedAssetsPath = FormatToScratchString("sharedassets%d.assets", buildIndex).c_str();
    return true;
}

// The manager owns the record: it is freed by UnloadPendingScenes once marked loaded, or by the
// destructor. Callers only borrow the pointer.
SceneRecord* SceneManager::CreateSceneRecord(const char* path, const char* sharedAssetsPath, int32_t buildIndex)
{
    SceneRecord* scene = ZentuNew<SceneRecord>(kMemSceneManager);
    scene->handle = m_NextHandle++;
    scene->path = path;
    scene->sharedAssetsPath = sharedAssetsPath;
    scene->buildIndex = buildIndex;
    // While this is false, UnloadPendingScenes keeps the record, so a single-mode load can clear
    // the old level without losing its own scene.
    scene->loaded = false;
    m_Scenes.push_back(scene);
    return scene;
}

// The returned operation carries the creator's reference besides the queue's; whoever receives it
// must release it.
LoadSceneOperation* SceneManager::QueueLoadSceneOperation(SceneRecord& scene, SceneLoadMode mode, bool mustCompleteNextFrame)
{
    LoadSceneOperation* operation = new LoadSceneOperation(scene, mode, mustCompleteNextFrame);
    GetPreloadManager().QueueOperation(operation);
    return operation;
}

LoadSceneOperation* SceneManager::CreateLoadSceneOperation(const char* path, const char* sharedAssetsPath,
                                                           int32_t buildIndex, SceneLoadMode mode, bool mustCompleteNextFrame,
                                                           SceneRecord** outScene)
{
    // The record exists before the operation is queued, since the operation is built on a
    // reference to it.
    SceneRecord* scene = CreateSceneRecord(path, sharedAssetsPath, buildIndex);
    LoadSceneOperation* operation = QueueLoadSceneOperation(*scene, mode, mustCompleteNextFrame);
    // Queued right behind the scene with equal priority: performed after its reading, completed after
    // its activation.
    if (mode == kSceneLoadSingle)
        CreateUnloadUnusedAssetsOperation(true)->Release();
    // The output is optional: LoadLevelAsync passes null, while the blocking load needs the
    // record.
    if (outScene != nullptr)
        *outScene = scene;
    return operation;
}

SceneRecord* SceneManager::LoadSceneBlocking(const char* path, const char* sharedAssetsPath, int32_t buildIndex,
                                             SceneLoadMode mode)
{
    SceneRecord* scene = nullptr;
    LoadSceneOperation* operation = CreateLoadSceneOperation(path, sharedAssetsPath, buildIndex, mode, true, &scene);
    if (operation != nullptr)
    {
        // Waits for both queues to empty, so operations queued earlier, and the asset unloading
        // that follows a single-mode load, finish too.
        GetPreloadManager().WaitForAllOperations();
        // Gives back the creator's reference; the queue released its own on completion.
        operation->Release();
    }
    return scene;
}

// Returns null without queueing anything when the scene cannot be resolved. Otherwise the caller
// owns one reference to the operation and must release it.
LoadSceneOperation* LoadLevelAsync(const char* name, int32_t buildIndex, bool additive, bool mustCompleteNextFrame)
{
    SceneManager& manager = GetSceneManager();
    EngineString scenePath;
    EngineString sharedAssetsPath;
    int32_t resolvedIndex;
    if (!manager.ResolveScenePath(name, buildIndex, scenePath, sharedAssetsPath, resolvedIndex))
        return nullptr;
    return manager.CreateLoadSceneOperation(scenePath.c_str(), sharedAssetsPath.c_str(), resolvedIndex,
                                            additive ? kSceneLoadAdditive : kSceneLoadSingle, mustCompleteNextFrame,
                                            nullptr);
}

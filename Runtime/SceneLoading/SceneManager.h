#pragma once
// The records of requested and loaded scenes, each known by a handle (100 for the first of a run, then
// counting up), the scene whose load is being integrated, the objects that survive level changes, and
// the name and build index of the loaded level. Scene load requests create the records and queue their
// LoadSceneOperation (SceneLoadRequests.cpp); a scene's integration and the player's scene change steps
// use the records and the keep list.
//
// Main thread only; the loading thread reads only the paths of the record its operation carries. The
// manager exists between the start-up and the shut-down callbacks (start-up order 0).
#include <cstdint>

#include "Runtime/Core/Memory/EngineString.h"
#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/Objects/SceneLoadMode.h"
#include "Runtime/Serialization/GenerateIDFunctor.h"

class LoadSceneOperation;
class Object;


struct SceneRecord
{
    int32_t handle;
    EngineString path;
    EngineString sharedAssetsPath;
    int32_t buildIndex; // -1 for a scene from an asset bundle
    bool loaded;        // true once its integration is done
    dynamic_array<int32_t> rootTransforms{kMemSceneManager};
};

class SceneManager
{
public:
    static constexpr int32_t kFirstSceneHandle = 100;

    SceneManager() = default;
    ~SceneManager();
    SceneManager(const SceneManager&) = delete;
    SceneManager& operator=(const SceneManager&) = delete;

    // ----- records -----
    SceneRecord* FindSceneByHandle(int32_t handle);
    const dynamic_array<SceneRecord*>& GetScenes() const { return m_Scenes; }
    void SetSceneBeingIntegrated(SceneRecord* scene) { m_SceneBeingIntegrated = scene; }
    SceneRecord* GetSceneBeingIntegrated() const { return m_SceneBeingIntegrated; }
    // The scene being integrated is loaded; none is being integrated any more.
    void MarkIntegratedSceneLoaded();
    // A single-mode level change: every loaded record is announced as unloaded and freed; records of
    // scenes still loading stay, in order. Their objects are destroyed by the level change itself.
    void UnloadPendingScenes();

    // ----- objects that survive level changes -----
    // The same object may be added more than once.
    void AddDontDestroyOnLoad(Object& object);
    // The set becomes every kept object that still exists and everything it references; entries whose
    // object is gone leave the list.
    void CollectDontDestroyOnLoadObjects(InstanceIDSet& objects);
    const dynamic_array<int32_t>& GetDontDestroyOnLoadList() const { return m_DontDestroyOnLoad; }

    // ----- the loaded level -----
    // Player start-up, before the first scene.
    void Reset(int32_t buildIndex);
    // The end of a single-mode activation.
    void SetLoadedLevel(int32_t buildIndex);
    int32_t GetLoadedLevelIndex() const { return m_LoadedLevelIndex; }
    bool LoadedLevelHasNoBuildIndex() const { return m_NoBuildIndex; }
    const EngineString& GetLoadedLevelNameField() const { return m_LoadedLevelName; }
    const EngineString& GetLastBundleSceneName() const { return m_LastBundleSceneName; }

    // ----- requests (SceneLoadRequests.cpp) -----
    // name with buildIndex -1 asks by name. False (error logged) when neither the build settings nor a
    // loaded asset bundle has the scene.
    bool ResolveScenePath(const char* name, int32_t buildIndex, EngineString& scenePath,
                          EngineString& sharedAssetsPath, int32_t& resolvedBuildIndex);
    // Creates the record and queues the load (and, in single mode, the unloading of unused assets
    // behind it). The caller holds one reference of the returned operation.
    LoadSceneOperation* CreateLoadSceneOperation(const char* path, const char* sharedAssetsPath, int32_t buildIndex,
                                                 SceneLoadMode mode, bool mustCompleteNextFrame, SceneRecord** outScene);
    // Queues the load and blocks until the preload manager has nothing left; returns the record.
    SceneRecord* LoadSceneBlocking(const char* path, const char* sharedAssetsPath, int32_t buildIndex, SceneLoadMode mode);

private:
    SceneRecord* CreateSceneRecord(const char* path, const char* sharedAssetsPath, int32_t buildIndex);
    LoadSceneOperation* QueueLoadSceneOperation(SceneRecord& scene, SceneLoadMode mode, bool mustCompleteNextFrame);

    dynamic_array<SceneRecord*> m_Scenes{kMemSceneManager};
    int32_t m_NextHandle = kFirstSceneHandle;
    SceneRecord* m_SceneBeingIntegrated = nullptr;
    dynamic_array<int32_t> m_DontDestroyOnLoad{kMemSceneManager};
    int32_t m_LoadedLevelIndex = 0;
    bool m_NoBuildIndex = false;
    EngineString m_LoadedLevelName;
    EngineString m_LastBundleSceneName;
};

// Null outside the start-up window.
SceneManager& GetSceneManager();
SceneManager* GetSceneManagerIfExists();
void CreateSceneManager();
void DestroySceneManager();

// The managed Application.loadedLevelName: the build settings' name of the loaded level, the name of a
// level loaded from an asset bundle, or "".
EngineString GetLoadedLevelName();
// The managed asynchronous level load: null when the scene cannot be resolved (the error is logged).
// The caller holds one reference of the returned operation.
LoadSceneOperation* LoadLevelAsync(const char* name, int32_t buildIndex, bool additive, bool mustCompleteNextFrame);

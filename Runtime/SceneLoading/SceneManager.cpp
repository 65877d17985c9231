/*
 * Keeps the records of scenes, the IDs of objects that outlive a level change, and the identity of
 * the loaded level. A record starts as not loaded, is marked once its scene is integrated, and is
 * removed by the next unload. The single instance is created and destroyed through start-up
 * callbacks, and the free functions at the end work on it.
 */
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/SceneLoading/SceneManager.h"

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Utilities/StartupCallbacks.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Player/BuildSettings.h"

namespace
{
SceneManager* s_SceneManager = nullptr;

void CreateSceneManagerCallback(void*)
{
    CreateSceneManager();
}

void DestroySceneManagerCallback(void*)
{
    DestroySceneManager();
}

InitCleanupRegistration s_SceneManagerRegistration(&CreateSceneManagerCallback, &DestroySceneManagerCallback, 0);
} // namespace

SceneManager::~SceneManager()
{
    for (SceneRecord* scene : m_Scenes)
        ZentuDelete(scene, kMemSceneManager);
}

SceneRecord* SceneManager::FindSceneByHandle(int32_t handle)
{
    for (SceneRecord* scene : m_Scenes)
        if (scene->handle == handle)
            return scene;
    return nullptr;
}

// Does nothing when no scene is being integrated; clearing the pointer makes a repeated call
// harmless.
void SceneManager::MarkIntegratedSceneLoaded()
{
    if (m_SceneBeingIntegrated != nullptr)
        m_SceneBeingIntegrated->loaded = true;
    m_SceneBeingIntegrated = nullptr;
}

// Despite the name, this removes the records already marked loaded and keeps those still loading.
// It compacts in place: loaded, loading, loaded leaves the middle record at index 0 and a size of
// 1.
void SceneManager::UnloadPendingScenes()
{
    size_t kept = 0;
    for (SceneRecord* scene : m_Scenes)
    {
        if (!scene->loaded)
        {
            m_Scenes[kept++] = scene;
            continue;
        }
        // Announced before the record is freed, while its handle can still be read.
        GetGlobalCallbacks().didUnloadScene.Invoke(scene->handle);
        ZentuDelete(scene, kMemSceneManager);
    }
    // The size can only shrink here, so no uninitialised element appears.
    m_Scenes.resize_uninitialized(kept);
}

void SceneManager::AddDontDestroyOnLoad(Object& object)
{
    m_DontDestroyOnLoad.push_back(object.GetInstanceID());
}

void SceneManager::CollectDontDestroyOnLoadObjects(InstanceIDSet& objects)
{
    objects.clear();
    size_t i = 0;
    while (i < m_DontDestroyOnLoad.size())
    {
        if (DereferenceInstanceID(m_DontDestroyOnLoad[i]) == nullptr)
        {
            // The last entry replaces the dead one and the index stays put, so the moved entry is
            // checked next. The list's order is not kept.
            m_DontDestroyOnLoad[i] = m_DontDestroyOnLoad.back();
            m_DontDestroyOnLoad.pop_back();
            continue;
        }
        // Adds to the same set for each object, so shared dependencies appear once.
        CollectDependencies(m_DontDestroyOnLoad[i], objects);
        ++i;
    }
}

void SceneManager::Reset(int32_t buildIndex)
{
    m_DontDestroyOnLoad.clear();
    m_LoadedLevelIndex = buildIndex;
    m_NoBuildIndex = false;
    m_LoadedLevelName.clear();
    m_LastBundleSceneName.clear();
}

void SceneManager::SetLoadedLevel(int32_t buildIndex)
{
    m_LoadedLevelIndex = buildIndex;
    // Separates a level loaded without a build index from no level at all; both have a negative
    // index.
    m_NoBuildIndex = buildIndex < 0;
    if (m_NoBuildIndex)
    {
        // Takes over the name ResolveScenePath remembered and empties it, so it cannot label a
        // later scene.
        m_LoadedLevelName = m_LastBundleSceneName;
        m_LastBundleSceneName.clear();
    }
}

SceneManager& GetSceneManager()
{
    // CreateSceneManager must have run before this; GetSceneManagerIfExists suits callers that may
    // come earlier or later.
    return *s_SceneManager;
}

SceneManager* GetSceneManagerIfExists()
{
    return s_SceneManager;
}

void CreateSceneManager()
{
    if (s_SceneManager == nullptr)
        s_SceneManager = ZentuNew<SceneManager>(kMemSceneManager);
}

void DestroySceneManager()
{
    ZentuDelete(s_SceneManager, kMemSceneManager);
    s_SceneManager = nullptr;
}

EngineString GetLoadedLevelName()
{
    SceneManager& manager = GetSceneManager();
    // A build index takes precedence over the stored name, which may date from an earlier bundle
    // scene. A negative index without the no-build-index mark, as after Reset(-1), gives an empty
    // name.
    if (manager.GetLoadedLevelIndex() >= 0)
    {
        const BuildSettings* build = GetBuildSettingsOrNull();
        return build != nullptr ? build->GetLevelName(manager.GetLoadedLevelIndex()) : EngineString();
    }
    if (manager.LoadedLevelHasNoBuildIndex())
        return manager.GetLoadedLevelNameField();
    return EngineString();
}

#include "Runtime/PlayerLoop/PlayerInitialization.h"

#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Animation/Director/DirectorModuleClasses.h"
#include "Runtime/Animation/AnimationModuleClasses.h"
#include "Runtime/Camera/CameraModuleClasses.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Core/Files/FileSystem.h"
#include "Runtime/Core/Files/FileUtilities.h"
#include "Runtime/Core/Memory/AllocatorRouter.h"
#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/Core/Threads/JobQueue.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Core/Utilities/PathUtilities.h"
#include "Runtime/Core/Utilities/StartupCallbacks.h"
#include "Runtime/Core/Utilities/StringUtilities.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceResourceCallbacks.h"
#include "Runtime/Lighting/LightingModuleClasses.h"
#include "Runtime/Lighting/Skybox.h"
#include "Runtime/Meshes/MeshesModuleClasses.h"
#include "Runtime/Mono/MonoModuleClasses.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Network/Web/WebTransferPump.h"
#include "Runtime/Objects/BatchDelete.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/GlobalManagerLoading.h"
#include "Runtime/Objects/LoadedObjectAwakeQueue.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Objects/MessageData.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/ObjectHooks.h"
#include "Runtime/Objects/ObjectModelStartup.h"
#include "Runtime/Objects/ObjectsModuleClasses.h"
#include "Runtime/Objects/Renderer/RendererModuleClasses.h"
#include "Runtime/Objects/ObjectDestruction.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Platform/PlatformPlayerServices.h"
#include "Runtime/Platform/PlayerPrefs.h"
#include "Runtime/Player/IAudio.h"
#include "Runtime/Player/InputManager.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Player/ITextRendering.h"
#include "Runtime/Player/ModuleInterfaces.h"
#include "Runtime/Player/PlayerModuleClasses.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/PlayerLoop/PlayerLoopServices.h"
#include "Runtime/PlayerLoop/PlayerScriptingServices.h"
#include "Runtime/Player/RuntimeInitializeOnLoadManager.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Persistence/BuiltinResourceManager.h"
#include "Runtime/Persistence/PersistenceModuleClasses.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Runtime/Physics/PhysicsModuleClasses.h"
#include "Runtime/Physics2D/Physics2DModuleClasses.h"
#include "Runtime/Audio/AudioModuleClasses.h"
#include "Runtime/SceneLoading/PreloadManager.h"
#include "Runtime/SceneLoading/SceneLoadingHooks.h"
#include "Runtime/SceneLoading/SceneLoadingModuleClasses.h"
#include "Runtime/SceneLoading/SceneManager.h"
#include "Runtime/Persistence/ResourceManager.h"
#include "Runtime/Shaders/BuiltinTextureBindings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/GrabPass.h"
#include "Runtime/Shaders/ShaderSystem.h"
#include "Runtime/Shaders/ShadersModuleClasses.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/TempRenderTexturePool.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TexturesModuleClasses.h"
#include "Runtime/Text/TextModuleClasses.h"

#ifndef ZENTU_BUILD_REVISION
#define ZENTU_BUILD_REVISION "000000000000"
#endif

namespace
{
bool s_RuntimeInitialized;
bool s_EngineGraphicsInitialized;

constexpr const char* kMainDataName = "mainData";
constexpr const char* kFirstSharedAssetsName = "sharedassets0.assets";
// The load mode of the first scene: single, blocking, from the main data file.
// Hide flag 4 marks an object that is never saved (created by the engine for itself).
constexpr int kHideDontSave = 4;
constexpr uint32_t kAllGlobalManagerSlots = (1u << kFirstLevelManagerSlot) - 1u;

// A module that is not built leaves its manager class in the class table without a way to produce it.
// Its slot is unbound like the slot of an unknown class: it stays empty, reads null, and the loading
// of the global managers neither creates nor demands it.
void UnbindManagerSlotsOfAbsentModules()
{
    ManagerSlotTable& slots = GetManagerSlotArray();
    for (int slot = 0; slot < kManagerSlotCount; ++slot)
    {
        const ClassRecord* record = slots.classIDs[slot] == -1 ? nullptr : FindClassRecord(slots.classIDs[slot]);
        if (record == nullptr || record->factory == nullptr)
            slots.classIDs[slot] = -1;
    }
}

// The engine's parts between the classes' initialise and post-initialise callbacks: the modules create
// their interfaces and fill the loop's callbacks, and the screen manager exists before the classes'
// post-initialisation reads it.
void InitializeEngineAfterClasses()
{
    UnbindManagerSlotsOfAbsentModules();
    SceneLoadingHooks& hooks = GetSceneLoadingHooks();
    hooks.currentScriptingDomain = &CurrentScriptingDomain;
    hooks.attachThreadToScriptingDomain = &AttachThreadToScriptingDomain;
    hooks.detachThreadFromScriptingDomain = &DetachThreadFromScriptingDomain;
    hooks.collectManagedGarbage = &CollectManagedGarbageIfRunning;
    hooks.uploadPendingTextures = &Texture2D::UploadPendingTextures;
    CreateTempRenderTexturePool();
    PlayerServices::InitializeModulesOnce();
    PlayerServices::RunModuleInitializeCallbacks();
    CreateScreenManager();
}

// The engine's parts between the classes' cleanup and the object model's registries.
void CleanupEngineAfterClasses()
{
    PlayerServices::InitializeModulesOnce();
    PlayerServices::RunModuleCleanupCallbacks();
    ReleaseSkyboxBuffers();
    DestroyTempRenderTexturePool();
    CleanupEngineGraphics();
    StopBatchDeleteThread();
    DestroyJobQueue();
}

// The built-in resource files are found under their stored names wherever the bundle keeps them.
void RegisterBuiltinResourcePaths(const char* resourcesFolder)
{
    PersistentManager& persistentManager = GetPersistentManager();
    persistentManager.RedirectPath("library/zentu default resources",
                                   JoinPath(resourcesFolder, "Data/zentu default resources").c_str());
    const EngineString extra("Resources/zentu_builtin_extra");
    EngineString lowered(extra);
    for (char& c : lowered)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    persistentManager.RedirectPath(lowered.c_str(), extra.c_str());
}

enum ObjectFilter
{
    kAnyObject,
    kNotPersistent,
    kNotPersistentNorDontSave,
    kNotManager,
    kNotManagerNorDontSave
};

bool Matches(const Object& object, ObjectFilter filter)
{
    const bool dontSave = (object.GetHideFlags() & kHideDontSave) != 0;
    const bool manager = object.IsDerivedFrom(kClassGameManager);
    switch (filter)
    {
    case kAnyObject:
        return true;
    case kNotPersistent:
        return !object.IsPersistent();
    case kNotPersistentNorDontSave:
        return !object.IsPersistent() && !dontSave;
    case kNotManager:
        return !manager;
    case kNotManagerNorDontSave:
        return !manager && !dontSave;
    }
    return false;
}

// One pass over the live objects, taken anew: an earlier deletion may have taken others with it, so
// every ID is resolved again before its object is touched.
// A component on a game object goes with its game object: destroying it on its own would take it off a
// game object that is about to go anyway (and a transform may not be taken off at all). Whatever such a
// pass leaves is deleted by the passes that follow.
// A component without a game object (broken data leaves such orphans) waits for the deletion passes
// below too: destroyed now, it would leave a hierarchy that still lists it pointing at freed memory.
void DestroySceneObject(Object* object)
{
    if (object->IsDerivedFrom(kClassComponent))
        return;
    DestroyObjectImmediate(object);
}

// The persistent manager's main lock for a scope, when there is a persistent manager.
class PersistentManagerLock
{
public:
    PersistentManagerLock() : m_Manager(GetPersistentManagerPtr())
    {
        if (m_Manager)
            m_Manager->Lock();
    }
    ~PersistentManagerLock()
    {
        if (m_Manager)
            m_Manager->Unlock();
    }
    PersistentManagerLock(const PersistentManagerLock&) = delete;
    PersistentManagerLock& operator=(const PersistentManagerLock&) = delete;

private:
    PersistentManager* m_Manager;
};

template <class Action>
void ForEachLiveObject(ObjectFilter filter, Action action)
{
    dynamic_array<int32_t> instanceIDs(kMemTempAlloc);
    CollectInstanceIDsOfClass(kClassObject, instanceIDs, false);
    for (int32_t instanceID : instanceIDs)
    {
        Object* object = FindObjectInMap(instanceID);
        if (object != nullptr && Matches(*object, filter))
            action(object);
    }
}
} // namespace

const char* EngineVersionString()
{
    return "5.2.1f1 (" ZENTU_BUILD_REVISION ")";
}

void RuntimeInitialize()
{
    if (s_RuntimeInitialized)
        return;
    CaptureMainThreadID();
    s_RuntimeInitialized = true;
    MemoryThreadInitialize();
    CreateFileSystem();
    RunInitCallbacksInOrder();
}

bool IsRuntimeInitialized()
{
    return s_RuntimeInitialized;
}

bool PlayerInitEngineNoGraphics(const char* dataFolder, const char* resourcesFolder)
{
    if (!FileExists(JoinPath(dataFolder, kMainDataName).c_str()))
    {
        PrintToConsole("No mainData file was found, quitting player!\n");
        return false;
    }
    CreatePersistentManager();
    SetCurrentDirectory(dataFolder);
    RegisterBuiltinResourcePaths(resourcesFolder);
    if (!InitializeEngine())
    {
        PrintToConsole("PlayerInitEngineNoGraphics: InitializeEngine failed\n");
        return false;
    }
    const EngineString error = PreloadFirstGlobalManagers(kMainDataName);
    if (!error.empty())
    {
        PrintToConsole("PlayerInitEngineNoGraphics settings: %s\n", error.c_str());
        return false;
    }
    GetGlobalCallbacks().afterGlobalManagersPreloaded.Invoke();
    return true;
}

void RegisterEngineClasses()
{
    RegisterObjectsModuleClasses();
    RegisterPlayerModuleClasses();
    RegisterPersistenceModuleClasses();
    RegisterCameraModuleClasses();
    RegisterRendererModuleClasses();
    RegisterSceneLoadingModuleClasses();
    RegisterPhysicsModuleClasses();
    RegisterPhysics2DModuleClasses();
    RegisterMeshesModuleClasses();
    RegisterMonoModuleClasses();
    RegisterDirectorModuleClasses();
    RegisterAnimationModuleClasses();
    RegisterTexturesModuleClasses();
    RegisterShadersModuleClasses();
    RegisterTextModuleClasses();
    RegisterAudioModuleClasses();
    RegisterLightingModuleClasses();
}

bool InitializeEngine()
{
    CaptureMainThreadID();
    // The job system is the first thing the engine's subsystems may schedule on.
    if (!JobQueueExists())
        CreateJobQueue();
    // Textures take their ids from the device from their first construction on: the null device
    // serves until the real one replaces it, which keeps the same id counter.
    if (!GfxDeviceExists())
        SetGfxDevice(ZentuNew<GfxDevice>(kMemGfxDevice));
    // The object deletion thread starts with the first batch of destroyed objects.
    StartObjectModel({&RegisterEngineClasses}, &InitializeEngineAfterClasses);
    InstallScriptingPlayerServices();
    return true;
}

bool PlayerInitEngineGraphics()
{
    if (!InitializeEngineGraphics())
    {
        PrintToConsole("PlayerInitEngineGraphics: InitializeEngineGraphics failed\n");
        return false;
    }
    // Textures made while the null device served have nothing on the real one yet.
    Texture::ReuploadAllToDevice(false, true, false);
    // What modules keep only on the device (dynamic font textures) is built again there.
    RunGfxDeviceResourceCallbacks();
    if (GfxDevice* device = GetGfxDevice())
    {
        const EngineString gpuError = CheckGPURequirements(*device);
        if (!gpuError.empty())
        {
            PrintToConsole("PlayerInitEngineGraphics: GPU not supported; %s\n", gpuError.c_str());
            return false;
        }
    }
    SendHardwareStatsOnce();
    const EngineString error = PlayerLoadGlobalManagers(kMainDataName, kAllGlobalManagerSlots);
    if (!error.empty())
    {
        PrintToConsole("PlayerInitEngineGraphics: %s\n", error.c_str());
        return false;
    }
    UpdateShaderTimeGlobals(-1.0f);
    return true;
}

bool InitializeEngineGraphics()
{
    if (s_EngineGraphicsInitialized)
        return true;
    PrintToConsole("Initialize engine version: %s\n", EngineVersionString());
    // The built-in textures need the real device: its Alpha16 and 3D support decide their formats.
    CreateBuiltinTextures();
    BindBuiltinTexturesToDevice();
    // The class list has no graphics initialise callbacks yet.
    InitializeBuiltinResources();
    Shader::GetErrorShader();
    if (GraphicsSettings* settings = GetGraphicsSettingsOrNull())
        settings->WarmUpPreloadedShaders();
    s_EngineGraphicsInitialized = true;
    GetGlobalCallbacks().afterEngineGraphicsInitialized.Invoke();
    return true;
}

bool IsEngineGraphicsInitialized()
{
    return s_EngineGraphicsInitialized;
}

void PlayerFinishStartup()
{
    LoadedObjectAwakeQueue queue(kMemTempAlloc);
    AssignManagerSlotsFromLoadedObjects(queue);
    RuntimeInitializeOnLoadManager* initializeOnLoad = GetRuntimeInitializeOnLoadManager();
    if (initializeOnLoad)
        initializeOnLoad->ExecuteMethods(1);
    LoadFirstScene();
    if (initializeOnLoad)
        initializeOnLoad->ExecuteMethods(0);
}

void LoadFirstScene()
{
    GetSceneManager().Reset(0);
    if (GameManager* time = GetManagerInSlotOrNull(kTimeManagerSlot))
        static_cast<TimeManager*>(time)->ResetTime(true);
    GetSceneManager().LoadSceneBlocking(kMainDataName, kFirstSharedAssetsName, 0, kSceneLoadFirstScene);
}

bool PlayerNotifyQuit(bool force)
{
    if (!HasManagerInSlot(kPlayerSettingsSlot))
        return true;
    // The player settings and the input manager are preloaded together; without the input manager
    // nothing can cancel the quit.
    InputManager* input = static_cast<InputManager*>(GetManagerInSlotOrNull(kInputManagerSlot));
    if (input)
        input->SetShouldQuit(true);
    MessageData noArgument;
    SendMessageToAllGameObjects(kOnApplicationQuit, noArgument);
    if (!force && input && !input->GetShouldQuit())
        return false;
    if (IAudio* audio = GetAudioInterface())
        audio->OnApplicationQuit();
    CallNetworkManagersApplicationQuit();
    if (ScreenManager* screen = GetScreenManagerPtr())
    {
        screen->SetShowCursor(true);
        screen->SetCursorInsideWindow(false);
        screen->SetCursorLock(false);
        screen->SetAllowCursorLock(false);
    }
    StopPreloadManager();
    return true;
}

bool PlayerCleanup(bool force)
{
    SetPlayerPauseDirect(kPlayerPausedInactive);
    if (!PlayerNotifyQuit(force))
    {
        SetPlayerPauseDirect(kPlayerRunning);
        return false;
    }
    GetGlobalCallbacks().playerQuit.Invoke();
    DestroyPreloadManager();
    PlayerPrefs::Sync();
    CleanupEngine();
    ShutdownScriptingRuntime();
    CleanupPlatformInput();
    DestroyPersistentManager();
    ReleaseHardwareStatsRequest();
    ShutdownWebTransfers();
    return true;
}

void CleanupEngine()
{
    if (GfxDevice* device = GetGfxDevice())
        device->FinishRendering();
    DestroyBuiltinTextures();
    CleanupAllObjects();
    StopObjectModel(&CleanupEngineAfterClasses);
    RemoveScriptingPlayerServices();
    DestroyScreenManager();
    SetLogMessageHook(nullptr);
    SetConsolePrintHook(nullptr);
}

void CleanupEngineGraphics()
{
    if (!s_EngineGraphicsInitialized)
        return;
    CleanupShaderSystem();
    if (BuiltinResourceManager* builtins = GetBuiltinResourceManagerPtr())
        builtins->UnloadAll();
    s_EngineGraphicsInitialized = false;
}

void CleanupAllObjects()
{
    GetGlobalCallbacks().beforeCleanupObjects.Invoke();
    ForEachLiveObject(kNotPersistentNorDontSave, &DestroySceneObject);
    ForEachLiveObject(kNotPersistent, &DestroySceneObject);

    // Held to the end: no other thread may resolve an instance ID while the rest goes. The managers
    // are detached from their files under the registry lock, and a detach takes the persistent
    // manager's lock, which everywhere else comes first; taking it first here keeps that order.
    PersistentManagerLock persistentLock;
    ObjectRegistryLock lock;
    if (ITextRendering* text = GetTextRenderingModule())
        text->Cleanup();
    if (TempRenderTexturePool* pool = GetTempRenderTexturePool())
        pool->DestroyAll();
    ForgetGrabPassTextures();

    ForEachLiveObject(kNotManagerNorDontSave, [](Object* object) { DeleteObjectUnlocked(object); });
    ForEachLiveObject(kNotManager, [](Object* object) { DeleteObjectUnlocked(object); });
    // Slot 0, the player settings, outlives the other managers: their clean-up may read it.
    for (int slot = kManagerSlotCount - 1; slot >= 1; --slot)
    {
        GameManager* manager = GetManagerInSlotOrNull(slot);
        if (manager == nullptr)
            continue;
        PersistentDetachObjectFromFile(manager->GetInstanceID(), 0);
        DeleteObjectUnlocked(manager);
        SetManagerInSlot(slot, nullptr);
    }
    ForEachLiveObject(kAnyObject, [](Object* object) { DeleteObjectUnlocked(object); });

    dynamic_array<Object*> materials(kMemTempAlloc);
    CollectObjectsOfClass(kClassMaterial, materials, false);
    for (Object* material : materials)
        static_cast<Material*>(material)->InvalidateProperties();
}

void RuntimeCleanup()
{
    if (!s_RuntimeInitialized)
        return;
    s_RuntimeInitialized = false;
    RunCleanupCallbacksInReverse();
    DestroyFileSystem();
    ResetCurrentDirectory();
    GetAllocatorRouter().FrameMaintenance(true);
    MemoryThreadCleanup();
}

int GetRuntimePlatform()
{
    return 8;
}

bool HasPendingScreenshotRequest()
{
    return false;
}

void WritePendingScreenshot() {}

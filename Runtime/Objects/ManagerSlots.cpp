/*
 * Keeps the process-wide table that maps slot numbers to singleton managers and to the class IDs
 * used to produce them. ResolveManagerSlotClassIDs must fill in the class IDs before
 * CreateManagerFromCode reads them. Managers enter through SetManagerInSlot, and level managers
 * are torn down by first collecting their instance IDs and then deleting the objects those IDs
 * still find.
 */
#include "Runtime/Objects/ManagerSlots.h"

#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/ObjectRegistry.h"

namespace
{
// The names are how the slots find their classes; a name no registered class bears leaves its slot
// unbound.
constexpr const char* kSlotClassNames[kManagerSlotCount] = {
    "PlayerSettings",      "InputManager",      "TagManager",
    "AudioManager",        "ScriptMapper",      "MonoManager",
    "GraphicsSettings",    "TimeManager",       "DelayedCallManager",
    "PhysicsManager",      "BuildSettings",     "QualitySettings",
    "ResourceManager",     "NetworkManager",    "MasterServerInterface",
    "NavMeshAreas",        "Physics2DSettings", "ZentuAdsSettings",
    "RuntimeInitializeOnLoadManager", "CloudWebServicesManager", "ZentuAnalyticsManager",
    "SceneSettings",       "RenderSettings",    "LightmapSettings",
    "NavMeshSettings"};

// The -1 entries are spelled out because omitted ones would become 0, which lies in the class ID
// range; a larger kManagerSlotCount needs as many more of them.
ManagerSlotTable s_ManagerSlots = {{}, {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                        -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}};
} // namespace

ManagerSlotTable& GetManagerSlotArray()
{
    return s_ManagerSlots;
}

const char* GetManagerSlotClassName(int slot)
{
    assert(slot >= 0 && slot < kManagerSlotCount && "manager slot out of range");
    return kSlotClassNames[slot];
}

void ResolveManagerSlotClassIDs()
{
    for (int slot = 0; slot < kManagerSlotCount; ++slot)
        s_ManagerSlots.classIDs[slot] = ClassIDForName(kSlotClassNames[slot]);
}

// Overwrites the pointer only; a manager already in the slot is not deleted here.
void SetManagerInSlot(int slot, GameManager* manager)
{
    assert(slot >= 0 && slot < kManagerSlotCount && "manager slot out of range");
    ZENTU_ASSERT_MAIN_THREAD();
    s_ManagerSlots.managers[slot] = manager;
}

bool ApplicationIsPlaying()
{
    return true;
}

GameManager* CreateManagerFromCode(int slot)
{
    assert(slot >= 0 && slot < kManagerSlotCount && "manager slot out of range");
    ZENTU_ASSERT_MAIN_THREAD();
    int classID = s_ManagerSlots.classIDs[slot];
    Object* object = ProduceObject(classID, 0, kMemBaseObject, kCreateObjectDefault);
    if (object == nullptr)
        return nullptr;
    GameManager* manager = static_cast<GameManager*>(object);
    manager->Reset();
    manager->Awake(kAwakeDefault);
    manager->SetName(ClassNameForID(classID));
    // Stored last, so code run by Reset or Awake cannot yet count on finding this manager in its
    // slot.
    SetManagerInSlot(slot, manager);
    return manager;
}

void CollectLevelManagerInstanceIDs(dynamic_array<int32_t>& out)
{
    for (int slot = 0; slot < kManagerSlotCount; ++slot)
    {
        GameManager* manager = s_ManagerSlots.managers[slot];
        if (manager != nullptr && manager->IsDerivedFrom(kClassLevelGameManager))
            out.push_back(manager->GetInstanceID());
    }
}

void DestroyLevelManagers()
{
    // The IDs are gathered before anything is deleted, because a manager empties its own slot
    // during cleanup and would change the table in mid-walk. The lookup by ID then skips a manager
    // that is already gone, where a saved pointer would dangle.
    dynamic_array<int32_t> instanceIDs(kMemTempAlloc);
    CollectLevelManagerInstanceIDs(instanceIDs);
    for (int32_t instanceID : instanceIDs)
    {
        if (Object* manager = FindObjectInMap(instanceID))
            DeleteObject(manager);
    }
}

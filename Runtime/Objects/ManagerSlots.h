#pragma once
// The manager slots: a fixed table of 25 numbered slots in which the engine keeps its singleton
// managers, so that any code reaches one in constant time. Each slot is bound to a class by name when
// the engine starts (ResolveManagerSlotClassIDs); a slot whose class is not registered keeps class ID
// -1, stays empty and reads null. Slots 0-20 hold global managers, 21-24 the current scene's level
// managers.
//
// Main thread only, no lock. Slot numbers must lie in 0-24 (asserted: a slot outside the table is a
// programming error, never data). Loops walk the slots by number, so the accessors take an int; the
// ManagerSlot names are for code that means one slot.
#include <cassert>
#include <cstdint>

#include "Runtime/Core/Memory/dynamic_array.h"

class GameManager;

constexpr int kManagerSlotCount = 25;
constexpr int kFirstLevelManagerSlot = 21;

enum ManagerSlot
{
    kPlayerSettingsSlot = 0,
    kInputManagerSlot = 1,
    kTagManagerSlot = 2,
    kAudioManagerSlot = 3,
    kScriptMapperSlot = 4,
    kMonoManagerSlot = 5,
    kGraphicsSettingsSlot = 6,
    kTimeManagerSlot = 7,
    kDelayedCallManagerSlot = 8,
    kPhysicsManagerSlot = 9,
    kBuildSettingsSlot = 10,
    kQualitySettingsSlot = 11,
    kResourceManagerSlot = 12,
    kNetworkManagerSlot = 13,
    kMasterServerInterfaceSlot = 14,
    kNavMeshAreasSlot = 15,
    kPhysics2DSettingsSlot = 16,
    kAdsSettingsSlot = 17,
    kRuntimeInitializeOnLoadManagerSlot = 18,
    kCloudWebServicesManagerSlot = 19,
    kAnalyticsManagerSlot = 20,
    kSceneSettingsSlot = 21,
    kRenderSettingsSlot = 22,
    kLightmapSettingsSlot = 23,
    kNavMeshSettingsSlot = 24
};

struct ManagerSlotTable
{
    GameManager* managers[kManagerSlotCount];
    int32_t classIDs[kManagerSlotCount];
};

ManagerSlotTable& GetManagerSlotArray();
// The class name bound to a slot (the name looked up in the class registry).
const char* GetManagerSlotClassName(int slot);

// Binds every slot to the class registered under its name, -1 when none. Engine initialisation calls
// it once, after every class is registered and before any manager is loaded.
void ResolveManagerSlotClassIDs();

inline GameManager* GetManagerInSlotOrNull(int slot)
{
    assert(slot >= 0 && slot < kManagerSlotCount && "manager slot out of range");
    return GetManagerSlotArray().managers[slot];
}
inline GameManager* GetManagerInSlot(int slot)
{
    return GetManagerInSlotOrNull(slot);
}
inline bool HasManagerInSlot(int slot)
{
    return GetManagerInSlotOrNull(slot) != nullptr;
}
// Null empties the slot.
void SetManagerInSlot(int slot, GameManager* manager);

// The play-mode flag: true for the whole run of the player.
bool ApplicationIsPlaying();

// Produces the slot's class under the BaseObject label with a new run-time instance ID, calls Reset,
// Awake (mode 0) and SetName with the class name, and stores it in the slot. Null when the class
// cannot be produced.
GameManager* CreateManagerFromCode(int slot);

// Appends, in slot order, the instance IDs of the level managers held in the slots.
void CollectLevelManagerInstanceIDs(dynamic_array<int32_t>& out);
// Destroys every level manager held in the slots; each empties its own slot while it is cleaned up.
void DestroyLevelManagers();

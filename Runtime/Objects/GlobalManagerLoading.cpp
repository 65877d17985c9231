/*
 * Fills the manager slot table in stages. A stored file is first reduced to a list of class IDs
 * and instance IDs sorted by class, and each slot's class is then looked up in it to get the
 * object for the slot. Validation and the step after a scene load match slots against the managers
 * in memory instead. All stages share the slot table, whose class IDs must be resolved first, and
 * those that read a file need the file source to be set.
 */
#include "Runtime/Objects/GlobalManagerLoading.h"

#include <algorithm>
#include <map>
#include <set>

#include "Runtime/Core/Memory/STLAllocator.h"
#include "Runtime/Core/Memory/ScratchString.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/LoadedObjectAwakeQueue.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Objects/ObjectRegistry.h"

namespace
{
// Borrowed, not copied: the record must outlive its use here.
const ManagerFileSource* s_Source;

// The slot must be below 32, the width of the mask; slot 10, for instance, tests the bit of value
// 1024.
bool SlotBitSet(uint32_t mask, int slot)
{
    return (mask & (1u << slot)) != 0;
}

EngineString FormatEngineString(const ScratchString& text)
{
    return EngineString(text.c_str(), text.size());
}
} // namespace

void SetManagerFileSource(const ManagerFileSource* source)
{
    s_Source = source;
}

void CollectGlobalManagersInFile(const char* path, dynamic_array<StoredManager>& out)
{
    if (s_Source == nullptr)
        return;
    s_Source->lock();
    dynamic_array<int64_t> localIDs(kMemTempAlloc);
    dynamic_array<int32_t> classIDs(kMemTempAlloc);
    s_Source->listObjectsInFile(path, localIDs, classIDs);
    size_t count = std::min(localIDs.size(), classIDs.size());
    for (size_t i = 0; i < count; ++i)
    {
        if (!IsDerivedFromClassID(classIDs[i], kClassGlobalGameManager))
            continue;
        // An instance ID is enough here; the object itself is resolved later, in
        // FindLoadedManagerOfClass.
        out.push_back({classIDs[i], s_Source->instanceIDForPathAndLocalID(path, localIDs[i])});
    }
    // Sorting by class is what allows the binary search in FindLoadedManagerOfClass. Being stable,
    // it keeps file order within a class, so the manager stored first is the one found.
    std::stable_sort(out.begin(), out.end(),
                     [](const StoredManager& a, const StoredManager& b) { return a.classID < b.classID; });
    s_Source->unlock();
}

Object* FindLoadedManagerOfClass(const dynamic_array<StoredManager>& managers, int classID)
{
    // Finds the first entry not below the wanted class. With class IDs 5, 30, 30, 47, a search for
    // 30 stops at the second entry, while one for 40 stops at 47 and gives null.
    const StoredManager* found = std::lower_bound(
        managers.begin(), managers.end(), classID,
        [](const StoredManager& manager, int wanted) { return manager.classID < wanted; });
    if (found == managers.end() || found->classID != classID)
        return nullptr;
    return DereferenceInstanceID(found->instanceID);
}

EngineString PreloadFirstGlobalManagers(const char* path)
{
    static constexpr int kEarlySlots[] = {kPlayerSettingsSlot,  kInputManagerSlot,     kBuildSettingsSlot,
                                          kGraphicsSettingsSlot, kQualitySettingsSlot, kRuntimeInitializeOnLoadManagerSlot};
    dynamic_array<StoredManager> managers(kMemTempAlloc);
    CollectGlobalManagersInFile(path, managers);
    ManagerSlotTable& table = GetManagerSlotArray();
    for (int i = 0; i < int(sizeof(kEarlySlots) / sizeof(kEarlySlots[0])); ++i)
    {
        int slot = kEarlySlots[i];
        int classID = table.classIDs[slot];
        Object* object = FindLoadedManagerOfClass(managers, classID);
        // Only an object of the slot's class may stand in a slot: anything else would be used through
        // the wrong type by every typed getter.
        GameManager* manager = object != nullptr && object->IsDerivedFrom(classID) ? static_cast<GameManager*>(object) : nullptr;
        // Set before the test, so a failed slot is left empty rather than holding an earlier
        // manager.
        SetManagerInSlot(slot, manager);
        // The first failure ends the preload. Build settings, slot 10 at position 2, would be
        // reported as "#10   i=2".
        if (manager == nullptr)
            return FormatEngineString(FormatToScratchString("Could..... not preload global game manager #%i   i=%i", slot, i));
    }
    return EngineString();
}

EngineString PlayerLoadGlobalManagers(const char* path, uint32_t slotMask)
{
    dynamic_array<StoredManager> managers(kMemTempAlloc);
    CollectGlobalManagersInFile(path, managers);
    ManagerSlotTable& table = GetManagerSlotArray();
    for (int slot = 0; slot < kFirstLevelManagerSlot; ++slot)
    {
        if (!SlotBitSet(slotMask, slot))
            continue;
        int classID = table.classIDs[slot];
        if (classID == -1)
        {
            SetManagerInSlot(slot, nullptr);
            continue;
        }
        Object* object = FindLoadedManagerOfClass(managers, classID);
        if (object != nullptr && object->IsDerivedFrom(classID))
        {
            SetManagerInSlot(slot, static_cast<GameManager*>(object));
            continue;
        }
        // A missing manager or one of the wrong class does not end the loading here, unlike in
        // PreloadFirstGlobalManagers.
        PrintToConsole("Loading manager failed, creating from code %d\n", classID);
        CreateManagerFromCode(slot);
    }

    // Searches the objects in memory afresh rather than relying on the loop above. The whole mask
    // is passed, so level slots whose bit is set are filled or emptied too, although the loop
    // stopped before them.
    EngineString problems = ValidateManagerSlots(slotMask);
    if (!problems.empty())
        return FormatEngineString(FormatToScratchString("PlayerLoadGlobalManagers: %s\n", problems.c_str()));
    if (s_Source != nullptr)
        s_Source->reserveLowInstanceIDs();
    return EngineString();
}

EngineString ValidateManagerSlots(uint32_t slotMask)
{
    dynamic_array<Object*> loaded(kMemTempAlloc);
    CollectObjectsOfClass(kClassGameManager, loaded, false);
    ManagerSlotTable& table = GetManagerSlotArray();
    EngineString problems;
    for (int slot = 0; slot < kManagerSlotCount; ++slot)
    {
        if (!SlotBitSet(slotMask, slot))
            continue;
        int classID = table.classIDs[slot];
        if (classID == -1)
        {
            SetManagerInSlot(slot, nullptr);
            continue;
        }
        Object* match = nullptr;
        int matches = 0;
        // Derived classes count as well. The last hit is kept, which is enough because match is
        // used only when there was exactly one.
        for (Object* object : loaded)
        {
            if (object->IsDerivedFrom(classID))
            {
                match = object;
                ++matches;
            }
        }
        if (matches == 1)
        {
            SetManagerInSlot(slot, static_cast<GameManager*>(match));
            continue;
        }
        SetManagerInSlot(slot, nullptr);
        if (slot >= kFirstLevelManagerSlot)
            continue;
        problems += matches == 0 ? " Missing " : " Too many instances of ";
        problems += ClassNameForID(classID);
    }
    return problems;
}

void AssignManagerSlotsFromLoadedObjects(LoadedObjectAwakeQueue& queue)
{
    // Bucket 0 holds the objects derived from GameManager.
    queue.SortBucketByInstanceID(0, kAwakeFromLoad, true);
    // Emptied so that a later pass over the queue does not meet the managers again.
    queue.ClearBucket(0);

    dynamic_array<Object*> loaded(kMemTempAlloc);
    CollectObjectsOfClass(kClassGameManager, loaded, false);
    typedef std::set<Object*, std::less<Object*>, stl_allocator<Object*, kMemTempAlloc>> ObjectSet;
    std::map<int, ObjectSet, std::less<int>, stl_allocator<std::pair<const int, ObjectSet>, kMemTempAlloc>> byClass;
    // Grouped by exact class, unlike the derived-class match in ValidateManagerSlots.
    for (Object* object : loaded)
        byClass[object->GetClassID()].insert(object);

    ManagerSlotTable& table = GetManagerSlotArray();
    for (int slot = 0; slot < kManagerSlotCount; ++slot)
    {
        int classID = table.classIDs[slot];
        if (classID == -1)
        {
            SetManagerInSlot(slot, nullptr);
            continue;
        }
        auto group = byClass.find(classID);
        if (group == byClass.end() || group->second.empty())
        {
            CreateManagerFromCode(slot);
            continue;
        }
        if (group->second.size() > 1)
        {
            ScratchString text = FormatToScratchString("Multiple managers are loaded of type: %s", ClassNameForID(classID));
            LogMessageWithSource(text.c_str(), 0, "", 291, kLogError, 0);
        }
        // The set is ordered by address, so among several managers the one at the lowest address
        // gets the slot; duplicates are logged but do not leave it empty.
        SetManagerInSlot(slot, static_cast<GameManager*>(*group->second.begin()));
    }
}

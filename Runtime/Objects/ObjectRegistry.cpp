#include "Runtime/Objects/ObjectRegistry.h"

#include "Runtime/Core/Threads/CurrentThread.h"

#include <algorithm>

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Utilities/StartupCallbacks.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/CommonStrings.h"
#include "Runtime/Objects/ComponentRequirements.h"
#include "Runtime/Objects/EventCallbackPool.h"
#include "Runtime/Objects/ObjectHooks.h"
#include "Runtime/Serialization/PersistentReferenceHooks.h"

namespace
{
InstanceIDToObjectMap* s_Map = nullptr;
int32_t s_RuntimeInstanceIDCounter = -10;

// Constructed on first use so that static initialisers of other units may already lock it.
Mutex& ObjectRegistryMutex()
{
    static Mutex mutex;
    return mutex;
}

// Until start-up created the map, lookups answer "absent" and insertions are dropped; the class-ID
// bits are still set so that the object is whole.
InstanceIDToObjectMap* Map()
{
    return s_Map;
}
} // namespace

void CreateObjectModelRegistries()
{
    ObjectRegistryLock lock;
    if (s_Map == nullptr)
        s_Map = ZentuNew<InstanceIDToObjectMap>(kMemBaseObject);
    CreateClassRegistryTables();
    CreateEventCallbackPool();
    CreateCommonStringLookup();

    PersistentReferenceHooks hooks = GetPersistentReferenceHooks();
    hooks.objectExists = [](int32_t instanceID) { return DereferenceInstanceID(instanceID) != nullptr; };
    hooks.transferReferencesOfObject = [](int32_t instanceID, PPtrRemapper& remapper) {
        if (Object* object = DereferenceInstanceID(instanceID))
            object->TransferRemapPPtrs(remapper);
    };
    SetPersistentReferenceHooks(hooks);
}

void DestroyObjectModelRegistries()
{
    ObjectRegistryLock lock;
    DestroyComponentRequirementTables();
    DestroyCommonStringLookup();
    DestroyEventCallbackPool();
    DestroyClassRegistryTables();
    ZentuDelete(s_Map, kMemBaseObject);
    s_Map = nullptr;
}

namespace
{
// The engine's start-up creates the registries before any class registers; its shut-down frees them
// after the objects are gone.
const InitCleanupRegistration s_ObjectRegistryCallbacks([](void*) { CreateObjectModelRegistries(); },
                                                        [](void*) { DestroyObjectModelRegistries(); }, 0);
} // namespace

// The registry lock is taken and released by separate calls (and the scoped ObjectRegistryLock), which
// the analysis cannot pair.
void LockObjectRegistry() ZENTU_NO_THREAD_SAFETY_ANALYSIS
{
    ObjectRegistryMutex().Lock();
}

void UnlockObjectRegistry() ZENTU_NO_THREAD_SAFETY_ANALYSIS
{
    ObjectRegistryMutex().Unlock();
}

InstanceIDToObjectMap& GetInstanceIDToObjectMap()
{
    return *s_Map;
}

int32_t TakeNextRuntimeInstanceIDValueUnlocked()
{
    s_RuntimeInstanceIDCounter -= 2;
    return s_RuntimeInstanceIDCounter;
}

Object& TakeNextRuntimeInstanceID(Object& object)
{
    ObjectRegistryLock lock;
    object.SetInstanceID(TakeNextRuntimeInstanceIDValueUnlocked());
    SetClassIDBitsAndRegister(object);
    return object;
}

void SetObjectClassIDBits(Object& object)
{
    object.SetClassIDBits(object.GetClassIDVirtual());
}

void RegisterObjectInMap(Object& object)
{
    // An entry under 0 ("no object") would be erased by the deletion of any object never registered.
    if (Map() && object.GetInstanceID() != 0)
        Map()->Insert(object.GetInstanceID(), &object);
}

void RegisterObjectInMapLocked(Object& object)
{
    ObjectRegistryLock lock;
    RegisterObjectInMap(object);
}

void SetClassIDBitsAndRegister(Object& object)
{
    SetObjectClassIDBits(object);
    RegisterObjectInMap(object);
}

void LowerRuntimeInstanceIDCounter()
{
    ObjectRegistryLock lock;
    if (s_RuntimeInstanceIDCounter >= -9999)
        s_RuntimeInstanceIDCounter = -10000;
}

Object* FindObjectInMap(int instanceID)
{
    if (instanceID == 0 || Map() == nullptr)
        return nullptr;
    // The main thread's lookups are the hot ones and the only lock-free ones (the map allows one such
    // reader); other threads take the lock, since the main thread may be changing the map.
    if (CurrentThreadIsMainThread())
        return Map()->FindObjectConcurrent(instanceID);
    ObjectRegistryLock lock;
    return Map()->FindObject(instanceID);
}

Object* LoadPersistentObject(int instanceID)
{
    if (instanceID <= 0)
        return nullptr;
    return PersistentReadObjectForDereference(instanceID, -1);
}

Object* DereferenceInstanceID(int instanceID)
{
    if (instanceID == 0)
        return nullptr;
    // The lock is released before the persistent manager runs: its mutexes come before ours.
    if (Object* object = FindObjectInMap(instanceID))
        return object;
    return LoadPersistentObject(instanceID);
}

Object* InstanceIDToObjectThreadSafe(int instanceID, int options)
{
    if ((options & kInstanceIDLookupNoLoad) == 0)
        return DereferenceInstanceID(instanceID);
    if (Object* object = FindObjectInMap(instanceID))
        return object;
    return instanceID == 0 ? nullptr : PersistentFindObjectWaitingForIntegration(instanceID);
}

Object* ResolveInstanceIDForRead(int instanceID, bool readingOnLoadingThread)
{
    if (readingOnLoadingThread)
        return instanceID == 0 ? nullptr : PersistentLoadObjectByInstanceID(instanceID);
    return DereferenceInstanceID(instanceID);
}

bool IsObjectAvailable(int instanceID)
{
    if (FindObjectInMap(instanceID) != nullptr)
        return true;
    return instanceID != 0 && PersistentIsObjectAvailableOnDisk(instanceID);
}

void ClearLoadedInstanceIDs(int32_t* instanceIDs, int count)
{
    if (count <= 0 || Map() == nullptr)
        return;
    ObjectRegistryLock lock;
    for (int i = 0; i < count; ++i)
    {
        if (Map()->Find(instanceIDs[i]) != Map()->end())
            instanceIDs[i] = 0;
    }
}

namespace
{
// Appends project(entry) for every object in the map whose class derives from classID.
template <class T, class Projection>
void CollectOfClass(int classID, dynamic_array<T>& out, Projection project)
{
    ObjectRegistryLock lock;
    if (Map() == nullptr)
        return;
    for (const auto& entry : *Map())
    {
        if (IsDerivedFromClassID(entry.second->GetClassID(), classID))
            out.push_back(project(entry));
    }
}
} // namespace

void CollectInstanceIDsOfClass(int classID, dynamic_array<int32_t>& out, bool sort)
{
    size_t first = out.size();
    CollectOfClass(classID, out, [](const auto& entry) { return entry.first; });
    if (sort)
        std::sort(out.begin() + first, out.end());
}

void CollectObjectsOfClass(int classID, dynamic_array<Object*>& out, bool sort)
{
    size_t first = out.size();
    CollectOfClass(classID, out, [](const auto& entry) { return entry.second; });
    if (sort)
    {
        std::sort(out.begin() + first, out.end(),
                  [](const Object* a, const Object* b) { return a->GetInstanceID() < b->GetInstanceID(); });
    }
}

void UnregisterObjectForDelete(Object& object)
{
    object.FireWillDeleteAndClearCallbacks();
    if (Map())
        Map()->Erase(object.GetInstanceID());
    object.CleanupBeforeDelete();
    object.SetInstanceID(0);
    // The wrapper keeps the instance ID: scripts still compare destroyed objects by it.
    if (object.GetCachedScriptingObject())
        object.SetScriptingObject(nullptr);
}

void DeleteObjectMemory(Object* object)
{
    if (object == nullptr)
        return;
    MemoryLabel label = object->GetMemoryLabel();
    object->~Object();
    FreeWithLabel(object, label);
}

void DeleteObjectUnlocked(Object* object)
{
    if (object == nullptr)
        return;
    UnregisterObjectForDelete(*object);
    DeleteObjectMemory(object);
}

void DeleteObject(Object* object)
{
    if (object == nullptr)
        return;
    if (object->IsPersistent())
        PersistentDetachObjectFromFile(object->GetInstanceID(), 1);
    ObjectRegistryLock lock;
    DeleteObjectUnlocked(object);
}

void DeleteObjectByInstanceID(int instanceID)
{
    PersistentDetachObjectFromFile(instanceID, 0);
    ObjectRegistryLock lock;
    if (Object* object = Map() ? Map()->FindObject(instanceID) : nullptr)
        DeleteObjectUnlocked(object);
}

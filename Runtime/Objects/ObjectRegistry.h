#pragma once
// The process-wide object registry: the instance-ID map, the run-time instance-ID counter and the
// recursive ObjectRegistryMutex that guards both; registration, lookup, collection and deletion of
// objects.
//
// Instance IDs: 0 is "no object"; objects created at run time take -12, -14, ... (and -10002, -10004,
// ... once the global managers are loaded); objects that belong to serialized files get positive IDs
// from the persistent manager. -1 and -2 are the map's markers and never IDs.
//
// Threads: every insertion, erasure, counter change and lookup takes the registry lock, except the main
// thread's lookups (FindObjectInMap and what calls it), which read the map without it while the
// loading thread may insert (objects it creates take run-time IDs): the map checks a change counter
// around such a read and keeps a bucket array that a growth replaced until the main thread's next
// lookup (InstanceIDToObjectMap.h). The lock is recursive.
#include <cstdint>

#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/Objects/InstanceIDToObjectMap.h"
#include "Runtime/Objects/Object.h"

// Start-up and clean-up of the object model's process-wide state: the instance-ID map, the class
// registry's tables, the event-listener pool and the common-strings lookup; start-up also lets the
// transfers find objects and visit their references (their persistent-reference seam). Clean-up frees the tables
// without touching objects still in the map (the player deletes its objects before).
void CreateObjectModelRegistries();
void DestroyObjectModelRegistries();

void LockObjectRegistry();
void UnlockObjectRegistry();

class ObjectRegistryLock
{
public:
    ObjectRegistryLock() { LockObjectRegistry(); }
    ~ObjectRegistryLock() { UnlockObjectRegistry(); }
    ObjectRegistryLock(const ObjectRegistryLock&) = delete;
    ObjectRegistryLock& operator=(const ObjectRegistryLock&) = delete;
};

// The map itself, for code that holds the registry lock (the loader's queue, tests, benchmarks).
InstanceIDToObjectMap& GetInstanceIDToObjectMap();

// Takes the lock: counter minus 2 becomes the counter and the object's ID; class-ID bits; map entry.
Object& TakeNextRuntimeInstanceID(Object& object);
// The counter step alone; the caller holds the lock.
int32_t TakeNextRuntimeInstanceIDValueUnlocked();
// Class-ID bits from the object's GetClassIDVirtual.
void SetObjectClassIDBits(Object& object);
// Caller holds the lock. An ID already present keeps its first object; an object without an ID (0) is
// not entered.
void RegisterObjectInMap(Object& object);
void RegisterObjectInMapLocked(Object& object);
void SetClassIDBitsAndRegister(Object& object);
// Start-up only, after the global managers are loaded: moves the counter to -10000 unless it is
// already at or below.
void LowerRuntimeInstanceIDCounter();

// The object in the map, or null. Never loads.
Object* FindObjectInMap(int instanceID);
// The object a persistent reference names: null for 0; the map's object; otherwise the persistent
// manager reads it (positive IDs only).
Object* DereferenceInstanceID(int instanceID);
// Null for IDs of 0 or less; otherwise what the persistent manager reads for the ID.
Object* LoadPersistentObject(int instanceID);
enum
{
    kInstanceIDLookupNoLoad = 1
};
// Without kInstanceIDLookupNoLoad: DereferenceInstanceID. With it: the map's object, else one the
// persistent manager holds for integration, else null; never starts a load. Any thread.
Object* InstanceIDToObjectThreadSafe(int instanceID, int options);
// For references a transfer resolves while reading: the loading path asks the persistent manager.
Object* ResolveInstanceIDForRead(int instanceID, bool readingOnLoadingThread);
// True when the map holds the ID, else the persistent manager's answer for the disk.
bool IsObjectAvailable(int instanceID);
// Sets to 0 every entry whose ID is in the map.
void ClearLoadedInstanceIDs(int32_t* instanceIDs, int count);

// Append every object in the map whose class derives from classID; with sort, ascending by instance ID,
// otherwise in bucket order. Walks the whole bucket array.
void CollectInstanceIDsOfClass(int classID, dynamic_array<int32_t>& out, bool sort);
void CollectObjectsOfClass(int classID, dynamic_array<Object*>& out, bool sort);

// The normal way to delete an object now: a persistent object is first detached from its file (so its
// ID cannot read it back), then unregistered, destroyed and freed under its label. Null does nothing.
void DeleteObject(Object* object);
// The same without the persistent-manager step; the caller holds the lock.
void DeleteObjectUnlocked(Object* object);
// Everything that must happen while the object is whole, without freeing it: listeners get
// kObjectWillDelete (the object is still found by its ID), it leaves the map, CleanupBeforeDelete
// runs, its ID becomes 0 and its managed wrapper is detached (the wrapper keeps the ID). Caller holds
// the lock.
void UnregisterObjectForDelete(Object& object);
// Forgets the ID in the persistent manager and deletes the object when it is in memory.
void DeleteObjectByInstanceID(int instanceID);
// Destructor and free only, for objects already unregistered; any thread.
void DeleteObjectMemory(Object* object);

#pragma once
// Filling the manager slots from stored managers: the global managers from the main data file at
// player start-up, and every slot again after each scene load.
//
// Start-up order: ResolveManagerSlotClassIDs (ManagerSlots.h); PreloadFirstGlobalManagers("mainData")
// before the graphics device exists; PlayerLoadGlobalManagers("mainData", all bits) with graphics;
// AssignManagerSlotsFromLoadedObjects with an empty queue before the first scene.
//
// The persistent manager is a layer above the object model: it lends the four operations these steps
// need through ManagerFileSource when it starts. Without a source every file lists no object.
// Main thread only.
#include <cstdint>

#include "Runtime/Core/Memory/EngineString.h"
#include "Runtime/Core/Memory/dynamic_array.h"

class LoadedObjectAwakeQueue;
class Object;

struct ManagerFileSource
{
    // The persistent manager's lock, held from the listing of a file to the end of its sort.
    void (*lock)();
    void (*unlock)();
    // Appends (local ID, class ID) of every object stored in the file, in file order; nothing for a
    // file that is not available.
    void (*listObjectsInFile)(const char* path, dynamic_array<int64_t>& localIDs, dynamic_array<int32_t>& classIDs);
    // The instance ID of (path, local ID), registering one when none exists yet.
    int32_t (*instanceIDForPathAndLocalID)(const char* path, int64_t localID);
    // After the global managers are in place: the low instance IDs are reserved for them.
    void (*reserveLowInstanceIDs)();
};

// Null removes the source.
void SetManagerFileSource(const ManagerFileSource* source);

struct StoredManager
{
    int32_t classID;
    int32_t instanceID;
};

// The global managers stored in a file, sorted by class ID. The list is temporary (TempAlloc).
void CollectGlobalManagersInFile(const char* path, dynamic_array<StoredManager>& out);
// The manager of the class from such a list, resolved (and loaded when needed), or null.
Object* FindLoadedManagerOfClass(const dynamic_array<StoredManager>& managers, int classID);

// Fills slots 0, 1, 10, 6, 11 and 18, in that order, from the file. Empty on success; otherwise
// "Could..... not preload global game manager #<slot>   i=<position>" and the later slots untouched.
EngineString PreloadFirstGlobalManagers(const char* path);
// Fills the global slots whose bit is set from the file, creating missing managers from code (with the
// console line "Loading manager failed, creating from code <class ID>"), then validates them. Empty on
// success; otherwise "PlayerLoadGlobalManagers: <problems>\n".
EngineString PlayerLoadGlobalManagers(const char* path, uint32_t slotMask);
// Fills each masked slot with the one loaded manager of its class; returns " Missing <class>" or
// " Too many instances of <class>" for each global slot that cannot be filled (level slots are
// emptied without text).
EngineString ValidateManagerSlots(uint32_t slotMask);
// After a load: awakens the newly loaded managers (the queue's manager bucket, by instance ID, mode 3,
// then emptied) and fills every slot, creating missing managers from code.
void AssignManagerSlotsFromLoadedObjects(LoadedObjectAwakeQueue& queue);

#pragma once
// Seams to the layers above the object model. The persistent manager and the scripting bridge fill
// these tables when they start; until then (and in programs without them) every call answers as if
// nothing were stored on disk and no managed runtime were running. Set on the main thread at start-up,
// before other threads use the object model; read from any thread.
#include <cstdint>

class Object;

struct PersistentManagerHooks
{
    // Forgets the file and local ID of the instance ID; mode 1 also marks it destroyed in its file.
    void (*detachObjectFromFile)(int instanceID, int mode);
    // Reads the object from the file that holds the ID; null when it is on no file or unreadable.
    Object* (*readObjectForDereference)(int instanceID, int preferredFile);
    // The loading path's resolution of a reference; safe on the loading thread.
    Object* (*loadObjectByInstanceID)(int instanceID);
    // An object read completely but not yet integrated; never reads.
    Object* (*findObjectWaitingForIntegration)(int instanceID);
    bool (*isObjectAvailableOnDisk)(int instanceID);
};
// The conversions of references between instance IDs and (m_FileID, m_PathID) go through the
// transfers' own seam (Runtime/Serialization/PersistentReferenceHooks.h), which the persistent manager
// fills too.

struct ScriptingHooks
{
    // A pinned, strong handle that keeps the wrapper alive; 0 when no runtime runs.
    uintptr_t (*createScriptingGCHandle)(void* wrapper);
    void (*freeScriptingGCHandle)(uintptr_t handle);
    // The native pointer and the instance ID a wrapper caches; null or 0 mark it destroyed.
    void (*setWrapperNativeObject)(void* wrapper, Object* object);
    void (*setWrapperInstanceID)(void* wrapper, int instanceID);
    // The execution order of a script behaviour's script; 0 without a script.
    int (*getScriptExecutionOrder)(Object* behaviour);
    // A script behaviour's managed instance and its class's instance size; false without an instance.
    bool (*getScriptInstanceRange)(Object* behaviour, const void*& address, uint32_t& size);
};

// Null entries keep their "nothing installed" answer. Passing null removes the whole table.
void SetPersistentManagerHooks(const PersistentManagerHooks* hooks);
void SetScriptingHooks(const ScriptingHooks* hooks);

// The calls the object model makes through the seams.
void PersistentDetachObjectFromFile(int instanceID, int mode);
Object* PersistentReadObjectForDereference(int instanceID, int preferredFile);
Object* PersistentLoadObjectByInstanceID(int instanceID);
Object* PersistentFindObjectWaitingForIntegration(int instanceID);
bool PersistentIsObjectAvailableOnDisk(int instanceID);

uintptr_t CreateScriptingGCHandle(void* wrapper);
void FreeScriptingGCHandle(uintptr_t handle);
void SetWrapperNativeObject(void* wrapper, Object* object);
void SetWrapperInstanceID(void* wrapper, int instanceID);
int GetScriptExecutionOrder(Object* behaviour);
bool GetScriptInstanceRange(Object* behaviour, const void*& address, uint32_t& size);

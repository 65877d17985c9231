#pragma once
// Engine-object wrappers: the managed ZentuEngine.Object (or subclass) that stands for an engine
// object in managed code. A wrapper keeps the engine object's instance ID at byte 16 and a cached
// pointer to it at byte 24 (null while unbound and after the engine object is gone; the instance ID
// stays). The engine object holds its wrapper through a pinned GC handle (Object::SetScriptingObject)
// and creates it on first request; a script behaviour's wrapper is its script instance.
//
// Threads: the main thread and the loading thread (script-field reads). Binding takes the object
// registry's lock, so two threads that create the wrapper of one object end with the same wrapper.
// Cost: GetOrCreateScriptingWrapper of an object that has its wrapper is one load, no lock.
#include <cstdint>

#include "Platform/ManagedRuntime/Object.h"
#include "Runtime/Objects/Object.h"

inline Object* GetNativeObjectFromWrapper(System::Object* wrapper)
{
    return wrapper ? *reinterpret_cast<Object**>(reinterpret_cast<char*>(wrapper) + zm::kWrapperNativePointerOffset)
                   : nullptr;
}
inline void SetWrapperNativeObject(System::Object* wrapper, Object* object)
{
    *reinterpret_cast<Object**>(reinterpret_cast<char*>(wrapper) + zm::kWrapperNativePointerOffset) = object;
}
inline int32_t GetInstanceIDFromWrapper(System::Object* wrapper)
{
    return wrapper ? *reinterpret_cast<int32_t*>(reinterpret_cast<char*>(wrapper) + zm::kWrapperInstanceIDOffset) : 0;
}
inline void SetWrapperInstanceID(System::Object* wrapper, int32_t instanceID)
{
    *reinterpret_cast<int32_t*>(reinterpret_cast<char*>(wrapper) + zm::kWrapperInstanceIDOffset) = instanceID;
}

// A new wrapper (constructor not run) of the managed class the scripting manager's class table gives
// for the class ID, or for its nearest base with one; null when the walk reaches class ID 0 (which is
// consulted only when asked for directly) or when there is no scripting manager.
System::Object* CreateScriptingObjectForClassID(int classID);

// Creates and binds the wrapper of an object that has none; null for a script behaviour (class 114,
// whose wrapper only its script instance can be) and when no managed class was found.
System::Object* CreateScriptingWrapperForObject(Object& object);

// The object's managed wrapper: null for null, its cached wrapper, or a new bound one.
inline System::Object* GetOrCreateScriptingWrapper(Object* object)
{
    if (object == nullptr)
        return nullptr;
    if (void* cached = object->GetCachedScriptingObject())
        return static_cast<System::Object*>(cached);
    return CreateScriptingWrapperForObject(*object);
}

// Under the registry lock: the object's wrapper when it meanwhile has one (wrapper is dropped), else
// wrapper itself after storing the object's pointer and ID in it and handing it to the object.
System::Object* BindScriptingWrapper(System::Object* wrapper, Object& object);

// The wrapper of the object with the instance ID (loading it when it is stored but not loaded); null
// for 0 and for IDs that name nothing. klass (the field's declared class) is not compared. With
// kTransferManagerLoad in transferFlags (the asset file's object reader) the object is resolved
// through the persistent manager's loading path, never read on the spot by the registry.
System::Object* InstanceIDToScriptingWrapper(int32_t instanceID, zm::ClassRecord* klass, uint32_t transferFlags);

inline System::Object* ScriptingNullObject()
{
    return nullptr;
}

// The managed peer of a native record whose first member is a pointer-width slot holding a GC handle
// (0 for none): the alive target of the handle, or a new object of the class that gets a pinned handle
// in the slot and the record's address in its first field. Null for a null holder.
System::Object* GetOrCreateManagedPeer(void* holder, zm::ClassRecord* klass);

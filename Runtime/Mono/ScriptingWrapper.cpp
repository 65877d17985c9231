/*
 * Makes the managed wrappers of engine objects and finds them again by instance ID. A lookup by ID
 * first resolves the engine object, then takes its cached wrapper or creates one from the
 * scripting manager's class table and binds it under the registry lock. Threads that race to wrap
 * one object meet in the binding step, which drops the later wrapper. Peers of native records are
 * separate: they hang on a GC handle kept in the record itself.
 */
#include "Runtime/Mono/ScriptingWrapper.h"

#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Objects/ClassID.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/InstanceIDToObjectMap.h"
#include "Runtime/Objects/ObjectHooks.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Serialization/TransferFlags.h"

System::Object* CreateScriptingObjectForClassID(int classID)
{
    ScriptingManager* manager = GetScriptingManagerOrNull();
    if (manager == nullptr)
        return nullptr;
    for (int id = classID;;)
    {
        // Tried before the test for 0 below, so a direct request for class ID 0 still reaches the
        // table.
        if (zm::ClassRecord* klass = manager->GetClassForClassID(id))
            return CreateScriptingObject(klass);
        id = GetBaseClassID(id);
        if (id <= 0)
            return nullptr;
    }
}

System::Object* CreateScriptingWrapperForObject(Object& object)
{
    if (object.GetClassID() == kClassMonoBehaviour)
        return nullptr;
    System::Object* wrapper = CreateScriptingObjectForClassID(object.GetClassID());
    return wrapper ? BindScriptingWrapper(wrapper, object) : nullptr;
}

System::Object* BindScriptingWrapper(System::Object* wrapper, Object& object)
{
    ObjectRegistryLock lock;
    if (void* existing = object.GetCachedScriptingObject())
        return static_cast<System::Object*>(existing);
    // Pointer and ID go in before the object takes the wrapper, because a cached wrapper is picked
    // up without the lock.
    SetWrapperNativeObject(wrapper, &object);
    SetWrapperInstanceID(wrapper, object.GetInstanceID());
    object.SetScriptingObject(wrapper);
    return wrapper;
}

System::Object* InstanceIDToScriptingWrapper(int32_t instanceID, zm::ClassRecord*, uint32_t transferFlags)
{
    if (instanceID == 0)
        return nullptr;
    if ((transferFlags & kTransferManagerLoad) == 0)
    {
        Object* object = GetInstanceIDToObjectMap().FindObject(instanceID);
        if (object == nullptr)
            object = LoadPersistentObject(instanceID);
        return GetOrCreateScriptingWrapper(object);
    }
    {
        // Binding takes this lock again on the same thread, so it has to nest. It is released
        // before the load below.
        ObjectRegistryLock lock;
        if (Object* object = GetInstanceIDToObjectMap().FindObject(instanceID))
            return GetOrCreateScriptingWrapper(object);
    }
    return GetOrCreateScriptingWrapper(PersistentLoadObjectByInstanceID(instanceID));
}

System::Object* GetOrCreateManagedPeer(void* holder, zm::ClassRecord* klass)
{
    if (holder == nullptr)
        return nullptr;
    uintptr_t& slot = *static_cast<uintptr_t*>(holder);
    if (slot != 0)
    {
        if (System::Object* peer = GetScriptingObjectFromGCHandle(uint32_t(slot)))
            return peer;
        // The handle's target is gone; the handle itself must still be freed before the slot takes
        // a new one.
        FreeScriptingGCHandle(uint32_t(slot));
        slot = 0;
    }
    System::Object* peer = CreateScriptingObject(klass);
    if (peer == nullptr)
        return nullptr;
    slot = CreateScriptingGCHandle(peer);
    *reinterpret_cast<void**>(reinterpret_cast<char*>(peer) + zm::kObjectHeaderSize) = holder;
    return peer;
}

/*
 * Forwards object-model calls to the persistent manager and the scripting runtime through two
 * tables of function pointers, so this code needs no direct call into either. Each forwarder tests
 * its own entry, which lets a table be absent or partly filled. A missing entry yields a neutral
 * result: nothing done, null, 0 or false.
 */
#include "Runtime/Objects/ObjectHooks.h"

namespace
{
PersistentManagerHooks s_Persistent = {};
ScriptingHooks s_Scripting = {};
} // namespace

void SetPersistentManagerHooks(const PersistentManagerHooks* hooks)
{
    // The table is copied, so the caller's may go away afterwards. It replaces the whole previous
    // one, and null clears every entry.
    s_Persistent = hooks ? *hooks : PersistentManagerHooks{};
}

void SetScriptingHooks(const ScriptingHooks* hooks)
{
    s_Scripting = hooks ? *hooks : ScriptingHooks{};
}

void PersistentDetachObjectFromFile(int instanceID, int mode)
{
    if (s_Persistent.detachObjectFromFile)
        s_Persistent.detachObjectFromFile(instanceID, mode);
}

Object* PersistentReadObjectForDereference(int instanceID, int preferredFile)
{
    return s_Persistent.readObjectForDereference ? s_Persistent.readObjectForDereference(instanceID, preferredFile)
                                                 : nullptr;
}

Object* PersistentLoadObjectByInstanceID(int instanceID)
{
    return s_Persistent.loadObjectByInstanceID ? s_Persistent.loadObjectByInstanceID(instanceID) : nullptr;
}

Object* PersistentFindObjectWaitingForIntegration(int instanceID)
{
    return s_Persistent.findObjectWaitingForIntegration ? s_Persistent.findObjectWaitingForIntegration(instanceID)
                                                        : nullptr;
}

bool PersistentIsObjectAvailableOnDisk(int instanceID)
{
    return s_Persistent.isObjectAvailableOnDisk && s_Persistent.isObjectAvailableOnDisk(instanceID);
}

uintptr_t CreateScriptingGCHandle(void* wrapper)
{
    // Without the hook the handle is 0, which is why Object::SetScriptingObject tests the cached
    // wrapper, not the handle, when detaching.
    return s_Scripting.createScriptingGCHandle ? s_Scripting.createScriptingGCHandle(wrapper) : 0;
}

void FreeScriptingGCHandle(uintptr_t handle)
{
    if (s_Scripting.freeScriptingGCHandle)
        s_Scripting.freeScriptingGCHandle(handle);
}

void SetWrapperNativeObject(void* wrapper, Object* object)
{
    if (s_Scripting.setWrapperNativeObject)
        s_Scripting.setWrapperNativeObject(wrapper, object);
}

void SetWrapperInstanceID(void* wrapper, int instanceID)
{
    if (s_Scripting.setWrapperInstanceID)
        s_Scripting.setWrapperInstanceID(wrapper, instanceID);
}

int GetScriptExecutionOrder(Object* behaviour)
{
    return s_Scripting.getScriptExecutionOrder ? s_Scripting.getScriptExecutionOrder(behaviour) : 0;
}

bool GetScriptInstanceRange(Object* behaviour, const void*& address, uint32_t& size)
{
    // Without the hook, address and size keep the caller's values, so they may be used only after
    // a true result.
    return s_Scripting.getScriptInstanceRange && s_Scripting.getScriptInstanceRange(behaviour, address, size);
}

/*
 * Forwards the unloader's questions about managed objects to a table of function pointers that a
 * higher layer installs. Each call looks up its entry through Hook and falls back to null, 0 or
 * doing nothing when the table or the entry is missing. The liveness calls belong together: begin
 * yields a handle, statics and roots extend that pass, and end closes it.
 */
#include "Runtime/Persistence/UnloadScriptingHooks.h"

namespace
{
// Only the pointer is kept, so the table must outlive its registration.
const UnloadScriptingHooks* s_Hooks = nullptr;

// A missing table and a null entry both give null, so callers need one test for either case.
template <class Function>
Function Hook(Function UnloadScriptingHooks::* member)
{
    return s_Hooks != nullptr ? s_Hooks->*member : nullptr;
}
} // namespace

void SetUnloadScriptingHooks(const UnloadScriptingHooks* hooks)
{
    s_Hooks = hooks;
}

void* BeginScriptingLivenessCalculation(int nativeClassID, int objectLimit, ReportManagedLiveObjectsFunction report,
                                        void* userData)
{
    auto hook = Hook(&UnloadScriptingHooks::beginLivenessCalculation);
    return hook ? hook(nativeClassID, objectLimit, report, userData) : nullptr;
}

void ScriptingLivenessFromStatics(void* handle)
{
    // A null handle means no pass was started, so callers may hand on the result of the begin call
    // unchecked.
    if (auto hook = Hook(&UnloadScriptingHooks::livenessFromStatics); hook && handle)
        hook(handle);
}

void ScriptingLivenessFromRoot(void* handle, void* managedObject)
{
    if (auto hook = Hook(&UnloadScriptingHooks::livenessFromRoot); hook && handle && managedObject)
        hook(handle, managedObject);
}

void EndScriptingLivenessCalculation(void* handle)
{
    if (auto hook = Hook(&UnloadScriptingHooks::endLivenessCalculation); hook && handle)
        hook(handle);
}

int32_t GetInstanceIDFromWrapper(void* wrapper)
{
    auto hook = Hook(&UnloadScriptingHooks::getInstanceIDFromWrapper);
    // A null wrapper gives 0, the same answer as no hook.
    return hook && wrapper ? hook(wrapper) : 0;
}

void* GetOrCreateBehaviourScriptingWrapper(Object* behaviour)
{
    auto hook = Hook(&UnloadScriptingHooks::getOrCreateScriptingWrapper);
    return hook ? hook(behaviour) : nullptr;
}

int32_t GetBehaviourScriptInstanceID(Object* behaviour)
{
    auto hook = Hook(&UnloadScriptingHooks::getBehaviourScriptInstanceID);
    return hook ? hook(behaviour) : 0;
}

void ForEachCoroutineEnumerator(Object* behaviour, VisitManagedObjectFunction visit, void* userData)
{
    if (auto hook = Hook(&UnloadScriptingHooks::forEachCoroutineEnumerator))
        hook(behaviour, visit, userData);
}

void DisableBehaviourBeforeUnload(Object* behaviour)
{
    if (auto hook = Hook(&UnloadScriptingHooks::disableBeforeUnload))
        hook(behaviour);
}

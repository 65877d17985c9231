#pragma once
// What unloading unused assets needs from the scripting bridge: the managed runtime's reachability
// pass (which managed objects are reachable from statics and from given roots), the instance ID a
// managed wrapper names, and the script behaviour's native data (its script asset, its running
// coroutines, its disable-before-unload step). The bridge lives in a layer above persistence and fills
// this table when it starts; until then every call answers "no runtime": no pass, no roots, nothing
// to disable, so the unloader marks from native references alone.
//
// Main thread, like the unloader.
#include <cstdint>

class Object;

// Receives a batch of managed wrappers the reachability pass found alive.
typedef void (*ReportManagedLiveObjectsFunction)(void* const* wrappers, int count, void* userData);
// Visits one managed object (a coroutine's enumerator).
typedef void (*VisitManagedObjectFunction)(void* managedObject, void* userData);

struct UnloadScriptingHooks
{
    // Starts a reachability pass over the managed objects whose class derives from the managed class
    // bound to the native class ID, reporting at most objectLimit of them through report. Returns the
    // pass's handle; null when no runtime runs.
    void* (*beginLivenessCalculation)(int nativeClassID, int objectLimit, ReportManagedLiveObjectsFunction report,
                                      void* userData);
    // Runs the pass from every static field of every managed class.
    void (*livenessFromStatics)(void* handle);
    // Runs the pass from one managed object.
    void (*livenessFromRoot)(void* handle, void* managedObject);
    void (*endLivenessCalculation)(void* handle);
    // The instance ID the wrapper caches; 0 for a destroyed one.
    int32_t (*getInstanceIDFromWrapper)(void* wrapper);
    // The script behaviour's managed wrapper, created on first request; null without one.
    void* (*getOrCreateScriptingWrapper)(Object* behaviour);
    // The instance ID of the behaviour's script asset (m_Script); 0 without one.
    int32_t (*getBehaviourScriptInstanceID)(Object* behaviour);
    // Visits the enumerator object of each running coroutine of the behaviour, in list order.
    void (*forEachCoroutineEnumerator)(Object* behaviour, VisitManagedObjectFunction visit, void* userData);
    // Runs the behaviour's disable methods before it is unloaded.
    void (*disableBeforeUnload)(Object* behaviour);
};

// Null entries keep their "no runtime" answer; null removes the whole table.
void SetUnloadScriptingHooks(const UnloadScriptingHooks* hooks);

// The calls, each with its "no runtime" answer.
void* BeginScriptingLivenessCalculation(int nativeClassID, int objectLimit, ReportManagedLiveObjectsFunction report,
                                        void* userData);
void ScriptingLivenessFromStatics(void* handle);
void ScriptingLivenessFromRoot(void* handle, void* managedObject);
void EndScriptingLivenessCalculation(void* handle);
int32_t GetInstanceIDFromWrapper(void* wrapper);
void* GetOrCreateBehaviourScriptingWrapper(Object* behaviour);
int32_t GetBehaviourScriptInstanceID(Object* behaviour);
void ForEachCoroutineEnumerator(Object* behaviour, VisitManagedObjectFunction visit, void* userData);
void DisableBehaviourBeforeUnload(Object* behaviour);

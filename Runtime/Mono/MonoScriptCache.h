#pragma once
// The script method cache: one record per managed script class with its script kind and its message
// methods, found by name and checked against the signature the engine calls them with once per class.
// Script assets and script behaviours then reach a message method by table index:
//   entries 0-27   the common message names (ScriptMethodEntry)
//   entry 28 + i   the method for message i of the engine's message table (scripts only)
//
// Caches are shared through a process-wide map keyed by the 32-bit hash of "assembly:namespace:name"
// and counted (RetainScriptCache/ReleaseScriptCache): the map holds one reference while anything else
// holds one. Script assets are read on the loading thread too, so lookups, builds, retains and releases
// all run under one mutex. Two classes whose keys share a hash never share a table: the second gets a
// cache of its own that stays outside the map.
//
// Cost: a build walks the class's methods once and logs the rejected signatures; nothing per frame.
#include <atomic>
#include <cstdint>

#include "Runtime/Mono/ScriptingAPI.h"

enum ScriptMethodEntry
{
    kScriptUpdate = 0,
    kScriptLateUpdate = 1,
    kScriptFixedUpdate = 2,
    kScriptAwake = 3,
    kScriptStartPlain = 4,
    kScriptMainPlain = 5,
    kScriptOnRenderObject = 6,
    kScriptOnEnable = 7,
    kScriptOnDisable = 8,
    kScriptOnDisableInternal = 9,
    kScriptStart = 10,
    kScriptMain = 11,
    kScriptOnRenderImage = 12,
    kScriptOnDrawGizmos = 13,
    kScriptOnGUI = 14,
    kScriptOnValidate = 15,
    kScriptOnSerializeNetworkView = 16,
    kScriptOnNetworkInstantiate = 17,
    kScriptOnDestroy = 18,
    kScriptOnAudioFilterRead = 19,
    kScriptOnDidApplyAnimationProperties = 20,
    kScriptOnStateEnter = 21,
    kScriptOnStateMachineExit = 27,
    kScriptCommonMethodCount = 28
};

// Script kinds of a cache (GetScriptKindErrorMessage gives the text of the invalid ones).
enum MonoScriptKind
{
    kMonoScriptBehaviour = 0,
    kMonoScriptScriptableObject = 1,
    kMonoScriptOtherValid = 2,
    kMonoScriptNotInitialized = -1,
    kMonoScriptNotDerived = -2,
    kMonoScriptClassNotFound = -3,
    kMonoScriptAbstract = -4,
    kMonoScriptInterface = -5,
    kMonoScriptGeneric = -6,
    kMonoScriptMissing = -7
};

struct MonoScriptCache
{
    std::atomic<int32_t> refCount;
    zm::ClassRecord* klass;
    dynamic_array<ScriptingMethodRef> methods;
    int32_t scriptKind;
    uint32_t keyHash;
    bool isStateMachineBehaviour;
    bool isSharedBetweenAnimators;
    // Built on first use by the script-field serialization and installed with a compare-and-swap.
    std::atomic<void*> serializationData;

    ScriptingMethodRef GetMethod(int entry) const
    {
        return size_t(entry) < methods.size() ? methods[size_t(entry)] : ScriptingMethodRef();
    }
};

// The cache of the class: the map's when it holds one for the class, else a new one (count 1, not in
// the map). No reference is added for the caller. script names the script asset messages are logged
// against (0 without one); editorScript is not used.
MonoScriptCache* BuildScriptMethodCache(zm::ClassRecord* klass, bool editorScript, int scriptInstanceID);
// Build and retain as one step under the lock: what script assets and behaviours use.
MonoScriptCache* AcquireScriptMethodCache(zm::ClassRecord* klass, int scriptInstanceID);
// +1, and enters the cache in the map when the map has nothing for its hash.
void RetainScriptCache(MonoScriptCache* cache);
// -1; frees the cache at 0, and drops the map's reference once only the map's is left.
void ReleaseScriptCache(MonoScriptCache* cache);
// The map's cache for the hash; null when none.
MonoScriptCache* FindSharedScriptCache(uint32_t keyHash);
// The map's key hash of a class (null: the missing-class key).
uint32_t ScriptCacheKeyHash(zm::ClassRecord* klass);

// Frees a serialization command block of a cache; installed by the script-field serialization.
typedef void (*FreeSerializationCommandCacheFunction)(void* data);
void SetFreeSerializationCommandCache(FreeSerializationCommandCacheFunction function);

bool IsValidScriptKind(int kind);
// The text for an invalid kind (class name "Unknown" when empty); empty for the others.
EngineString GetScriptKindErrorMessage(int kind, const char* className);

// Caches alive, for tests and leak checks.
int GetLiveScriptCacheCount();

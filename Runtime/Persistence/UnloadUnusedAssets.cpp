/*
 * Frees loaded objects that nothing reaches, by mark and sweep over a snapshot of the instance ID
 * map. FindLiveObjects fills the table, CollectRoots drops non-candidates and marks roots, and
 * CreateObjectMapping indexes the rest by ID. MarkObjects then follows references from the roots,
 * through fast paths, the generic reference transfer or the managed runtime's pass, and
 * DeleteObjects removes what stayed unmarked. Roots, pending work and the mapping all hold table
 * indices, so the phases must run in this order and the table must not be rearranged once the
 * mapping exists.
 */
#include "Runtime/Persistence/UnloadUnusedAssets.h"

#include <time.h>

#include <atomic>

#include <sparsehash/dense_hash_map>

#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/Core/Utilities/DenseHashAllocator.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/InstanceIDToObjectMap.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Persistence/BatchDeleteByInstanceID.h"
#include "Runtime/Serialization/GenerateIDFunctor.h"
#include "Runtime/Serialization/PPtrRemapper.h"
#include "Runtime/Persistence/UnloadScriptingHooks.h"

namespace
{
// One loaded object during one unloading. flags:
//
//   31  30  29  28                                   0
//  +---+---+---+--------------------------------------+
//  | K | P | M |              class ID                 |
//  +---+---+---+--------------------------------------+
//  K keep-loaded (hide flag 32), P persistent, M marked reachable
struct LiveObjectEntry
{
    // The low 29 bits hold the class ID: a persistent object of class 5 has flags 0x40000005, and
    // marking it gives 0x60000005.
    static constexpr uint32_t kClassIDMask = (1u << 29) - 1;
    static constexpr uint32_t kMarked = 1u << 29;
    static constexpr uint32_t kPersistent = 1u << 30;
    static constexpr uint32_t kKeepLoaded = 1u << 31;

    // A plain pointer that does not keep the object alive; DeleteObjects switches to instance IDs
    // before it runs code that may destroy objects.
    Object* object;
    uint32_t flags;

    int ClassID() const { return int(flags & kClassIDMask); }
    bool IsMarked() const { return (flags & kMarked) != 0; }
    bool IsPersistent() const { return (flags & kPersistent) != 0; }
    bool IsKeepLoaded() const { return (flags & kKeepLoaded) != 0; }
};

constexpr int kKeepLoadedHideFlag = 32;

// Transfer flag bits 13 and 25: tell the classes' reference transfers that the visit only reports
// references (the classes decide what that changes for them).
constexpr TransferFlags kUnloadTransferFlags = 0x2002000;

typedef google::dense_hash_map<int32_t, int32_t, InstanceIDHash, std::equal_to<int32_t>,
                               dense_hash_allocator<std::pair<const int32_t, int32_t>, kMemGarbageCollector>>
    ObjectMapping;

// Indexed by class ID; a null entry sends the class through its generic reference transfer. Static
// storage starts out zeroed, so classes can register during start-up in whatever order.
UnloadMarkDependenciesFunction s_FastPaths[kClassIDCount] = {};

uint64_t NowNanoseconds()
{
    // The monotonic clock does not jump when the wall clock is set, so differences between two
    // readings stay meaningful.
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 1000000000ull + uint64_t(now.tv_nsec);
}

// The console shows single-precision seconds scaled to milliseconds.
double Milliseconds(uint64_t nanoseconds)
{
    // The narrowing to float comes before the scaling: 1500000 ns becomes 0.0015f seconds, then
    // about 1.5 ms.
    return double(float(double(nanoseconds) * 1e-9) * 1000.0f);
}

size_t InstanceIDMapSize()
{
    ObjectRegistryLock lock;
    return GetInstanceIDToObjectMap().size();
}
} // namespace

// Shared by the phases of one unloading and destroyed with it; UnloadUnusedAssetsImmediate keeps
// it on its stack.
struct GarbageCollectorState
{
    dynamic_array<LiveObjectEntry> liveObjects{kMemGarbageCollector};
    // Table indices of roots still to be scanned; marking threads take them from the end.
    dynamic_array<int32_t> roots{kMemGarbageCollector};
    // Loaded with the root count just before marking and counted down; a result below zero means
    // the list is used up.
    std::atomic<int32_t> remainingRoots{0};
    // Instance ID to table index, for the entries that were not marked when it was built.
    ObjectMapping mapping;
    // Size of the whole map at the snapshot, before CollectRoots shrinks the table, so it can be
    // compared with the map after marking.
    uint32_t liveCount = 0;
    bool includeManagedReferences = false;
};

// The reference transfer's functor: every reference it reports is marked; nothing is rewritten.
class GenericSlowGarbageCollector : public GenerateIDFunctor
{
public:
    explicit GenericSlowGarbageCollector(GarbageCollectorThreadState& threadState) : m_ThreadState(&threadState) {}
    int32_t GenerateInstanceID(int32_t instanceID, TransferMetaFlags metaFlags) override;

private:
    GarbageCollectorThreadState* m_ThreadState;
};

// Work state of one marking thread. The functor points back at this object and the transfer is
// given the functor's address, so an instance must stay where it was built.
class GarbageCollectorThreadState
{
public:
    explicit GarbageCollectorThreadState(GarbageCollectorState& collectorState)
        : state(&collectorState), transfer(kUnloadTransferFlags, false), functor(*this)
    {
        // An entry is pushed only when it turns from unmarked to marked, so the table size is the
        // most this stack can ever hold.
        pending.Reserve(collectorState.liveObjects.size());
        transfer.SetGenerateIDFunctor(&functor);
    }

    void* livenessHandle = nullptr;
    GarbageCollectorState* state;
    // Marked, not yet scanned; last in, first out.
    dynamic_array<int32_t> pending{kMemGarbageCollector};
    PPtrRemapper transfer;
    GenericSlowGarbageCollector functor;
};

namespace
{
// The entry of an ID that is still a candidate and not yet marked; null otherwise.
LiveObjectEntry* FindUnmarkedEntry(GarbageCollectorState& state, int32_t instanceID, int32_t& index)
{
    // 0 is the null reference. The other two are the hash map's reserved keys, which must not be
    // passed to find.
    if (instanceID == 0 || instanceID == InstanceIDToObjectMap::kEmptyKey ||
        instanceID == InstanceIDToObjectMap::kDeletedKey)
        return nullptr;
    ObjectMapping::const_iterator found = state.mapping.find(instanceID);
    // An absent ID is either not in the table, such as a scene game object, or was marked as a
    // root before the mapping was built. Neither needs work.
    if (found == state.mapping.end())
        return nullptr;
    index = found->second;
    LiveObjectEntry& entry = state.liveObjects[size_t(index)];
    // Marking does not remove IDs from the mapping, so the flag has to be tested as well.
    return entry.IsMarked() ? nullptr : &entry;
}

// Resolves the ID through the mapping, so it works only after CreateObjectMapping, and must run
// before the root count is copied to remainingRoots.
void MarkInstanceIDAsRoot(int32_t instanceID, GarbageCollectorState& state)
{
    int32_t index = 0;
    LiveObjectEntry* entry = FindUnmarkedEntry(state, instanceID, index);
    if (entry == nullptr)
        return;
    entry->flags |= LiveObjectEntry::kMarked;
    if (!SkipReferencesWhenUnloadingClassID(entry->ClassID()))
        state.roots.push_back(index);
}

void FindLiveObjects(GarbageCollectorState& state)
{
    // Held for the whole walk, so that the count, the table size and the entries describe the same
    // state of the map.
    ObjectRegistryLock lock;
    const InstanceIDToObjectMap& map = GetInstanceIDToObjectMap();
    state.liveCount = uint32_t(map.size());
    // Skipping initialisation is fine because the loop writes one entry for each object in the
    // map.
    state.liveObjects.resize_uninitialized(map.size());
    size_t next = 0;
    for (const auto& [instanceID, object] : map)
    {
        uint32_t flags = uint32_t(object->GetClassID()) & LiveObjectEntry::kClassIDMask;
        if (object->IsPersistent())
            flags |= LiveObjectEntry::kPersistent;
        if (object->GetHideFlags() & kKeepLoadedHideFlag)
            flags |= LiveObjectEntry::kKeepLoaded;
        state.liveObjects[next++] = {object, flags};
    }
}

// Scene game objects and transforms belong to the scene, asset bundles to their own unload: none of
// them is a candidate, and their references keep nothing alive.
bool IsNeverUnloaded(const LiveObjectEntry& entry)
{
    int classID = entry.ClassID();
    if (classID == kClassAssetBundle)
        return true;
    // Persistent game objects and transforms, those of prefabs, remain candidates.
    return (classID == kClassGameObject || classID == kClassTransform) && !entry.IsPersistent();
}

bool IsRoot(const LiveObjectEntry& entry)
{
    // Tested first, so the hide flag keeps even a persistent object, which the next test would
    // turn down.
    if (entry.IsKeepLoaded())
        return true;
    if (entry.IsPersistent())
        return false;
    // Only non-persistent objects get this far. One that is not a component, such as a texture
    // made at run time, is no root and lives only while something refers to it.
    int classID = entry.ClassID();
    // A script behaviour without a game object is a scriptable object: only references keep it.
    if (classID == kClassMonoBehaviour)
        return static_cast<const Component*>(entry.object)->GetGameObjectPtr() != nullptr;
    return IsDerivedFromClassID(classID, kClassComponent);
}

void CollectRoots(GarbageCollectorState& state)
{
    dynamic_array<LiveObjectEntry>& table = state.liveObjects;
    size_t i = 0;
    while (i < table.size())
    {
        LiveObjectEntry& entry = table[i];
        if (IsNeverUnloaded(entry))
        {
            // Removal by moving the last entry here; i stays put so that the moved entry is
            // examined too. With A, B, C and A removed, the table becomes C, B and C is next. Root
            // indices recorded so far are all below i, so they stay valid.
            entry = table.back();
            table.pop_back();
            continue;
        }
        if (IsRoot(entry))
        {
            entry.flags |= LiveObjectEntry::kMarked;
            // Classes whose references are not followed are kept by the mark alone and need no
            // scan.
            if (!SkipReferencesWhenUnloadingClassID(entry.ClassID()))
                state.roots.push_back(int32_t(i));
        }
        ++i;
    }
}

void CreateObjectMapping(GarbageCollectorState& state)
{
    // dense_hash_map requires its empty key before the first insert, and the key can then never be
    // stored.
    state.mapping.set_empty_key(InstanceIDToObjectMap::kEmptyKey);
    state.mapping.set_deleted_key(InstanceIDToObjectMap::kDeletedKey);
    // Room for twice the table is made up front, so the inserts below need no rehash.
    state.mapping.resize(state.liveObjects.size() * 2);
    for (size_t i = 0; i < state.liveObjects.size(); ++i)
    {
        const LiveObjectEntry& entry = state.liveObjects[i];
        // Marked roots are left out: a reference to one then finds nothing, which is right, as it
        // has already been dealt with.
        if (!entry.IsMarked())
            state.mapping.insert({entry.object->GetInstanceID(), int32_t(i)});
    }
}

void ReportManagedLiveObjects(void* const* wrappers, int count, void* userData)
{
    GarbageCollectorThreadState& threadState = *static_cast<GarbageCollectorThreadState*>(userData);
    for (int i = 0; i < count; ++i)
        MarkInstanceIDAsUsed(GetInstanceIDFromWrapper(wrappers[i]), threadState);
}

void MarkFromManagedObject(void* managedObject, void* userData)
{
    ScriptingLivenessFromRoot(static_cast<GarbageCollectorThreadState*>(userData)->livenessHandle, managedObject);
}

// Marks spread up through the parent and down through the children, so one reference into a prefab
// keeps its whole transform hierarchy.
void MarkTransformDependencies(Transform& transform, bool persistent, GarbageCollectorThreadState& threadState)
{
    MarkGameObjectAsUsed(transform, persistent, threadState);
    for (const ImmediatePtr<Transform>& child : transform.GetChildren())
        MarkObjectAsUsed(child.Get(), threadState);
    MarkObjectAsUsed(transform.GetParent(), threadState);
}

void MarkGeneric(Object& object, GarbageCollectorThreadState& threadState)
{
    // The object's transfer passes its references to the thread state's functor, which marks each
    // one and returns the ID unchanged.
    object.TransferRemapPPtrs(threadState.transfer);
}

// With managed references the behaviour's managed fields are reached by the runtime's pass from its
// instance (and from its coroutines), so its reference transfer is not run.
void MarkBehaviourDependencies(Object& behaviour, bool persistent, GarbageCollectorThreadState& threadState)
{
    MarkGameObjectAsUsed(static_cast<Component&>(behaviour), persistent, threadState);
    if (!threadState.state->includeManagedReferences)
    {
        MarkGeneric(behaviour, threadState);
        return;
    }
    // The reference transfer is not run on this path, so the script asset has to be marked by
    // hand.
    MarkInstanceIDAsUsed(GetBehaviourScriptInstanceID(&behaviour), threadState);
    if (threadState.livenessHandle == nullptr)
        return;
    // Creates the wrapper if the behaviour has none yet; a null wrapper is ignored by the call.
    // What the pass finds comes back through ReportManagedLiveObjects.
    ScriptingLivenessFromRoot(threadState.livenessHandle, GetOrCreateBehaviourScriptingWrapper(&behaviour));
    ForEachCoroutineEnumerator(&behaviour, &MarkFromManagedObject, &threadState);
}

void MarkDependencies(int32_t index, GarbageCollectorThreadState& threadState)
{
    const LiveObjectEntry entry = threadState.state->liveObjects[size_t(index)];
    Object& object = *entry.object;
    bool persistent = entry.IsPersistent();
    switch (entry.ClassID())
    {
    case kClassGameObject:
        // Only prefab game objects are candidates; a scene game object's components are roots anyway.
        if (persistent)
            MarkComponentsAsUsed(static_cast<GameObject&>(object), threadState);
        return;
    case kClassTransform:
        MarkTransformDependencies(static_cast<Transform&>(object), persistent, threadState);
        return;
    case kClassMonoBehaviour:
        MarkBehaviourDependencies(object, persistent, threadState);
        return;
    default:
        // A fast path replaces the generic transfer completely, so it must mark each reference
        // that should keep its target loaded.
        if (UnloadMarkDependenciesFunction fastPath = s_FastPaths[entry.ClassID()])
            fastPath(object, persistent, threadState);
        else
            MarkGeneric(object, threadState);
    }
}

// Marking pushes work instead of recursing, so long reference chains do not deepen the call stack.
// With 3 and 7 pending, 7 is taken first, and if it pushes 9, then 9 is scanned before 3.
void DrainPending(GarbageCollectorThreadState& threadState)
{
    while (!threadState.pending.empty())
    {
        int32_t index = threadState.pending.back();
        threadState.pending.pop_back();
        MarkDependencies(index, threadState);
    }
}

// Roots are handed out through the shared counter so that several marking threads could split one
// root list; this system marks on the main thread alone.
void MarkFromRoots(GarbageCollectorThreadState& threadState)
{
    GarbageCollectorState& state = *threadState.state;
    for (;;)
    {
        // fetch_sub returns the old value: with 3 roots the calls give indices 2, 1 and 0, and the
        // next gives -1, which ends the loop.
        int32_t taken = state.remainingRoots.fetch_sub(1, std::memory_order_seq_cst) - 1;
        if (taken < 0)
            break;
        MarkDependencies(state.roots[size_t(taken)], threadState);
        DrainPending(threadState);
    }
    // The pass from statics may have queued entries before this function ran; with an empty root
    // list, only this call would scan them.
    DrainPending(threadState);
}

void MarkObjects(GarbageCollectorState& state)
{
    // IsRoot refuses persistent objects, yet a manager read from a data file must survive, so the
    // manager in each filled slot is added as a root here.
    for (int slot = 0; slot < kManagerSlotCount; ++slot)
    {
        if (GameManager* manager = GetManagerInSlotOrNull(slot))
            MarkInstanceIDAsRoot(manager->GetInstanceID(), state);
    }

    GarbageCollectorThreadState threadState(state);
    if (state.includeManagedReferences)
    {
        // The thread state goes along as user data, so reported objects land in its pending stack.
        // The limit is the table size, since no more objects than that could be marked.
        threadState.livenessHandle = BeginScriptingLivenessCalculation(
            kClassObject, int(state.liveObjects.size()), &ReportManagedLiveObjects, &threadState);
        ScriptingLivenessFromStatics(threadState.livenessHandle);
    }
    // Set after the last push to the root list. Marks made from the statics went to the pending
    // stack and do not affect this count.
    state.remainingRoots.store(int32_t(state.roots.size()), std::memory_order_seq_cst);
    MarkFromRoots(threadState);
    // Closed only after marking is done, because each script behaviour scanned on the way extends
    // the same pass.
    if (state.includeManagedReferences)
        EndScriptingLivenessCalculation(threadState.livenessHandle);
}

void DeleteObjects(GarbageCollectorState& state)
{
    // IDs are gathered before any disable method runs, since afterwards the table's object
    // pointers may no longer be valid.
    dynamic_array<int32_t> deleteList(kMemGarbageCollector);
    dynamic_array<int32_t> behaviours(kMemGarbageCollector);
    for (const LiveObjectEntry& entry : state.liveObjects)
    {
        if (entry.IsMarked())
            continue;
        int32_t instanceID = entry.object->GetInstanceID();
        deleteList.push_back(instanceID);
        if (entry.ClassID() == kClassMonoBehaviour)
            behaviours.push_back(instanceID);
    }
    // Every disable method runs while all candidates still exist; one may destroy others, whose IDs
    // then no longer resolve and are skipped.
    for (int32_t instanceID : behaviours)
    {
        if (Object* behaviour = FindObjectInMap(instanceID))
            DisableBehaviourBeforeUnload(behaviour);
    }
    DeleteObjectsByInstanceID(deleteList.data(), deleteList.size());
}
} // namespace

int32_t GenericSlowGarbageCollector::GenerateInstanceID(int32_t instanceID, TransferMetaFlags)
{
    MarkInstanceIDAsUsed(instanceID, *m_ThreadState);
    // Returning the same ID makes the remapping transfer leave the reference as it was.
    return instanceID;
}

// References found while marking all end here. The mark is set before the entry is scanned, so a
// cycle ends: A marks B, and B's reference back to A finds it marked. The flag is updated without
// synchronisation, which relies on a single marking thread.
void MarkInstanceIDAsUsed(int32_t instanceID, GarbageCollectorThreadState& threadState)
{
    int32_t index = 0;
    LiveObjectEntry* entry = FindUnmarkedEntry(*threadState.state, instanceID, index);
    if (entry == nullptr)
        return;
    entry->flags |= LiveObjectEntry::kMarked;
    if (!SkipReferencesWhenUnloadingClassID(entry->ClassID()))
        threadState.pending.push_back(index);
}

void MarkObjectAsUsed(const Object* object, GarbageCollectorThreadState& threadState)
{
    // Null is accepted, so callers can pass the parent of a top-level transform or a missing game
    // object directly.
    if (object != nullptr)
        MarkInstanceIDAsUsed(object->GetInstanceID(), threadState);
}

void MarkComponentsAsUsed(const GameObject& gameObject, GarbageCollectorThreadState& threadState)
{
    for (const GameObject::ComponentPair& pair : gameObject.GetComponentContainer())
        MarkObjectAsUsed(pair.component, threadState);
}

void MarkGameObjectAsUsed(const Component& component, bool persistent, GarbageCollectorThreadState& threadState)
{
    // The game object of a scene component is not in the table, so looking it up would mark
    // nothing.
    if (persistent)
        MarkObjectAsUsed(component.GetGameObjectPtr(), threadState);
}

void SetUnloadMarkDependenciesFunction(int classID, UnloadMarkDependenciesFunction function)
{
    // Replaces an earlier function for the class; null brings back the generic transfer. An
    // invalid class ID is ignored.
    if (IsValidClassID(classID))
        s_FastPaths[classID] = function;
}

// Concerns only what such an object refers to: the object itself is still unloaded when nothing
// marks it. The resource manager is listed because following its path table would keep every asset
// named there loaded.
bool SkipReferencesWhenUnloadingClassID(int classID)
{
    switch (classID)
    {
    case kClassTexture:
    case kClassTexture2D:
    case kClassMesh:
    case kClassTagManager:
    case kClassRenderTexture:
    case kClassCubemap:
    case kClassMonoScript:
    case kClassTexture3D:
    case kClassAssetBundle:
    case kClassResourceManager:
    case kClassNetworkManager:
    case kClassPreloadData:
    case 158:
    case 171:
        return true;
    default:
        return false;
    }
}

void UnloadUnusedAssetsImmediate(bool includeManagedReferences)
{
    uint64_t start = NowNanoseconds();
    size_t countBefore = InstanceIDMapSize();

    GarbageCollectorState state;
    state.includeManagedReferences = includeManagedReferences;

    uint64_t phaseStart = NowNanoseconds();
    FindLiveObjects(state);
    uint64_t findTime = NowNanoseconds() - phaseStart;

    // Not timed separately, so the phases printed below add up to less than the total.
    CollectRoots(state);

    phaseStart = NowNanoseconds();
    CreateObjectMapping(state);
    uint64_t mappingTime = NowNanoseconds() - phaseStart;

    phaseStart = NowNanoseconds();
    MarkObjects(state);
    uint64_t markTime = NowNanoseconds() - phaseStart;

    // Marking should only read objects, so the map should still have its snapshot size. Only a net
    // change shows, as one load and one removal cancel out; the unloading goes on after the
    // message.
    if (InstanceIDMapSize() != state.liveCount)
        ErrorString("UnloadUnusedAssets incorrect caused some assets to load. This can easily cause deadlocks or crashes.");

    phaseStart = NowNanoseconds();
    DeleteObjects(state);
    uint64_t deleteTime = NowNanoseconds() - phaseStart;

    size_t countAfter = InstanceIDMapSize();
    uint64_t total = NowNanoseconds() - start;
    // The number is the fall in the map's size over the whole call: 500 before and 420 after
    // prints 80. Objects that disable methods create or destroy are counted in it.
    PrintToConsole("\nUnloading %d unused Assets to reduce memory usage. Loaded Objects now: %d.\n",
                   int(countBefore) - int(countAfter), int(countAfter));
    PrintToConsole("Total: %f ms (FindLiveObjects: %f ms CreateObjectMapping: %f ms MarkObjects: %f ms  DeleteObjects: %f ms)\n\n",
                   Milliseconds(total), Milliseconds(findTime), Milliseconds(mappingTime), Milliseconds(markTime),
                   Milliseconds(deleteTime));
}

/*
 * Covers the life of an object in the instance ID registry: packing its flag word, taking an ID,
 * being looked up, being deleted singly or in batches, and being read while another thread changes
 * the map. Most tests create objects through NewRegisteredObject and must delete them again,
 * because the registry and the ID counter are shared by the whole process. Persistent storage and
 * scripting are replaced by hook tables installed for one scope. The last tests run a writer
 * thread against lookups on the main thread, and an atomic counter tells the reader which entries
 * it may use.
 */
#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Objects/BatchDelete.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Tests/Runtime/Objects/ObjectTestSupport.h"

namespace
{
// Creates an object, gives it the next run-time ID and leaves it findable in the registry. The
// caller has to delete it.
TestObject* NewRegisteredObject(int classID = kClassEditorExtension)
{
    TestObject* object = NewTestObject(classID);
    TakeNextRuntimeInstanceID(*object);
    return object;
}

TEST(ObjectFlagWord, PacksLabelHideFlagsPersistenceAndClassID)
{
    TestObject object(kClassRectTransform, kMemBaseObject);
    EXPECT_EQ(0, object.GetInstanceID());
    // The class ID given to the constructor is not in the word yet; it gets there through
    // SetClassIDBits.
    EXPECT_EQ(uint32_t(kMemBaseObject), object.GetFlagWord()) << "nothing but the label before registration";

    object.SetHideFlags(0xFF); // only six bits are kept
    object.SetIsPersistent(true);
    object.SetClassIDBits(kClassRectTransform);
    EXPECT_EQ(0x3F, object.GetHideFlags());
    EXPECT_TRUE(object.IsPersistent());
    EXPECT_EQ(kClassRectTransform, object.GetClassID());
    EXPECT_EQ(kMemBaseObject, object.GetMemoryLabel());
    EXPECT_EQ(0u, object.GetFlagWord() & 0x3000u) << "reserved bits stay zero";
    // The class ID starts at bit 21, persistence is bit 20, the hide flags take bits 14 to 19,
    // bits 12 and 13 are reserved and the label sits below them. Hide flags of 0x3F thus
    // contribute 0xFC000.
    EXPECT_EQ((uint32_t(kClassRectTransform) << 21) | (1u << 20) | (0x3Fu << 14) | uint32_t(kMemBaseObject),
              object.GetFlagWord());
    EXPECT_STREQ("RectTransform", object.GetClassName());
    EXPECT_TRUE(object.IsDerivedFrom(kClassComponent));

    // Writing smaller values proves that a setter clears its old bits and leaves its neighbours
    // alone: 0x3F becomes 4, and the class ID is unchanged.
    object.SetHideFlags(4);
    object.SetIsPersistent(false);
    EXPECT_EQ(4, object.GetHideFlags());
    EXPECT_FALSE(object.IsPersistent());
    EXPECT_EQ(kClassRectTransform, object.GetClassID());
}

TEST(RuntimeInstanceIDs, StepDownByTwoAndLowerOnce)
{
    TestObject* first = NewRegisteredObject();
    TestObject* second = NewRegisteredObject();
    // An upper bound and not an exact value, since earlier tests in the same process may have used
    // up IDs. If first gets -12, second gets -14.
    EXPECT_LE(first->GetInstanceID(), -12);
    EXPECT_EQ(first->GetInstanceID() - 2, second->GetInstanceID());
    EXPECT_EQ(kClassEditorExtension, second->GetClassID());

    LowerRuntimeInstanceIDCounter();
    TestObject* third = NewRegisteredObject();
    // Again a bound for the same reason. If third gets -10002, fourth must get -10004 although the
    // counter was asked to drop again in between.
    EXPECT_LE(third->GetInstanceID(), -10002);
    LowerRuntimeInstanceIDCounter(); // already below: left alone
    TestObject* fourth = NewRegisteredObject();
    EXPECT_EQ(third->GetInstanceID() - 2, fourth->GetInstanceID());

    for (TestObject* object : {first, second, third, fourth})
        DeleteObject(object);
}

TEST(ObjectLookup, ZeroUnknownAndNegativeIDs)
{
    // Static so that the hook, a lambda without captures, can count in it. It is reset below
    // because it would otherwise keep its value when the test is repeated in one process.
    static int s_Reads;
    s_Reads = 0;
    // Value-initialised, so each hook that is not assigned stays null.
    PersistentManagerHooks hooks = {};
    hooks.readObjectForDereference = [](int, int) -> Object* {
        ++s_Reads;
        return nullptr;
    };
    ScopedPersistentHooks scoped(hooks);

    EXPECT_EQ(nullptr, DereferenceInstanceID(0));
    EXPECT_EQ(nullptr, DereferenceInstanceID(-123456));
    EXPECT_EQ(0, s_Reads) << "0 and negative IDs never ask the persistent manager";
    // A positive ID that is not in memory is the one case here that reaches the read hook.
    EXPECT_EQ(nullptr, DereferenceInstanceID(123456));
    EXPECT_EQ(1, s_Reads);
    EXPECT_FALSE(IsObjectAvailable(123456));

    TestObject* object = NewRegisteredObject();
    EXPECT_EQ(object, DereferenceInstanceID(object->GetInstanceID()));
    EXPECT_TRUE(IsObjectAvailable(object->GetInstanceID()));
    // Still one: neither the availability check nor finding an object in memory asked for a read.
    EXPECT_EQ(1, s_Reads);
    DeleteObject(object);
}

TEST(ObjectLookup, PersistentManagerAnswersForObjectsNotInMemory)
{
    static TestObject* s_OnDisk;
    s_OnDisk = NewTestObject();
    // Sets the ID without entering the object in the map, so an answer for 5000 can come only from
    // the hooks.
    s_OnDisk->SetInstanceID(5000);
    PersistentManagerHooks hooks = {};
    hooks.readObjectForDereference = [](int id, int preferredFile) -> Object* {
        // Also pins that DereferenceInstanceID passes -1 as the preferred file; with another value
        // the hook would return null.
        return id == 5000 && preferredFile == -1 ? s_OnDisk : nullptr;
    };
    hooks.findObjectWaitingForIntegration = [](int id) -> Object* { return id == 5000 ? s_OnDisk : nullptr; };
    hooks.loadObjectByInstanceID = [](int id) -> Object* { return id == 5000 ? s_OnDisk : nullptr; };
    hooks.isObjectAvailableOnDisk = [](int id) { return id == 5000; };
    ScopedPersistentHooks scoped(hooks);

    EXPECT_EQ(s_OnDisk, DereferenceInstanceID(5000));
    // The hooks return the same object, so these lines pin that an answer comes back with and
    // without loading, not which hook gave it.
    EXPECT_EQ(s_OnDisk, InstanceIDToObjectThreadSafe(5000, 0));
    EXPECT_EQ(s_OnDisk, InstanceIDToObjectThreadSafe(5000, kInstanceIDLookupNoLoad));
    EXPECT_EQ(nullptr, InstanceIDToObjectThreadSafe(5002, kInstanceIDLookupNoLoad));
    EXPECT_EQ(s_OnDisk, ResolveInstanceIDForRead(5000, true));
    EXPECT_EQ(s_OnDisk, ResolveInstanceIDForRead(5000, false));
    EXPECT_EQ(nullptr, ResolveInstanceIDForRead(0, true));
    EXPECT_TRUE(IsObjectAvailable(5000));
    // The object was never in the map, so its memory is released directly with no unregistering.
    DeleteObjectMemory(s_OnDisk);
}

TEST(ObjectLookup, WithoutPersistentManagerNothingIsOnDisk)
{
    EXPECT_EQ(nullptr, DereferenceInstanceID(777));
    EXPECT_FALSE(IsObjectAvailable(777));
}

TEST(ObjectLookup, ClearLoadedInstanceIDsZeroesOnlyThoseInMemory)
{
    TestObject* object = NewRegisteredObject();
    // One ID that is in memory, one that is not, and zero. Only the first may change.
    int32_t ids[] = {object->GetInstanceID(), 31337, 0};
    ClearLoadedInstanceIDs(ids, 3);
    EXPECT_EQ(0, ids[0]);
    EXPECT_EQ(31337, ids[1]);
    int32_t untouched[] = {object->GetInstanceID()};
    // With a count of zero the array must not be touched, even though its entry is a loaded ID
    // that would otherwise be cleared.
    ClearLoadedInstanceIDs(untouched, 0);
    EXPECT_EQ(object->GetInstanceID(), untouched[0]);
    DeleteObject(object);
}

TEST(ObjectRegistration, ASecondObjectWithTheSameIDDoesNotReplaceTheFirst)
{
    TestObject* first = NewTestObject();
    TestObject* second = NewTestObject();
    first->SetInstanceID(8888);
    second->SetInstanceID(8888);
    RegisterObjectInMapLocked(*first);
    // The entry for 8888 is taken, so this leaves the first object in place and second stays
    // outside the map.
    RegisterObjectInMapLocked(*second);
    EXPECT_EQ(first, FindObjectInMap(8888));
    DeleteObject(first);
    // Deleting the first empties the entry; second does not move up into it.
    EXPECT_EQ(nullptr, FindObjectInMap(8888));
    // Freed without unregistering, because the map never held it.
    DeleteObjectMemory(second);
}

TEST(ObjectRegistration, AnObjectWithoutIDIsNotEntered)
{
    TestObject* unnamed = NewTestObject();
    size_t before = GetInstanceIDToObjectMap().size();
    RegisterObjectInMapLocked(*unnamed);
    EXPECT_EQ(before, GetInstanceIDToObjectMap().size());
    // DeleteObject has to cope with an ID of zero as well.
    DeleteObject(unnamed);
}

// What a delete listener saw. The kind starts at -1 so that a callback that never ran can be told
// from one that did.
struct DeleteObservation
{
    int calls = 0;
    int kind = -1;
    bool foundDuringCallback = false;
};

// Looks the object up from inside the callback, which shows whether listeners run before it leaves
// the map. The observation arrives through userData and has to outlive the object.
void ObserveDelete(void* userData, Object* object, int kind)
{
    DeleteObservation& observation = *static_cast<DeleteObservation*>(userData);
    ++observation.calls;
    observation.kind = kind;
    observation.foundDuringCallback = FindObjectInMap(object->GetInstanceID()) == object;
}

TEST(ObjectDeletion, ListenersSeeTheObjectWholeThenItIsGone)
{
    TestObject* object = NewRegisteredObject();
    bool destroyed = false;
    // The object reports its destruction through this pointer. The flag lives outside the object,
    // so it can be read after the memory is gone.
    object->m_Destroyed = &destroyed;
    int id = object->GetInstanceID();
    DeleteObservation observation;
    object->AddEventCallback(&ObserveDelete, &observation);

    DeleteObject(object);

    EXPECT_EQ(1, observation.calls);
    EXPECT_EQ(kObjectWillDelete, observation.kind);
    EXPECT_TRUE(observation.foundDuringCallback);
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(nullptr, FindObjectInMap(id));
}

TEST(ObjectDeletion, CleanupRunsAfterTheObjectLeftTheMap)
{
    TestObject* object = NewRegisteredObject();
    bool destroyed = false;
    object->m_Destroyed = &destroyed;
    {
        // Unregistering is done under the registry lock. The scope ends before the memory is
        // released, so the lock is not held while freeing.
        ObjectRegistryLock lock;
        UnregisterObjectForDelete(*object);
    }
    // The object notes during its cleanup whether the map still finds it. False means the entry
    // was removed first, so other code can no longer reach a half-cleaned object by ID.
    EXPECT_FALSE(object->m_FoundDuringCleanup);
    // The ID is wiped as part of unregistering, so anyone who needs it later has to save it
    // beforehand.
    EXPECT_EQ(0, object->GetInstanceID());
    EXPECT_FALSE(destroyed) << "unregistering does not free";
    DeleteObjectMemory(object);
    EXPECT_TRUE(destroyed);
}

TEST(ObjectDeletion, PersistentObjectIsDetachedFromItsFileFirst)
{
    static std::vector<std::pair<int, int>> s_Detached;
    s_Detached.clear();
    PersistentManagerHooks hooks = {};
    // Records each call in order. The mode tells the paths apart: DeleteObject on a persistent
    // object passes 1, DeleteObjectByInstanceID passes 0.
    hooks.detachObjectFromFile = [](int id, int mode) { s_Detached.emplace_back(id, mode); };
    hooks.readObjectForDereference = [](int, int) -> Object* { return nullptr; };
    ScopedPersistentHooks scoped(hooks);

    TestObject* object = NewTestObject();
    object->SetInstanceID(6000);
    object->SetIsPersistent(true);
    RegisterObjectInMapLocked(*object);
    DeleteObject(object);
    ASSERT_EQ(1u, s_Detached.size());
    EXPECT_EQ(std::make_pair(6000, 1), s_Detached[0]);
    EXPECT_EQ(nullptr, DereferenceInstanceID(6000)) << "a deleted persistent object is not read back";

    TestObject* other = NewTestObject();
    other->SetInstanceID(6002);
    RegisterObjectInMapLocked(*other);
    // This object is not persistent, yet its ID is still detached. The list grows by one entry
    // here and by one for the absent 6004, which makes three.
    DeleteObjectByInstanceID(6002);
    DeleteObjectByInstanceID(6004); // not in memory: only forgotten
    ASSERT_EQ(3u, s_Detached.size());
    EXPECT_EQ(std::make_pair(6002, 0), s_Detached[1]);
    EXPECT_EQ(std::make_pair(6004, 0), s_Detached[2]);
    EXPECT_EQ(nullptr, FindObjectInMap(6002));
}

TEST(ObjectDeletion, NullAndAbsentDoNothing)
{
    DeleteObject(nullptr);
    DeleteObjectUnlocked(nullptr);
    DeleteObjectMemory(nullptr);
    // Runs with neither an object nor persistent hooks of its own to act on.
    DeleteObjectByInstanceID(424242);
}

// Stands for the managed half of an object. Its fields start at values the engine would not write
// on detaching, so a write of null or zero is visible. The made-up pointer is only ever compared,
// never followed.
struct WrapperState
{
    Object* nativeObject = reinterpret_cast<Object*>(1);
    int instanceID = 1;
    bool handleFreed = false;
};

TEST(ScriptingWrapper, DetachedOnDeleteSoTheManagedSideSeesItDestroyed)
{
    ScriptingHooks hooks = {};
    // The handle is an arbitrary number; the free hook checks that the same one comes back.
    hooks.createScriptingGCHandle = [](void*) -> uintptr_t { return 77; };
    hooks.freeScriptingGCHandle = [](uintptr_t handle) { EXPECT_EQ(77u, handle); };
    hooks.setWrapperNativeObject = [](void* wrapper, Object* object) {
        static_cast<WrapperState*>(wrapper)->nativeObject = object;
    };
    hooks.setWrapperInstanceID = [](void* wrapper, int id) { static_cast<WrapperState*>(wrapper)->instanceID = id; };
    ScopedScriptingHooks scoped(hooks);

    WrapperState wrapper;
    TestObject* object = NewRegisteredObject();
    // Given the real ID by hand. The ID hook would overwrite it if deletion tried to clear it, and
    // the last check would then fail.
    wrapper.instanceID = object->GetInstanceID();
    object->SetScriptingObject(&wrapper);
    EXPECT_EQ(77u, object->GetScriptingObjectHandle());
    EXPECT_EQ(&wrapper, object->GetCachedScriptingObject());
    int instanceID = object->GetInstanceID();
    DeleteObject(object);
    // Deletion went through setWrapperNativeObject with null, which is how the wrapper learns that
    // its object is gone.
    EXPECT_EQ(nullptr, wrapper.nativeObject);
    // Destroyed wrappers keep their instance ID, so two of one object still compare equal.
    EXPECT_EQ(instanceID, wrapper.instanceID);
}

TEST(ScriptingWrapper, WithoutRuntimeNoHandleIsMade)
{
    WrapperState wrapper;
    TestObject object;
    object.SetScriptingObject(&wrapper);
    // No handle can be created without the scripting hooks, and zero stands for having none.
    EXPECT_EQ(0u, object.GetScriptingObjectHandle());
    object.SetScriptingObject(nullptr);
    EXPECT_EQ(nullptr, object.GetCachedScriptingObject());
    object.SetScriptingObject(nullptr); // nothing cached: nothing happens
}

TEST(ObjectCollection, ByClassIncludesDerivedClassesAndSorts)
{
    // Three of these derive from Component and the Mesh does not. With IDs of, say, -20, -22, -24
    // and -26, ascending order gives the RectTransform at -26, the MonoBehaviour at -22 and the
    // Transform at -20.
    std::vector<TestObject*> objects = {NewRegisteredObject(kClassTransform), NewRegisteredObject(kClassMonoBehaviour),
                                        NewRegisteredObject(kClassMesh), NewRegisteredObject(kClassRectTransform)};
    dynamic_array<Object*> components(kMemTempAlloc);
    CollectObjectsOfClass(kClassComponent, components, true);
    dynamic_array<int32_t> componentIDs(kMemTempAlloc);
    CollectInstanceIDsOfClass(kClassComponent, componentIDs, true);

    // Run-time IDs go down, so ascending order is newest first.
    ASSERT_EQ(3u, components.size());
    EXPECT_EQ(objects[3], components[0]);
    EXPECT_EQ(objects[1], components[1]);
    EXPECT_EQ(objects[0], components[2]);
    ASSERT_EQ(3u, componentIDs.size());
    EXPECT_EQ(objects[3]->GetInstanceID(), componentIDs[0]);
    EXPECT_EQ(objects[0]->GetInstanceID(), componentIDs[2]);

    dynamic_array<int32_t> everything(kMemTempAlloc);
    CollectInstanceIDsOfClass(kClassObject, everything, false);
    // A lower bound, since the process may hold other objects besides these four.
    EXPECT_GE(everything.size(), 4u);
    for (TestObject* object : objects)
        DeleteObject(object);
}

// Shared by the two callbacks below: First logs 1 and Second logs 2, so the vector shows the order
// of calls.
struct CallLog
{
    std::vector<int> calls;
    Object* removeTarget = nullptr;
};

void First(void* userData, Object* object, int)
{
    CallLog& log = *static_cast<CallLog*>(userData);
    log.calls.push_back(1);
    object->RemoveEventCallback(&First, userData); // removing itself mid-walk is safe
}

void Second(void* userData, Object* object, int)
{
    CallLog& log = *static_cast<CallLog*>(userData);
    log.calls.push_back(2);
    // Puts First back once it has removed itself, and does nothing while it is still listed. New
    // callbacks go to the front, which the walk has already passed.
    if (!object->HasEventCallback(&First, &log))
        object->AddEventCallback(&First, userData); // added during the walk: not called in it
}

TEST(EventCallbacks, RemoveSelfAndAddDuringInvoke)
{
    TestObject object;
    CallLog log;
    object.AddEventCallback(&First, &log);
    object.AddEventCallback(&Second, &log);
    EXPECT_TRUE(object.HasEventCallback(&First, &log));
    EXPECT_FALSE(object.HasEventCallback(&First, nullptr));

    // The list is Second, First. Second finds First still present and adds nothing, then First
    // logs itself and leaves.
    object.InvokeEventCallbacks(kObjectBecameVisible);
    EXPECT_EQ((std::vector<int>{2, 1}), log.calls) << "front to back, newest first";
    log.calls.clear();

    // Only Second is listed now. It logs 2 and puts First at the front, too late for this walk.
    object.InvokeEventCallbacks(kObjectBecameVisible);
    EXPECT_EQ(std::vector<int>{2}, log.calls) << "First, added by Second during the walk, is not called in it";
    log.calls.clear();

    // First leads this time and removes itself, then Second runs and adds it again. First is
    // therefore listed once more when the walk ends and has to be removed below.
    object.InvokeEventCallbacks(kObjectBecameVisible);
    EXPECT_EQ((std::vector<int>{1, 2}), log.calls);

    object.RemoveEventCallback(&Second, &log);
    object.RemoveEventCallback(&Second, &log); // absent: nothing
    object.RemoveEventCallback(&First, &log);
    log.calls.clear();
    object.InvokeEventCallbacks(kObjectBecameVisible);
    EXPECT_TRUE(log.calls.empty());
}

TEST(BatchDelete, UnregistersAtOnceAndFreesOnTheDeletionThread)
{
    DeleteBatch batch;
    BeginDeleteBatch(batch, 1000);
    // The request for 1000 is cut to 256, the most one batch holds.
    EXPECT_EQ(256, batch.capacity);
    std::vector<int> ids;
    // Written by the deletion thread, so it may be read only after WaitForBatchDeletes and must
    // not go out of scope before then.
    bool destroyed[3] = {};
    for (int i = 0; i < 3; ++i)
    {
        TestObject* object = NewRegisteredObject();
        object->m_Destroyed = &destroyed[i];
        ids.push_back(object->GetInstanceID());
        AddToDeleteBatch(batch, object);
    }
    AddToDeleteBatch(batch, nullptr); // empty slots are skipped
    // Takes the objects out of the map on this thread and hands them over for freeing. Lookups
    // fail from here on, whether or not the memory has been released yet.
    UnregisterBatchForDelete(batch);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(nullptr, FindObjectInMap(ids[i]));
    WaitForBatchDeletes();
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(destroyed[i]);
}

TEST(BatchDelete, AFullBatchIsFinishedAndANewOneBegun)
{
    DeleteBatch batch;
    BeginDeleteBatch(batch, 1);
    TestObject* first = NewRegisteredObject();
    TestObject* second = NewRegisteredObject();
    int firstID = first->GetInstanceID();
    int before = GetFinishedDeleteBatchCount();
    AddToDeleteBatch(batch, first);
    AddToDeleteBatch(batch, second);
    // The first object fills the batch of one. By the time the second is in, that batch has been
    // finished without an explicit call and its object is out of the map.
    EXPECT_EQ(before + 1, GetFinishedDeleteBatchCount());
    EXPECT_EQ(nullptr, FindObjectInMap(firstID));
    // The new batch holds only the second object and has the full capacity, not the one asked for
    // at the start. It still has to be finished by hand below.
    EXPECT_EQ(1, batch.count);
    EXPECT_EQ(256, batch.capacity);
    UnregisterBatchForDelete(batch);
    WaitForBatchDeletes();
}

TEST(BatchDelete, PersistentObjectsAreDetachedFromTheirFileFirst)
{
    static std::vector<std::pair<int, int>> detached;
    detached.clear();
    PersistentManagerHooks hooks = {};
    hooks.detachObjectFromFile = [](int instanceID, int mode) { detached.push_back({instanceID, mode}); };
    ScopedPersistentHooks scoped(hooks);

    TestObject* object = NewRegisteredObject();
    object->SetIsPersistent(true);
    int id = object->GetInstanceID();
    DeleteBatch batch;
    BeginDeleteBatch(batch, 1);
    AddToDeleteBatch(batch, object);
    UnregisterBatchForDelete(batch);
    WaitForBatchDeletes();
    // The batch path detaches with mode 1, the same as DeleteObject does for a persistent object.
    EXPECT_EQ((std::vector<std::pair<int, int>>{{id, 1}}), detached);
}

TEST(ImmediateDestroyGuard, IsAProcessWideFlag)
{
    EXPECT_FALSE(IsImmediateDestroyDisallowed());
    SetDisallowImmediateDestroy(true);
    EXPECT_TRUE(IsImmediateDestroyDisallowed());
    // Cleared again because a flag left set would make later tests refuse immediate destruction.
    SetDisallowImmediateDestroy(false);
    EXPECT_FALSE(IsImmediateDestroyDisallowed());
}

// Another thread creates run-time objects (which registers them and grows the map) while this one
// resolves IDs. Unlocked lookups would read a bucket array that a growth has freed; the sanitizer
// build turns that into a failure.
TEST(ObjectRegistryThreads, LookupsWhileAnotherThreadInserts)
{
    constexpr int kCount = 150000; // enough to grow the map past its first size
    // Sized up front, so the loader fills elements in place and the vector never reallocates under
    // the reader.
    std::vector<TestObject*> created(kCount);
    std::atomic<int> published{0};
    std::thread loader([&] {
        for (int i = 0; i < kCount; ++i)
        {
            created[i] = NewRegisteredObject();
            // Stored after the object is registered and its slot is written. The release here
            // pairs with the acquire in the reader, so seeing i + 1 guarantees that created[i] is
            // complete.
            published.store(i + 1, std::memory_order_release);
        }
    });
    size_t found = 0;
    size_t lookups = 0;
    while (published.load(std::memory_order_acquire) < kCount)
    {
        int count = published.load(std::memory_order_acquire);
        // Nothing is published yet, and count - 1 would index before the first element.
        if (count == 0)
            continue;
        // Looks up the newest published object, the one most likely to meet a map that is growing.
        // The loader never deletes, so each lookup has to succeed.
        found += FindObjectInMap(created[count - 1]->GetInstanceID()) == created[count - 1];
        ++lookups;
    }
    loader.join();
    EXPECT_EQ(lookups, found);
    // Confirms that the map really grew; otherwise the run would not have exercised the case it is
    // meant for.
    EXPECT_GT(GetInstanceIDToObjectMap().bucket_count(), InstanceIDToObjectMap::kInitialBuckets);
    for (TestObject* object : created)
        DeleteObject(object);
}
// The main thread reads the map without the lock. Another thread deletes objects and creates new ones,
// so buckets go from one ID to the deleted marker to another ID (and the map rebuilds itself to drop
// the markers) while lookups run: a lookup answers its own object or null, never another object.
TEST(ObjectRegistryThreads, LookupsWhileAnotherThreadDeletesAndReinserts)
{
    // These objects live through the whole run, so a lookup that misses one counts as wrong, not
    // just one that finds something else.
    constexpr int kStable = 2000;
    constexpr int kRounds = 40000;
    constexpr int kKept = 64;
    std::vector<TestObject*> stable(kStable);
    for (TestObject*& object : stable)
        object = NewRegisteredObject();
    // Keeps the ID beside the pointer, so the reader can look an object up without reading from
    // memory that may already be freed.
    struct Created
    {
        int32_t instanceID;
        Object* object;
    };
    std::vector<Created> created(kRounds);
    std::atomic<int> published{0};
    std::thread churn([&] {
        for (int i = 0; i < kRounds; ++i)
        {
            TestObject* object = NewRegisteredObject();
            created[i] = {object->GetInstanceID(), object};
            published.store(i + 1, std::memory_order_release);
            // Trails the insertions by 64: round 64 deletes object 0. Inserts and deletes thus
            // alternate, and the reader's window covers objects that are about to go.
            if (i >= kKept)
                DeleteObject(created[i - kKept].object);
        }
        // The loop above stops with the last 64 objects alive, so they are deleted here.
        for (int i = kRounds - kKept; i < kRounds; ++i)
            DeleteObject(created[i].object);
    });
    size_t wrong = 0;
    size_t lookups = 0;
    // Starting at zero makes the body run at least once, even if the other thread is already done.
    // The counter is read again only after a full pass over the stable objects.
    for (int count = 0; count < kRounds; count = published.load(std::memory_order_acquire))
    {
        for (int i = 0; i < kStable; i += 7)
        {
            wrong += FindObjectInMap(stable[i]->GetInstanceID()) != stable[i];
            // Objects the other thread created lately and may be deleting now. Only compared, never
            // touched: one found may be gone the moment the lookup returns.
            if (count > 0)
            {
                // Walks back from the newest entry within the last 64, or within all of them while
                // there are fewer. With a count of 10 the index runs from 9 down to 0; with 1000
                // it runs from 999 down to 936.
                const Created& recent = created[count - 1 - i % (count < kKept ? count : kKept)];
                Object* found = FindObjectInMap(recent.instanceID);
                // Null is a correct answer, since the object may have been deleted already. Only a
                // different object counts as wrong.
                wrong += found != nullptr && found != recent.object;
            }
            lookups += 2;
        }
    }
    churn.join();
    EXPECT_EQ(0u, wrong) << "of " << lookups << " lookups";
    for (TestObject* object : stable)
        DeleteObject(object);
}
} // namespace

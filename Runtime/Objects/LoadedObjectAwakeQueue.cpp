/*
 * Objects are sorted into buckets when added and awakened bucket by bucket later. Registration
 * works on the queued pointers, while awakening resolves each instance ID afresh, because waking
 * one object may destroy another. Freshly read objects therefore need RegisterObjects before
 * awakening, or their IDs may not resolve. Awakening does not empty the queue; reusing it takes a
 * Clear.
 */
#include "Runtime/Objects/LoadedObjectAwakeQueue.h"

#include <algorithm>

#include "Runtime/Objects/ClassID.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectHooks.h"
#include "Runtime/Objects/ObjectRegistry.h"

namespace
{
bool (*s_TransformHasParent)(Object&) = nullptr;

// Not registered in this build, but stored files may hold it and it keeps its bucket.
constexpr int kClassID50 = 50;
} // namespace

void SetAwakeQueueTransformParentQuery(bool (*hasParent)(Object& transform))
{
    s_TransformHasParent = hasParent;
}

LoadedObjectAwakeQueue::LoadedObjectAwakeQueue(MemoryLabel label)
{
    for (dynamic_array<Entry>& bucket : m_Buckets)
        bucket = dynamic_array<Entry>(label);
}

// The order of the tests matters: the narrower component classes must come before the general
// Component test, which would otherwise claim them for bucket 5.
int LoadedObjectAwakeQueue::BucketForClass(int classID, Object& object)
{
    if (classID == kClassAnimator)
        return 7;
    if (classID == kClassMonoBehaviour)
        return 9;
    if (classID == kClassTerrainData)
        return 8;
    if (classID == kClassID50 || classID == kClassRigidbody)
        return 2;
    if (IsDerivedFromClassID(classID, kClassCollider2D))
        return 3;
    if (classID == kClassCanvas)
        return 4;
    // A transform with a parent fails this test and falls through to bucket 5, so child transforms
    // wake before the roots in bucket 6. The parent is asked for at the time of Add; reparenting
    // later does not move the entry.
    if (IsDerivedFromClassID(classID, kClassTransform) && !(s_TransformHasParent && s_TransformHasParent(object)))
        return 6;
    if (classID == kClassGameObject || IsDerivedFromClassID(classID, kClassComponent))
        return 5;
    if (IsDerivedFromClassID(classID, kClassGameManager))
        return 0;
    return 1;
}

void LoadedObjectAwakeQueue::Reserve(size_t count)
{
    // Bucket 0 is left to grow on demand. The room is per bucket: a count of 100 reserves 900
    // entries, 14,400 bytes with 8-byte pointers.
    for (int bucket = 1; bucket < kBucketCount; ++bucket)
        m_Buckets[bucket].Reserve(count);
}

void LoadedObjectAwakeQueue::Add(Object& object)
{
    int classID = object.GetClassID();
    m_Buckets[BucketForClass(classID, object)].push_back(Entry{&object, object.GetInstanceID(), classID});
}

void LoadedObjectAwakeQueue::RegisterObjects()
{
    ObjectRegistryLock lock;
    for (dynamic_array<Entry>& bucket : m_Buckets)
    {
        // The stored pointer is used without a lookup, so each queued object must still be alive
        // here.
        for (Entry& entry : bucket)
            SetClassIDBitsAndRegister(*entry.object);
    }
}

void LoadedObjectAwakeQueue::AwakeBucket(int bucket, AwakeMode mode, bool checkConsistency)
{
    // The ID is resolved again in each pass, since an earlier pass or an earlier entry may have
    // deleted the object. Code called from here must not add to this bucket: growth would move the
    // entries under the loop.
    if (checkConsistency)
    {
        // Every game object lets go of the components it lists but does not own before any of them
        // merges (and deletes) surplus transforms: two game objects may list the same transform.
        for (const Entry& entry : m_Buckets[bucket])
        {
            // The queued class ID spares other kinds the lookup; the object found is then tested
            // again before the cast.
            Object* object = entry.classID == kClassGameObject ? DereferenceInstanceID(entry.instanceID) : nullptr;
            if (object != nullptr && object->GetClassID() == kClassGameObject)
                static_cast<GameObject*>(object)->CheckComponentList();
        }
        for (const Entry& entry : m_Buckets[bucket])
        {
            if (Object* object = DereferenceInstanceID(entry.instanceID))
                object->CheckConsistency();
        }
    }
    for (const Entry& entry : m_Buckets[bucket])
    {
        if (Object* object = DereferenceInstanceID(entry.instanceID))
            object->Awake(mode);
    }
}

namespace
{
// A light sort key; index leads back to the full entry in the unsorted bucket.
struct OrderKey
{
    int order;
    int32_t instanceID;
    uint32_t index;
};

// Ascending execution order; equal orders by instance ID, larger first. The order is read once per
// entry, from the object its ID resolves to now (the queued pointer may have been deleted since).
void SortBehavioursByExecutionOrder(dynamic_array<LoadedObjectAwakeQueue::Entry>& behaviours)
{
    dynamic_array<OrderKey> keys(kMemTempAlloc);
    keys.Reserve(behaviours.size());
    for (size_t i = 0; i < behaviours.size(); ++i)
    {
        Object* object = FindObjectInMap(behaviours[i].instanceID);
        // A vanished object or a non-script behaviour counts as order 0.
        int order = object && object->IsScriptBehaviour() ? GetScriptExecutionOrder(object) : 0;
        keys.push_back(OrderKey{order, behaviours[i].instanceID, uint32_t(i)});
    }
    std::sort(keys.begin(), keys.end(), [](const OrderKey& a, const OrderKey& b) {
        // Entries (order 0, ID -12), (0, -10) and (-5, 40) come out as 40, -10, -12.
        return a.order != b.order ? a.order < b.order : a.instanceID > b.instanceID;
    });
    // The indices refer to the original positions, so the result is built in a second array before
    // it replaces the bucket.
    dynamic_array<LoadedObjectAwakeQueue::Entry> sorted(kMemTempAlloc);
    sorted.Reserve(behaviours.size());
    for (const OrderKey& key : keys)
        sorted.push_back(behaviours[key.index]);
    behaviours.AssignRange(sorted.begin(), sorted.end());
}
} // namespace

void LoadedObjectAwakeQueue::AwakeObjects(AwakeMode mode)
{
    for (int bucket = 0; bucket < kBucketCount; ++bucket)
    {
        // Sorting waits until buckets 0 to 8 are awake, so execution orders are read after any
        // changes those made.
        if (bucket == 9)
            SortBehavioursByExecutionOrder(m_Buckets[bucket]);
        AwakeBucket(bucket, mode);
    }
}

void LoadedObjectAwakeQueue::SortBucketByInstanceID(int bucket, AwakeMode mode, bool checkConsistency)
{
    if (bucket < 0 || bucket >= kBucketCount)
        return;
    dynamic_array<Entry>& entries = m_Buckets[bucket];
    // Awakening no longer depends on the order of adding. This applies to bucket 9 too, where
    // execution order is ignored on this path.
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.instanceID < b.instanceID; });
    AwakeBucket(bucket, mode, checkConsistency);
}

void LoadedObjectAwakeQueue::AwakeObjectsByInstanceID(AwakeMode mode, bool checkConsistency)
{
    // Checking is per bucket, so objects in bucket 0 are already awake when those in bucket 1 are
    // checked.
    for (int bucket = 0; bucket < kBucketCount; ++bucket)
        SortBucketByInstanceID(bucket, mode, checkConsistency);
}

void LoadedObjectAwakeQueue::ClearBucket(int bucket)
{
    if (bucket >= 0 && bucket < kBucketCount)
        m_Buckets[bucket].clear();
}

void LoadedObjectAwakeQueue::Clear()
{
    for (int bucket = 0; bucket < kBucketCount; ++bucket)
        ClearBucket(bucket);
}

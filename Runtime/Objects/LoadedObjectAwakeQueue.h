#pragma once
// Collects objects that were read or activated and brings them to life in a fixed order of kinds:
// registers them in the instance-ID map, then calls Awake bucket by bucket. Bucket of an object of
// class c (first match):
//
//   bucket 7  c is Animator                     bucket 4  c is Canvas
//   bucket 9  c is MonoBehaviour                bucket 6  c derives from Transform, no parent
//   bucket 8  c is TerrainData                  bucket 5  GameObject, or c derives from Component
//   bucket 2  c is 50 or Rigidbody              bucket 0  c derives from GameManager
//   bucket 3  c derives from Collider2D         bucket 1  anything else
//
// Awakening walks buckets 0 to 9: managers and settings first, script behaviours last.
// A queue belongs to one thread at a time. RegisterObjects takes the object-registry lock itself;
// awakening takes no lock of its own.
#include <cstdint>

#include "Runtime/Core/Memory/dynamic_array.h"

class Object;
enum AwakeMode : int; // Object.h

class LoadedObjectAwakeQueue
{
public:
    static constexpr int kBucketCount = 10;

    struct Entry
    {
        Object* object;
        int32_t instanceID;
        int32_t classID;
    };

    explicit LoadedObjectAwakeQueue(MemoryLabel label);

    static int BucketForClass(int classID, Object& object);

    // Room for count entries in each of the buckets 1 to 9.
    void Reserve(size_t count);
    // Appends the object with its instance ID and the class ID of its flag word.
    void Add(Object& object);
    // Under the object-registry lock, every entry in bucket order: class-ID bits refreshed, map entry.
    void RegisterObjects();
    // Buckets 0 to 9; bucket 9 first sorted by script execution order ascending, equal orders by
    // instance ID descending; the others in insertion order. Each entry is fetched by its instance ID
    // (an entry that no longer resolves is skipped) and awakened with mode.
    void AwakeObjects(AwakeMode mode);
    // Every bucket sorted by instance ID ascending, then awakened with mode. Loaders pass
    // checkConsistency: each bucket's objects are repaired (CheckConsistency) before any of them wakes,
    // so that data read from a file never reaches Awake, or later the destruction, unrepaired.
    void AwakeObjectsByInstanceID(AwakeMode mode, bool checkConsistency = false);
    // One bucket alone, in the same way.
    void SortBucketByInstanceID(int bucket, AwakeMode mode, bool checkConsistency = false);
    void ClearBucket(int bucket);
    void Clear();

    const dynamic_array<Entry>& GetBucket(int bucket) const { return m_Buckets[bucket]; }

private:
    void AwakeBucket(int bucket, AwakeMode mode, bool checkConsistency = false);

    dynamic_array<Entry> m_Buckets[kBucketCount];
};

// Whether a transform has a parent, installed by the transform module; without it every transform
// counts as a root.
void SetAwakeQueueTransformParentQuery(bool (*hasParent)(Object& transform));

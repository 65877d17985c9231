#pragma once
// The process-wide table from instance ID to object: every reference between objects is resolved
// through it, so a lookup must stay one hash and (in the common case) one bucket. A flat
// open-addressing table (sparsehash's dense hash map) pre-sized to 131072 buckets so that loading a
// scene does not rebuild it. -1 and -2 are its empty and deleted markers and are never instance IDs.
//
// The map has no lock of its own: ObjectRegistryMutex (ObjectRegistry.h) guards it, for lookups too,
// because another thread may insert and a growth frees the bucket array under a reader.
#include <cstddef>
#include <cstdint>
#include <utility>

#include <sparsehash/dense_hash_map>

#include "Runtime/Core/Utilities/DenseHashAllocator.h"

class Object;

// Robert Jenkins' 32-bit integer hash, six-step form: negative (run-time) and positive (loaded) IDs
// spread alike.
struct InstanceIDHash
{
    size_t operator()(int32_t key) const
    {
        uint32_t h = uint32_t(key);
        h = (h + 0x7ed55d16u) + (h << 12);
        h = (h ^ 0xc761c23cu) ^ (h >> 19);
        h = (h + 0x165667b1u) + (h << 5);
        h = (h + 0xd3a2646cu) ^ (h << 9);
        h = (h + 0xfd7046c5u) + (h << 3);
        h = (h ^ 0xb55a4f09u) ^ (h >> 16);
        return h;
    }
};

class InstanceIDToObjectMap
{
public:
    typedef google::dense_hash_map<int32_t, Object*, InstanceIDHash, std::equal_to<int32_t>,
                                   dense_hash_allocator<std::pair<const int32_t, Object*>, kMemSTL>>
        Table;
    typedef Table::const_iterator const_iterator;

    static constexpr int32_t kEmptyKey = -1;
    static constexpr int32_t kDeletedKey = -2;
    static constexpr size_t kInitialBuckets = 131072;

    InstanceIDToObjectMap();

    // The entry of the ID, or end(). An empty map answers at once, without hashing.
    const_iterator Find(int32_t instanceID) const;
    // The object of the ID, or null.
    Object* FindObject(int32_t instanceID) const;
    // False when the ID is already present (the first object stays) or is a marker value.
    bool Insert(int32_t instanceID, Object* object);
    // False when the ID was absent.
    bool Erase(int32_t instanceID);

    const_iterator begin() const { return m_Table.begin(); }
    const_iterator end() const { return m_Table.end(); }
    size_t size() const { return m_Table.size(); }
    size_t bucket_count() const { return m_Table.bucket_count(); }

private:
    Table m_Table;
};

#pragma once
// Results of the particle collision module's world queries, remembered per voxel cell and main
// direction of travel, so particles crossing the same cell the same way share one query. Cells are
// cellSize wide and 4 x cellSize tall; the direction is reduced to the dominant signed axis (ties go
// to x, then y). Entries are never removed one by one: the owner clears the whole cache.
//
// Lookups and stores are constant time on average (the table stays at most half full). Owned and
// used by one thread at a time. Positions and directions are three floats (x, y, z).
#include <cstdint>

#include <sparsehash/dense_hash_map>

#include "Runtime/Core/Utilities/DenseHashAllocator.h"

// The query result the module stores: opaque to the cache, returned unchanged.
struct ParticleCollisionCacheData
{
    uint8_t bytes[16];
};

class ParticleCollisionCache
{
public:
    ParticleCollisionCache();

    // Inserts or overwrites the entry of the cell and direction. False only for the one cell whose
    // key is the table's reserved empty key (all three cell coordinates at the int32 maximum, moving
    // along +x), which cannot be stored.
    bool Store(const float* position, const float* direction, const ParticleCollisionCacheData& data, int32_t first,
               int32_t second, float cellSize);
    // True with the stored data when the cell and direction have an entry; outputs untouched otherwise.
    bool Find(const float* position, const float* direction, float cellSize, ParticleCollisionCacheData& data,
              int32_t& first, int32_t& second) const;
    // Back to an empty table of 32 buckets.
    void Clear();

    size_t GetCount() const { return m_Table.size(); }
    size_t GetBucketCount() const { return m_Table.bucket_count(); }

    // The 64-bit key of a position, direction and cell size.
    static uint64_t ComputeKey(const float* position, const float* direction, float cellSize);

private:
    struct Entry
    {
        ParticleCollisionCacheData data;
        int32_t first;
        int32_t second;
    };
    struct KeyHasher
    {
        size_t operator()(uint64_t key) const { return size_t(key >> 32); }
    };
    typedef google::dense_hash_map<uint64_t, Entry, KeyHasher, std::equal_to<uint64_t>,
                                   dense_hash_allocator<std::pair<const uint64_t, Entry>, kMemSTL>>
        Table;

    static Table MakeEmptyTable();

    Table m_Table;
};

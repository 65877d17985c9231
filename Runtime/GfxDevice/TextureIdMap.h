#pragma once
// TextureIdMap: the process-wide map from a device texture id to the backend's record of it (a
// pointer). Every backend looks its textures up here on every bind, so it is a flat open-addressing
// table rather than a node map:
//
//   bucket = { int32 key, (4 bytes padding), void* value }   16 bytes
//   key -1 = empty, key -2 = deleted (an erased entry keeps its bucket until the next rebuild)
//
// The bucket count is a power of two, at least 32. An insertion that would take more than half of the
// buckets (live or deleted) rebuilds the table first, at the smallest size that keeps the live ones
// below half. An erasure never moves anything: it leaves a deleted marker and marks a shrink as
// pending; the next insertion then halves the table while the live entries fill less than a fifth of
// it (never below 32) before it checks for growth. ShrinkToFit drops the markers at once.
// Consecutive ids sit in consecutive buckets (the ids come from one counter), so runs of new ids
// and rebuilds write memory front to back. Probing is triangular (1, 2, 3, ... steps), which visits
// every bucket of a power-of-two table. A table of 2 MB or more sits on huge pages where the system
// grants them (a few page faults per rebuild instead of thousands, and fewer TLB misses on finds).
//
// The ids -1 and -2 cannot be stored (they are the table's markers); texture ids come from
// GfxDevice::CreateTextureID and are always positive.
//
// No lock: main thread (the thread that drives the device). Created by InitializeGfxDevice.
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Memory/MemoryLabel.h"

class TextureIdMap
{
public:
    static constexpr int32_t kEmptyKey = -1;
    static constexpr int32_t kDeletedKey = -2;
    static constexpr size_t kMinBuckets = 32;

    explicit TextureIdMap(MemoryLabel label);
    ~TextureIdMap();
    TextureIdMap(const TextureIdMap&) = delete;
    TextureIdMap& operator=(const TextureIdMap&) = delete;

    // The record of an id; null when the id is absent.
    void* Find(int32_t key) const;
    bool Contains(int32_t key) const;
    // Inserts or overwrites; false (nothing stored) for the two marker keys.
    bool Set(int32_t key, void* value);
    // Inserts only when absent; false when present or a marker key.
    bool InsertUnique(int32_t key, void* value);
    // Removes an id; false when it was absent.
    bool Erase(int32_t key);
    // Rebuilds at the smallest size that holds the live entries when deleted markers remain.
    void ShrinkToFit();
    // Calls visit(key, value) for every live entry, in bucket order; visit must not insert or erase.
    template <class Visit> void ForEach(Visit&& visit) const
    {
        for (size_t i = 0; i < m_BucketCount; ++i)
            if (m_Buckets[i].key != kEmptyKey && m_Buckets[i].key != kDeletedKey)
                visit(m_Buckets[i].key, m_Buckets[i].value);
    }

    size_t Size() const { return m_Live; }
    size_t BucketCount() const { return m_BucketCount; }
    size_t DeletedCount() const { return m_Deleted; }

private:
    struct Bucket
    {
        int32_t key;
        void* value;
    };

    static size_t BucketsFor(size_t entries);
    size_t FindBucket(int32_t key) const; // m_BucketCount when absent
    void ResizeForInsert(size_t adding);
    void MaybeShrink();
    void Rehash(size_t bucketCount);

    MemoryLabel m_Label;
    void* m_Block; // the allocation; the buckets may start inside it on a huge-page boundary
    Bucket* m_Buckets;
    size_t m_BucketCount;
    size_t m_Live;
    size_t m_Deleted;
    bool m_ShrinkPending;
};

// The process-wide map; null before CreateTextureIdMap.
TextureIdMap* GetTextureIdMap();
// Creates the process-wide map at its smallest size (replacing an earlier one). Device start-up.
void CreateTextureIdMap();
void DestroyTextureIdMap();

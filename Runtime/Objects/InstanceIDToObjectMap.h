#pragma once
// The process-wide table from instance ID to object: every reference between objects is resolved
// through it, so a lookup must stay one hash and (in the common case) one bucket. A flat
// open-addressing table, 16 bytes a bucket (the ID and the object), Fibonacci-hashed (BucketOf; the
// Jenkins hash below is kept for the containers that key by instance ID elsewhere), with triangular
// probing, grown
// by doubling at half load and never shrunk; it starts at 131072 buckets so that loading a scene does
// not rebuild it. -1 and -2 are its empty and deleted markers and are never instance IDs.
//
// Threads. Changes (Insert, Erase) are made under ObjectRegistryMutex (ObjectRegistry.h); so are
// Find, FindObject and iteration. FindObjectConcurrent alone may run without the lock, on one thread
// at a time (the registry gives it to the main thread), while another thread changes the table:
// buckets are atomics, every change is bracketed by a sequence counter that the reader checks (it
// reads again when a change overlapped it), and a bucket array that a growth replaced is not freed
// until the reader's next call, since it may still be reading it.
#include <atomic>
#include <cstddef>
#include <cstdint>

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
    static constexpr int32_t kEmptyKey = -1;
    static constexpr int32_t kDeletedKey = -2;
    static constexpr size_t kInitialBuckets = 131072;

    struct Bucket
    {
        std::atomic<int32_t> key;
        std::atomic<Object*> object;
    };
    // A bucket array with its size in front, replaced as one unit when the table grows.
    struct Buckets
    {
        size_t mask;
        int shift;        // 32 - log2(bucket count), for BucketOf
        Buckets* retired; // an older array waiting to be freed
        Bucket* At() { return reinterpret_cast<Bucket*>(this + 1); }
    };
    struct Entry
    {
        int32_t first;
        Object* second;
    };

    // Visits the live buckets in array order. Caller holds the registry lock.
    class const_iterator
    {
    public:
        const_iterator(const Bucket* at, const Bucket* end) : m_At(at), m_End(end) { SkipEmptyAndDeleted(); }
        Entry operator*() const { return {Key(), m_At->object.load(std::memory_order_relaxed)}; }
        struct Arrow
        {
            Entry entry;
            const Entry* operator->() const { return &entry; }
        };
        Arrow operator->() const { return {**this}; }
        const_iterator& operator++()
        {
            ++m_At;
            SkipEmptyAndDeleted();
            return *this;
        }
        bool operator==(const const_iterator& other) const { return m_At == other.m_At; }
        bool operator!=(const const_iterator& other) const { return m_At != other.m_At; }

    private:
        int32_t Key() const { return m_At->key.load(std::memory_order_relaxed); }
        void SkipEmptyAndDeleted()
        {
            while (m_At != m_End && (Key() == kEmptyKey || Key() == kDeletedKey))
                ++m_At;
        }
        const Bucket* m_At;
        const Bucket* m_End;
    };

    InstanceIDToObjectMap();
    ~InstanceIDToObjectMap();
    InstanceIDToObjectMap(const InstanceIDToObjectMap&) = delete;
    InstanceIDToObjectMap& operator=(const InstanceIDToObjectMap&) = delete;

    // The entry of the ID, or end(). An empty map answers at once, without hashing.
    const_iterator Find(int32_t instanceID) const;
    // The object of the ID, or null.
    Object* FindObject(int32_t instanceID) const;
    // The same without the lock, for the one thread allowed to (see above).
    Object* FindObjectConcurrent(int32_t instanceID);
    // False when the ID is already present (the first object stays) or is a marker value.
    bool Insert(int32_t instanceID, Object* object);
    // False when the ID was absent.
    bool Erase(int32_t instanceID);

    // Bumped twice by every change (odd while one is under way): the same even value read twice means
    // no entry was inserted or erased in between. Any thread.
    uint32_t ChangeSequence() const { return m_Sequence.load(std::memory_order_acquire); }

    const_iterator begin() const;
    const_iterator end() const;
    size_t size() const { return m_Size; }
    size_t bucket_count() const { return m_Buckets.load(std::memory_order_relaxed)->mask + 1; }

private:
    // Where an ID's probe starts: Fibonacci hashing (the top bits of the ID times 2^32 / golden ratio).
    // It spreads the IDs the engine hands out (runs stepping by 2) as evenly as a mixing hash, in
    // one multiplication instead of a chain of eighteen dependent steps, which on a lookup is most of
    // the time not spent waiting for memory.
    static size_t BucketOf(int32_t key, const Buckets* buckets)
    {
        return size_t((uint32_t(key) * 0x9E3779B9u) >> buckets->shift) & buckets->mask;
    }
    static Buckets* CreateBuckets(size_t count);
    static void FreeBuckets(Buckets* buckets);
    // The bucket holding the ID, or null.
    static Bucket* Lookup(Buckets* buckets, int32_t instanceID);
    void Rebuild(size_t count);
    void BeginChange() { m_Sequence.fetch_add(1, std::memory_order_acq_rel); }
    void EndChange() { m_Sequence.fetch_add(1, std::memory_order_release); }
    void FreeRetired();

    std::atomic<Buckets*> m_Buckets;
    std::atomic<Buckets*> m_Retired;
    std::atomic<uint32_t> m_Sequence; // odd while a change is under way
    size_t m_Size;                    // live entries
    size_t m_Deleted;                 // buckets holding the deleted marker
};

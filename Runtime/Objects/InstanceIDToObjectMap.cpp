/*
 * Maps instance IDs to objects in an open-addressing hash table that one other thread may read
 * without a lock. Changes to the table are bracketed by a sequence number, and the concurrent
 * lookup repeats until it sees the same even number before and after its search. Growing builds a
 * new array and puts the old one on a retired list, which the reader empties at the start of a
 * later lookup, when it can no longer be inside those arrays. The other methods load the array
 * without such checks and belong to the changing side.
 */
#include "Runtime/Objects/InstanceIDToObjectMap.h"

#include <new>

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Threads/SpinWait.h"

InstanceIDToObjectMap::InstanceIDToObjectMap()
    : m_Buckets(CreateBuckets(kInitialBuckets)), m_Retired(nullptr), m_Sequence(0), m_Size(0), m_Deleted(0)
{
}

InstanceIDToObjectMap::~InstanceIDToObjectMap()
{
    // No concurrent lookup may be running by now: both the retired arrays and the current one are
    // freed.
    FreeRetired();
    FreeBuckets(m_Buckets.load(std::memory_order_relaxed));
}

// The count must be a power of two, since count - 1 serves as the index mask. The shift is 32 less
// the base-2 logarithm of the count, so 64 buckets give 26. Header and buckets share one
// allocation, which is why FreeBuckets makes a single call.
InstanceIDToObjectMap::Buckets* InstanceIDToObjectMap::CreateBuckets(size_t count)
{
    void* memory = AllocateWithLabel(sizeof(Buckets) + sizeof(Bucket) * count, 16, kMemSTL, kAllocateNone, __FILE__,
                                     __LINE__);
    int shift = 32;
    for (size_t size = count; size > 1; size >>= 1)
        --shift;
    Buckets* buckets = new (memory) Buckets{count - 1, shift, nullptr};
    Bucket* at = buckets->At();
    for (size_t i = 0; i < count; ++i)
    {
        new (&at[i].key) std::atomic<int32_t>(kEmptyKey);
        new (&at[i].object) std::atomic<Object*>(nullptr);
    }
    return buckets;
}

void InstanceIDToObjectMap::FreeBuckets(Buckets* buckets)
{
    FreeWithLabel(buckets, kMemSTL);
}

void InstanceIDToObjectMap::FreeRetired()
{
    // Takes the whole list in one step, so an array that Rebuild retires meanwhile lands on the
    // new list and is not lost.
    Buckets* retired = m_Retired.exchange(nullptr, std::memory_order_acquire);
    while (retired != nullptr)
    {
        Buckets* older = retired->retired;
        FreeBuckets(retired);
        retired = older;
    }
}

// Triangular probing: bucket h, h + 1, h + 3, h + 6, ... visits every bucket of a power-of-two table.
// The first two probes are neighbours and are read together, with the choice made by selects rather
// than branches: at half load nearly every lookup ends there, and a lookup that branches on where it
// ended mispredicts often enough to stall the lookups that follow it. Acquire loads, so that a
// concurrent reader sees the object stored before the key it matched.
InstanceIDToObjectMap::Bucket* InstanceIDToObjectMap::Lookup(Buckets* buckets, int32_t instanceID)
{
    Bucket* at = buckets->At();
    size_t mask = buckets->mask;
    size_t index = BucketOf(instanceID, buckets);
    Bucket* first = &at[index];
    Bucket* second = &at[(index + 1) & mask];
    int32_t firstKey = first->key.load(std::memory_order_acquire);
    int32_t secondKey = second->key.load(std::memory_order_acquire);
    bool firstEnds = firstKey == instanceID || firstKey == kEmptyKey;
    Bucket* found = firstKey == instanceID ? first : nullptr;
    found = !firstEnds && secondKey == instanceID ? second : found;
    if (firstEnds || secondKey == instanceID || secondKey == kEmptyKey)
        return found;
    // Continues at the third probe, h + 3. For h = 5 in a table of 64 the buckets visited are 5,
    // 6, 8, 11, 15.
    index = (index + 1 + 2) & mask;
    // Ends because Insert keeps at least half of the buckets empty. A deleted marker matches
    // neither test, so the search passes over it.
    for (size_t probe = 3;; ++probe)
    {
        int32_t key = at[index].key.load(std::memory_order_acquire);
        if (key == instanceID)
            return &at[index];
        if (key == kEmptyKey)
            return nullptr;
        index = (index + probe) & mask;
    }
}

InstanceIDToObjectMap::const_iterator InstanceIDToObjectMap::Find(int32_t instanceID) const
{
    if (m_Size == 0 || instanceID == kEmptyKey || instanceID == kDeletedKey)
        return end();
    Buckets* buckets = m_Buckets.load(std::memory_order_relaxed);
    Bucket* bucket = Lookup(buckets, instanceID);
    return bucket ? const_iterator(bucket, buckets->At() + buckets->mask + 1) : end();
}

Object* InstanceIDToObjectMap::FindObject(int32_t instanceID) const
{
    if (m_Size == 0 || instanceID == kEmptyKey || instanceID == kDeletedKey)
        return nullptr;
    Bucket* bucket = Lookup(m_Buckets.load(std::memory_order_relaxed), instanceID);
    return bucket ? bucket->object.load(std::memory_order_relaxed) : nullptr;
}

Object* InstanceIDToObjectMap::FindObjectConcurrent(int32_t instanceID)
{
    if (instanceID == kEmptyKey || instanceID == kDeletedKey)
        return nullptr;
    // This thread finished its previous lookup, so no array retired before now is still in use.
    if (m_Retired.load(std::memory_order_relaxed) != nullptr)
        FreeRetired();
    for (;;)
    {
        // An odd number means a change is in progress, so the search waits for it to end.
        uint32_t before = m_Sequence.load(std::memory_order_acquire);
        if (before & 1)
        {
            CpuRelax();
            continue;
        }
        Bucket* bucket = Lookup(m_Buckets.load(std::memory_order_acquire), instanceID);
        Object* object = bucket ? bucket->object.load(std::memory_order_acquire) : nullptr;
        // An unchanged number shows that no change overlapped the search; otherwise the result may
        // mix old and new state and is dropped.
        if (m_Sequence.load(std::memory_order_acquire) == before)
            return object;
    }
}

bool InstanceIDToObjectMap::Insert(int32_t instanceID, Object* object)
{
    if (instanceID == kEmptyKey || instanceID == kDeletedKey)
        return false;
    // Tested before growing, so a duplicate costs no rebuild and the object already stored stays.
    if (Lookup(m_Buckets.load(std::memory_order_relaxed), instanceID) != nullptr)
        return false;
    // Grow at half load; deleted markers count, since they lengthen probes as entries do.
    size_t count = m_Buckets.load(std::memory_order_relaxed)->mask + 1;
    // With 64 buckets, 32 live entries lead to 128 buckets. With 20 live and 12 deleted, the total
    // still passes the limit but the live entries fit, so the table is rebuilt at 64 just to drop
    // the markers.
    if (m_Size + m_Deleted + 1 > count / 2)
    {
        while (m_Size + 1 > count / 2)
            count *= 2;
        Rebuild(count);
    }

    Buckets* buckets = m_Buckets.load(std::memory_order_relaxed);
    Bucket* at = buckets->At();
    size_t index = BucketOf(instanceID, buckets);
    for (size_t probe = 1;; ++probe)
    {
        int32_t key = at[index].key.load(std::memory_order_relaxed);
        // A deleted bucket can be reused at once, as the lookup above has already shown that the
        // ID is not further along.
        if (key == kEmptyKey || key == kDeletedKey)
        {
            BeginChange();
            at[index].object.store(object, std::memory_order_release);
            at[index].key.store(instanceID, std::memory_order_release);
            EndChange();
            if (key == kDeletedKey)
                --m_Deleted;
            ++m_Size;
            return true;
        }
        index = (index + probe) & buckets->mask;
    }
}

bool InstanceIDToObjectMap::Erase(int32_t instanceID)
{
    if (instanceID == kEmptyKey || instanceID == kDeletedKey || m_Size == 0)
        return false;
    Bucket* bucket = Lookup(m_Buckets.load(std::memory_order_relaxed), instanceID);
    if (bucket == nullptr)
        return false;
    BeginChange();
    // Marked deleted, not empty: an entry that collided here and moved on to a later bucket would
    // otherwise become unreachable, since a lookup stops at an empty key.
    bucket->key.store(kDeletedKey, std::memory_order_release);
    bucket->object.store(nullptr, std::memory_order_release);
    EndChange();
    --m_Size;
    ++m_Deleted;
    return true;
}

// A new array of count buckets with the live entries and no deleted markers. The old one is retired,
// not freed: the concurrent reader may be inside it.
void InstanceIDToObjectMap::Rebuild(size_t count)
{
    Buckets* old = m_Buckets.load(std::memory_order_relaxed);
    Buckets* fresh = CreateBuckets(count);
    Bucket* from = old->At();
    Bucket* to = fresh->At();
    for (size_t i = 0; i <= old->mask; ++i)
    {
        int32_t key = from[i].key.load(std::memory_order_relaxed);
        if (key == kEmptyKey || key == kDeletedKey)
            continue;
        size_t index = BucketOf(key, fresh);
        for (size_t probe = 1; to[index].key.load(std::memory_order_relaxed) != kEmptyKey; ++probe)
            index = (index + probe) & fresh->mask;
        // Relaxed stores suffice while the new array is private; the release store of m_Buckets
        // below makes its contents visible to the reader.
        to[index].object.store(from[i].object.load(std::memory_order_relaxed), std::memory_order_relaxed);
        to[index].key.store(key, std::memory_order_relaxed);
    }
    BeginChange();
    m_Buckets.store(fresh, std::memory_order_release);
    EndChange();
    m_Deleted = 0;
    Buckets* retired = m_Retired.load(std::memory_order_relaxed);
    // When the exchange fails, retired receives the current head, so the link is written again
    // before the next try. The release order lets FreeRetired see that link.
    do
        old->retired = retired;
    while (!m_Retired.compare_exchange_weak(retired, old, std::memory_order_release, std::memory_order_relaxed));
}

InstanceIDToObjectMap::const_iterator InstanceIDToObjectMap::begin() const
{
    Buckets* buckets = m_Buckets.load(std::memory_order_relaxed);
    // Iterators are given pointers into the current array, so an Insert that rebuilds leaves them
    // in a retired one.
    return const_iterator(buckets->At(), buckets->At() + buckets->mask + 1);
}

InstanceIDToObjectMap::const_iterator InstanceIDToObjectMap::end() const
{
    Buckets* buckets = m_Buckets.load(std::memory_order_relaxed);
    Bucket* last = buckets->At() + buckets->mask + 1;
    return const_iterator(last, last);
}

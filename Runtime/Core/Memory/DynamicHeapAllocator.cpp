/*
 * Serves requests from TLSF pools kept in two rings, one for small and one for large rounded
 * sizes, and falls back to a separate LLAllocator block when a request is too big or the pools
 * cannot serve it. Freeing and resizing first look for the pool whose memory range holds the
 * pointer; anything else is treated as a large block, which has its own record and header. Public
 * methods may hold m_Mutex while the helpers they call lock it again, so the mutex must be
 * re-entrant.
 */
#include "Runtime/Core/Memory/DynamicHeapAllocator.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "Runtime/Core/Memory/AllocationHeader.h"
#include "Runtime/Core/Memory/LowLevelAllocator.h"
#include "Runtime/Core/Memory/tlsf.h"
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/Core/Utilities/Logging.h"

namespace
{
// Locks only when asked to; list changes always pass true.
class OptionalLock
{
public:
    OptionalLock(Mutex& mutex, bool lock) : m_Mutex(lock ? &mutex : nullptr)
    {
        if (m_Mutex)
            m_Mutex->Lock();
    }
    ~OptionalLock()
    {
        if (m_Mutex)
            m_Mutex->Unlock();
    }

private:
    Mutex* m_Mutex;
};

bool InRange(const void* pointer, const void* start, size_t size)
{
    const uint8_t* p = static_cast<const uint8_t*>(pointer);
    const uint8_t* begin = static_cast<const uint8_t*>(start);
    // Half-open range: for a pool at 1000 with size 100, 1099 is inside and 1100 is not, so
    // adjoining pools never both claim an address.
    return p >= begin && p < begin + size;
}
} // namespace

template <class LLAllocator>
DynamicHeapAllocator<LLAllocator>::DynamicHeapAllocator(size_t poolSize, size_t splitLimit, bool useLocking,
                                                        const char* name)
    : BaseAllocator(name), m_PoolSize(poolSize), m_SplitLimit(splitLimit), m_UseLocking(useLocking)
{
    // An empty ring is a sentinel linked to itself, so inserting and unlinking need no null
    // checks.
    for (PoolList* list : {&m_SmallPools, &m_LargePools})
        list->head.previous = list->head.next = &list->head;
}

template <class LLAllocator>
DynamicHeapAllocator<LLAllocator>::~DynamicHeapAllocator()
{
    ScopedMutexLock lock(m_Mutex);
    for (PoolList* list : {&m_SmallPools, &m_LargePools})
    {
        Pool* pool = list->head.next;
        while (pool != &list->head)
        {
            Pool* next = pool->next;
            LLAllocator::Free(pool->memory);
            LLAllocator::Free(pool);
            pool = next;
        }
        list->head.previous = list->head.next = &list->head;
    }
}

template <class LLAllocator>
void DynamicHeapAllocator<LLAllocator>::MoveToFront(PoolList& list, Pool* pool)
{
    ScopedMutexLock lock(m_Mutex);
    // Unlink before reading head.next: if the pool already is the front, linking first would make
    // it point at itself.
    pool->previous->next = pool->next;
    pool->next->previous = pool->previous;
    pool->next = list.head.next;
    pool->previous = &list.head;
    list.head.next->previous = pool;
    list.head.next = pool;
}

template <class LLAllocator>
typename DynamicHeapAllocator<LLAllocator>::Pool* DynamicHeapAllocator<LLAllocator>::CreatePool(PoolList& list,
                                                                                                 size_t size)
{
    // A full pool cannot be had: try smaller ones while they still hold twice the request.
    size_t request = m_PoolSize;
    void* memory = LLAllocator::Malloc(request);
    // With 1048576-byte pools and a 100000-byte request this tries 524288 and 262144, then stops
    // because 131072 is not above 200000.
    while (memory == nullptr && request / 2 > 2 * size)
    {
        request /= 2;
        memory = LLAllocator::Malloc(request);
    }
    if (memory == nullptr)
        return nullptr;
    // The descriptor lives outside the pool memory. Its size field has 32 bits, so m_PoolSize must
    // fit in them.
    Pool* pool = static_cast<Pool*>(LLAllocator::Malloc(sizeof(Pool)));
    void* heap = pool ? tlsf_create(memory, request) : nullptr;
    if (heap == nullptr)
    {
        LLAllocator::Free(pool);
        LLAllocator::Free(memory);
        return nullptr;
    }
    *pool = {&list.head, list.head.next, heap, memory, uint32_t(request), 0};
    ScopedMutexLock lock(m_Mutex);
    m_ReservedBytes += request;
    list.head.next->previous = pool;
    list.head.next = pool;
    return pool;
}

template <class LLAllocator>
void* DynamicHeapAllocator<LLAllocator>::AllocateInPools(PoolList& list, size_t size, size_t rounded, int alignment)
{
    auto tryPool = [&](Pool* pool) -> void* {
        void* pointer = tlsf_allocate_aligned(pool->heap, size_t(alignment), rounded);
        if (pointer)
        {
            pool->liveBlocks++;
            // Counts the usable size, not the requested one, because DeallocateLocked can only ask
            // TLSF for the usable size and the two must cancel out.
            RegisterAllocation(tlsf_usable_size(pointer), 0);
        }
        return pointer;
    };

    Pool* front = list.head.next;
    if (front != &list.head)
        if (void* pointer = tryPool(front))
            return pointer;
    // From a quarter of the pool size up, only the front pool is tried: with 1 MB pools, a 300 KB
    // request that misses there goes to AllocateLarge without a search or a new pool.
    if (size >= m_PoolSize / 4)
        return nullptr;

    // The ring is ordered by last allocation served, so this starts with the pool that has gone
    // longest without one; a hit moves it to the front for the next request.
    for (Pool* pool = list.head.previous; pool != &list.head; pool = pool->previous)
    {
        if (void* pointer = tryPool(pool))
        {
            MoveToFront(list, pool);
            return pointer;
        }
    }
    if (2 * size >= m_PoolSize)
        return nullptr;
    Pool* pool = CreatePool(list, size);
    return pool ? tryPool(pool) : nullptr;
}

template <class LLAllocator>
void* DynamicHeapAllocator<LLAllocator>::AllocateLarge(size_t size, int alignment)
{
    // Worst-case room for header and alignment padding: 1000 bytes at alignment 16 take 1015 plus
    // kHeaderSize. The part above size is counted as bookkeeping.
    size_t rawSize = size + alignment - 1 + AllocationHeader::kHeaderSize;
    void* raw = nullptr;
    for (int attempt = 1; attempt <= 5; ++attempt)
    {
        raw = LLAllocator::Malloc(rawSize);
        if (raw)
            break;
        if (attempt == 5)
        {
            PrintToConsole("DynamicHeapAllocator out of memory - Could not get memory for large allocation %llu!\n",
                           (unsigned long long)size);
            return nullptr;
        }
        PrintToConsole("DynamicHeapAllocator allocation probe %d failed - Could not get memory for large allocation %llu.\n",
                       attempt, (unsigned long long)size);
        // Waits 0.05, 0.1, 0.15 and 0.2 seconds, half a second in total, in which other threads
        // may free memory; the fifth failure gives up.
        SleepSeconds(attempt * 0.05);
    }
    LargeAllocation* record = static_cast<LargeAllocation*>(LLAllocator::Malloc(sizeof(LargeAllocation)));
    if (record == nullptr)
    {
        LLAllocator::Free(raw);
        return nullptr;
    }
    void* pointer = AllocationHeader::Write(raw, size, AllocationHeader::PaddingFor(raw, alignment));
    *record = {nullptr, raw, pointer, rawSize, size};
    ScopedMutexLock lock(m_Mutex);
    record->next = m_LargeAllocations;
    m_LargeAllocations = record;
    m_ReservedBytes += size;
    RegisterAllocation(size, rawSize - size);
    return pointer;
}

template <class LLAllocator>
void* DynamicHeapAllocator<LLAllocator>::Allocate(size_t size, int alignment)
{
    OptionalLock lock(m_Mutex, m_UseLocking);
    size_t rounded = (size + alignment - 1) & ~size_t(alignment - 1);
    // The mask above needs a power-of-two alignment. This test also keeps __builtin_clzll from
    // being called with zero, where its result is undefined.
    if (rounded > 32)
    {
        // The TLSF second-level step of this size: rounding to it lets the search find a fitting block.
        size_t step = size_t(1) << (63 - __builtin_clzll(rounded / 32));
        // Example: 5000 bytes at alignment 16 give 5008; 5008 / 32 is 156, so the step is 128 and
        // the result 5120.
        rounded = (rounded + step - 1) & ~(step - 1);
    }
    PoolList& list = rounded < m_SplitLimit ? m_SmallPools : m_LargePools;
    if (size < m_PoolSize)
        if (void* pointer = AllocateInPools(list, size, rounded, alignment))
            return pointer;
    return AllocateLarge(size, alignment);
}

template <class LLAllocator>
typename DynamicHeapAllocator<LLAllocator>::Pool* DynamicHeapAllocator<LLAllocator>::FindPool(const void* pointer) const
{
    for (const PoolList* list : {&m_SmallPools, &m_LargePools})
        for (Pool* pool = list->head.next; pool != &list->head; pool = pool->next)
            if (InRange(pointer, pool->memory, pool->size))
                return pool;
    return nullptr;
}

template <class LLAllocator>
typename DynamicHeapAllocator<LLAllocator>::LargeAllocation* DynamicHeapAllocator<LLAllocator>::FindLarge(
    const void* pointer) const
{
    // Needs the exact address handed out; unlike in FindPool, an address inside the block finds
    // nothing.
    for (LargeAllocation* record = m_LargeAllocations; record; record = record->next)
        if (record->pointer == pointer)
            return record;
    return nullptr;
}

template <class LLAllocator>
void DynamicHeapAllocator<LLAllocator>::ReleasePool(Pool* pool)
{
    ScopedMutexLock lock(m_Mutex);
    pool->previous->next = pool->next;
    pool->next->previous = pool->previous;
    m_ReservedBytes -= pool->size;
    // TLSF keeps its control data inside this memory, so freeing it also disposes of the heap.
    LLAllocator::Free(pool->memory);
    LLAllocator::Free(pool);
}

template <class LLAllocator>
bool DynamicHeapAllocator<LLAllocator>::DeallocateLocked(void* pointer)
{
    if (Pool* pool = FindPool(pointer))
    {
        // Read the size before tlsf_release, after which the block may have been merged with its
        // neighbours.
        RegisterDeallocation(tlsf_usable_size(pointer), 0);
        tlsf_release(pool->heap, pointer);
        if (--pool->liveBlocks == 0)
            ReleasePool(pool);
        return true;
    }
    LargeAllocation* record = FindLarge(pointer);
    // Not ours: TryDeallocate passes the false on, while Deallocate ignores it and leaves the
    // pointer alone.
    if (record == nullptr)
        return false;
    ScopedMutexLock lock(m_Mutex);
    RegisterDeallocation(record->size, record->rawSize - record->size);
    // Walks links rather than records, so the list head needs no special case. FindLarge has found
    // the record in this list, so the loop ends.
    LargeAllocation** link = &m_LargeAllocations;
    while (*link != record)
        link = &(*link)->next;
    *link = record->next;
    m_ReservedBytes -= record->size;
    LLAllocator::Free(record->raw);
    LLAllocator::Free(record);
    return true;
}

template <class LLAllocator>
void DynamicHeapAllocator<LLAllocator>::Deallocate(void* pointer)
{
    if (pointer == nullptr)
        return;
    OptionalLock lock(m_Mutex, m_UseLocking);
    DeallocateLocked(pointer);
}

template <class LLAllocator>
bool DynamicHeapAllocator<LLAllocator>::TryDeallocate(void* pointer)
{
    if (pointer == nullptr)
        return false;
    OptionalLock lock(m_Mutex, m_UseLocking);
    return DeallocateLocked(pointer);
}

template <class LLAllocator>
void* DynamicHeapAllocator<LLAllocator>::Reallocate(void* pointer, size_t size, int alignment)
{
    if (pointer == nullptr)
        return Allocate(size, alignment);
    if (size == 0)
    {
        Deallocate(pointer);
        return nullptr;
    }
    OptionalLock lock(m_Mutex, m_UseLocking);
    size_t oldSize;
    if (Pool* pool = FindPool(pointer))
    {
        size_t before = tlsf_usable_size(pointer);
        size_t rounded = (size + alignment - 1) & ~size_t(alignment - 1);
        // liveBlocks stays as it is, since the resized block replaces the old one. On null the
        // code below still copies from the old block, so a failed resize must leave it intact.
        if (void* resized = tlsf_resize(pool->heap, pointer, size_t(alignment), rounded))
        {
            m_AllocatedBytes += tlsf_usable_size(resized);
            m_PeakAllocatedBytes = std::max(m_PeakAllocatedBytes, m_AllocatedBytes);
            m_AllocatedBytes -= before;
            return resized;
        }
        oldSize = before;
    }
    else
    {
        // No pool holds the pointer, so it must be a large block of this allocator: the header is
        // read without checking the record list.
        oldSize = AllocationHeader::Size(pointer);
    }
    void* moved = Allocate(size, alignment);
    // The old block is freed only after the copy, so a failed allocation leaves it valid for the
    // caller.
    if (moved == nullptr)
        return nullptr;
    std::memcpy(moved, pointer, std::min(size, oldSize));
    Deallocate(pointer);
    return moved;
}

template <class LLAllocator>
bool DynamicHeapAllocator<LLAllocator>::LockForQuery() const
{
    // With locking off, the main thread reads the lists unlocked while other threads lock, since
    // list changes always take the mutex.
    return m_UseLocking || !CurrentThreadIsMainThread();
}

template <class LLAllocator>
bool DynamicHeapAllocator<LLAllocator>::Contains(const void* pointer) const
{
    OptionalLock lock(m_Mutex, LockForQuery());
    return FindPool(pointer) != nullptr || FindLarge(pointer) != nullptr;
}

template <class LLAllocator>
size_t DynamicHeapAllocator<LLAllocator>::GetBlockSize(const void* pointer) const
{
    OptionalLock lock(m_Mutex, LockForQuery());
    // The size of a pool block may exceed what was requested. The pointer must belong to this
    // allocator, as the header is read unchecked.
    return FindPool(pointer) ? tlsf_usable_size(pointer) : AllocationHeader::Size(pointer);
}

template <class LLAllocator>
bool DynamicHeapAllocator<LLAllocator>::CheckIntegrity()
{
    ScopedMutexLock lock(m_Mutex);
    for (const PoolList* list : {&m_SmallPools, &m_LargePools})
        for (Pool* pool = list->head.next; pool != &list->head; pool = pool->next)
        {
            tlsf_verify(pool->heap);
            tlsf_walk(pool->heap, [](void*, size_t, int, void*) {}, nullptr);
        }
    return true;
}

// The member definitions live in this source file, so another LLAllocator needs its own
// instantiation line here.
template class DynamicHeapAllocator<LowLevelAllocator>;

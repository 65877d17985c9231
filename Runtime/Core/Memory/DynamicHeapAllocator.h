#pragma once
// A heap of TLSF pools with C-library blocks for large requests. The router's fallback allocator
// ("ALLOC_FALLBACK", 1 MB pools) is one: it serves every label before start-up and after shutdown,
// so it must work from the first static initialiser on. The pool that served last moves to the front
// of its list; a pool is released as soon as its last block is freed.
#include <cstdint>

#include "Runtime/Core/Memory/BaseAllocator.h"
#include "Runtime/Core/Threads/Mutex.h"

template <class LLAllocator>
class DynamicHeapAllocator : public BaseAllocator
{
public:
    // Requests whose rounded size lies below splitLimit use the small-pool list, all others the
    // large-pool list. With useLocking off the caller serialises allocation and freeing; list changes
    // are always locked.
    DynamicHeapAllocator(size_t poolSize, size_t splitLimit, bool useLocking, const char* name);
    ~DynamicHeapAllocator() override;

    void* Allocate(size_t size, int alignment) override;
    void* Reallocate(void* pointer, size_t size, int alignment) override;
    void Deallocate(void* pointer) override;
    bool TryDeallocate(void* pointer) override;
    bool Contains(const void* pointer) const override;
    size_t GetBlockSize(const void* pointer) const override;
    bool CheckIntegrity() override;

private:
    struct Pool
    {
        Pool* previous;
        Pool* next;
        void* heap;
        void* memory;
        uint32_t size;
        uint32_t liveBlocks;
    };
    struct PoolList
    {
        Pool head; // ring sentinel: head.next is the front
    };
    struct LargeAllocation
    {
        LargeAllocation* next;
        void* raw;
        void* pointer;
        size_t rawSize;
        size_t size;
    };

    void* AllocateInPools(PoolList& list, size_t size, size_t rounded, int alignment);
    void* AllocateLarge(size_t size, int alignment);
    Pool* CreatePool(PoolList& list, size_t size);
    Pool* FindPool(const void* pointer) const;
    LargeAllocation* FindLarge(const void* pointer) const;
    bool DeallocateLocked(void* pointer);
    void ReleasePool(Pool* pool);
    void MoveToFront(PoolList& list, Pool* pool);
    bool LockForQuery() const;

    size_t m_PoolSize;
    size_t m_SplitLimit;
    bool m_UseLocking;
    mutable Mutex m_Mutex;
    PoolList m_SmallPools;
    PoolList m_LargePools;
    LargeAllocation* m_LargeAllocations = nullptr;
};

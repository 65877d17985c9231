#pragma once
// The general-purpose heap of the engine (labels Default, BaseObject, the graphics labels and the
// profiler labels each get one): C-library blocks with an 8-byte size header, plus an ownership
// bitmap so the router can ask "is this yours?" in constant time. Any thread; the statistics and the
// bitmap are kept under the allocator's lock.
#include "Runtime/Core/Memory/AllocationBitmap.h"
#include "Runtime/Core/Memory/BaseAllocator.h"
#include "Runtime/Core/Threads/SpinLock.h"

template <class LLAllocator>
class ZentuDefaultAllocator : public BaseAllocator
{
public:
    explicit ZentuDefaultAllocator(const char* name) : BaseAllocator(name) {}

    void* Allocate(size_t size, int alignment) override;
    void* Reallocate(void* pointer, size_t size, int alignment) override;
    void Deallocate(void* pointer) override;
    // One lock for the ownership test and the release: the router frees every block through here.
    bool TryDeallocate(void* pointer) override;
    bool Contains(const void* pointer) const override;
    size_t GetBlockSize(const void* pointer) const override;

private:
    // Per-block overhead the statistics count: the header and the worst-case padding.
    static constexpr size_t kOverhead = 23;

    void Register(void* pointer, size_t size);
    void Unregister(void* pointer, size_t size);

    mutable SpinLock m_Lock; // a few dozen instructions per hold: no system mutex
    AllocationBitmap m_Bitmap;
};

#pragma once
// Serves the NewDelete label (the global operator new and delete) straight from the C library and
// keeps no statistics. Ownership is answered from a record of its own blocks: asking the C library
// for the size of a pointer it did not hand out is undefined here, so the router's "who owns this?"
// must not reach it with foreign pointers.
#include "Runtime/Core/Memory/AllocationBitmap.h"
#include "Runtime/Core/Memory/BaseAllocator.h"
#include "Runtime/Core/Threads/Mutex.h"

class IphoneNewLabelAllocator : public BaseAllocator
{
public:
    explicit IphoneNewLabelAllocator(const char* name) : BaseAllocator(name) {}

    void* Allocate(size_t size, int alignment) override;
    void* Reallocate(void* pointer, size_t size, int alignment) override;
    void Deallocate(void* pointer) override;
    bool TryDeallocate(void* pointer) override;
    bool Contains(const void* pointer) const override;
    size_t GetBlockSize(const void* pointer) const override;

private:
    void Record(void* pointer);
    void Forget(void* pointer);

    mutable Mutex m_Mutex;
    AllocationBitmap m_Owned;
};

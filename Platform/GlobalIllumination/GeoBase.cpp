/*
 * Routes AlignedMalloc and AlignedFree through one atomic allocator pointer, which starts at the C
 * library pair and returns to it on null.
 */
#include "Platform/GlobalIllumination/GeoBase.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace Geo
{
namespace
{
void* DefaultAllocate(size_t size, size_t alignment, const char*)
{
    // aligned_alloc wants a size that is a multiple of the alignment.
    const size_t rounded = (size + alignment - 1) & ~(alignment - 1);
    // Size 20 at alignment 16 becomes 32; size 0 still asks for one alignment unit.
    return std::aligned_alloc(alignment, rounded == 0 ? alignment : rounded);
}

void DefaultFree(void* pointer, const char*)
{
    std::free(pointer);
}

const MemoryAllocator kDefaultAllocator = {&DefaultAllocate, &DefaultFree};
std::atomic<const MemoryAllocator*> s_Allocator{&kDefaultAllocator};
} // namespace

void SetMemoryAllocator(const MemoryAllocator* allocator)
{
    s_Allocator.store(allocator != nullptr ? allocator : &kDefaultAllocator);
}

void* AlignedMalloc(size_t size, size_t alignment, const char* label)
{
    return s_Allocator.load()->allocate(size, alignment, label);
}

void AlignedFree(void* pointer, const char* label)
{
    // The currently installed allocator gets the block, so it must match the one that allocated
    // it.
    if (pointer != nullptr)
        s_Allocator.load()->free(pointer, label);
}
} // namespace Geo

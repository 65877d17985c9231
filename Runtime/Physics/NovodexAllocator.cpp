/*
 * Routes the kit's allocations and frees to the engine's labelled memory functions.
 */
#include "Runtime/Physics/NovodexAllocator.h"

#include <new>

#include "Runtime/Core/Memory/Memory.h"

void* NovodexAllocator::allocate(size_t size, const char*, const char*, int)
{
    return AllocateWithLabel(size, 16, kMemPhysics, kAllocateNone);
}

void NovodexAllocator::deallocate(void* ptr)
{
    // The label must match the one used in allocate.
    FreeWithLabel(ptr, kMemPhysics);
}

NovodexAllocator& GetNovodexAllocator()
{
    // Never destroyed: kit memory may still be returned during static destruction.
    alignas(NovodexAllocator) static unsigned char storage[sizeof(NovodexAllocator)];
    // Constructed in place on the first call; no destructor is registered for a plain pointer.
    static NovodexAllocator* allocator = new (storage) NovodexAllocator;
    return *allocator;
}

/*
 * Checks ownership through Contains first, so foreign pointers never reach Deallocate.
 */
#include "Runtime/Core/Memory/BaseAllocator.h"

bool BaseAllocator::TryDeallocate(void* pointer)
{
    if (!Contains(pointer))
        return false;
    Deallocate(pointer);
    return true;
}

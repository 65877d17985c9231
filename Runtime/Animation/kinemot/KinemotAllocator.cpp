/*
 * Passes the kinemot runtime's block requests to the engine's memory manager, allocating and
 * freeing under the one label in m_Label.
 */
#include "Runtime/Animation/kinemot/KinemotAllocator.h"

#include "Runtime/Core/Memory/Memory.h"

namespace kinemot::memory
{
void* KinemotAllocator::Allocate(size_t size, size_t alignment)
{
    return AllocateWithLabel(size, alignment, m_Label, kAllocateNone, __FILE__, __LINE__);
}

void KinemotAllocator::Deallocate(void* block)
{
    FreeWithLabel(block, m_Label);
}
} // namespace kinemot::memory

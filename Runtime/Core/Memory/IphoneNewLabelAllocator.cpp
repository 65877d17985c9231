/*
 * Serves requests straight from the C library and records each block handed out in m_Owned,
 * guarded by m_Mutex, so that ownership can be answered later. Pointers enter the set after
 * allocation and leave it before being freed. Block sizes come from the library, not from stored
 * values.
 */
#include "Runtime/Core/Memory/IphoneNewLabelAllocator.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <malloc.h>

namespace
{
void* AlignedMalloc(size_t size, int alignment)
{
    void* pointer = nullptr;
    // posix_memalign reports failure by its return value and needs a power-of-two alignment that
    // is a multiple of the pointer size.
    return posix_memalign(&pointer, size_t(alignment), size) == 0 ? pointer : nullptr;
}
} // namespace

void IphoneNewLabelAllocator::Record(void* pointer)
{
    ScopedMutexLock lock(m_Mutex);
    m_Owned.Insert(pointer);
}

void IphoneNewLabelAllocator::Forget(void* pointer)
{
    ScopedMutexLock lock(m_Mutex);
    m_Owned.Remove(pointer);
}

void* IphoneNewLabelAllocator::Allocate(size_t size, int alignment)
{
    void* pointer = alignment > 8 ? AlignedMalloc(size, alignment) : std::malloc(size);
    if (pointer)
        Record(pointer);
    return pointer;
}

void* IphoneNewLabelAllocator::Reallocate(void* pointer, size_t size, int alignment)
{
    if (size != 0 && alignment > 8)
    {
        // realloc does not promise to keep a larger alignment, so this path allocates, copies and
        // frees instead.
        void* block = AlignedMalloc(size, alignment);
        if (block == nullptr)
            return nullptr;
        Record(block);
        if (pointer != nullptr)
        {
            size_t oldSize = GetBlockSize(pointer);
            if (oldSize != 0)
            {
                std::memcpy(block, pointer, std::min(size, oldSize));
                Deallocate(pointer);
            }
        }
        return block;
    }
    if (pointer)
        Forget(pointer);
    void* block = std::realloc(pointer, size);
    if (block)
        Record(block);
    else if (pointer && size != 0)
        Record(pointer); // realloc failed: the old block is still ours
    return block;
}

void IphoneNewLabelAllocator::Deallocate(void* pointer)
{
    if (pointer == nullptr)
        return;
    // Forget first: once freed, the address may be handed to another thread, whose new record a
    // later removal would erase.
    Forget(pointer);
    std::free(pointer);
}

bool IphoneNewLabelAllocator::TryDeallocate(void* pointer)
{
    if (pointer == nullptr)
        return false;
    {
        // Check and removal share one lock, so of two threads freeing the same block only one gets
        // past.
        ScopedMutexLock lock(m_Mutex);
        if (!m_Owned.Contains(pointer))
            return false;
        m_Owned.Remove(pointer);
    }
    std::free(pointer);
    return true;
}

bool IphoneNewLabelAllocator::Contains(const void* pointer) const
{
    if (pointer == nullptr)
        return false;
    ScopedMutexLock lock(m_Mutex);
    return m_Owned.Contains(pointer);
}

size_t IphoneNewLabelAllocator::GetBlockSize(const void* pointer) const
{
    return Contains(pointer) ? malloc_usable_size(const_cast<void*>(pointer)) : 0;
}

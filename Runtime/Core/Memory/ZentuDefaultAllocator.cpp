/*
 * Wraps a low-level allocator with a size header in front of each block, running totals and a
 * bitmap of live pointers. A block is entered in the books after it is obtained and taken out
 * before it is released, so another thread that receives the same address cannot lose its entry.
 * The raw calls run outside the lock, which guards the totals and the bitmap.
 */
#include "Runtime/Core/Memory/ZentuDefaultAllocator.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Memory/AllocationHeader.h"
#include "Runtime/Core/Memory/LowLevelAllocator.h"

template <class LLAllocator>
void ZentuDefaultAllocator<LLAllocator>::Register(void* pointer, size_t size)
{
    ScopedSpinLock lock(m_Lock);
    // The 23 bytes are the 8-byte header and the 15 bytes of padding for alignment 16. Other
    // alignments use the same figure, so Register and Unregister cancel out.
    RegisterAllocation(size, kOverhead);
    m_ReservedBytes += size + kOverhead;
    m_BookkeepingBytes += m_Bitmap.Insert(pointer);
}

template <class LLAllocator>
void ZentuDefaultAllocator<LLAllocator>::Unregister(void* pointer, size_t size)
{
    ScopedSpinLock lock(m_Lock);
    RegisterDeallocation(size, kOverhead);
    m_ReservedBytes -= size + kOverhead;
    m_BookkeepingBytes += m_Bitmap.Remove(pointer);
}

template <class LLAllocator>
void* ZentuDefaultAllocator<LLAllocator>::Allocate(size_t size, int alignment)
{
    void* raw = LLAllocator::Malloc(size + alignment - 1 + AllocationHeader::kHeaderSize);
    if (raw == nullptr)
        return nullptr;
    void* pointer = AllocationHeader::Write(raw, size, AllocationHeader::PaddingFor(raw, alignment));
    Register(pointer, size);
    return pointer;
}

template <class LLAllocator>
void ZentuDefaultAllocator<LLAllocator>::Deallocate(void* pointer)
{
    if (pointer == nullptr)
        return;
    Unregister(pointer, AllocationHeader::Size(pointer));
    LLAllocator::Free(AllocationHeader::RawBlock(pointer));
}

template <class LLAllocator>
bool ZentuDefaultAllocator<LLAllocator>::TryDeallocate(void* pointer)
{
    if (pointer == nullptr)
        return false;
    {
        ScopedSpinLock lock(m_Lock);
        // Tested before the header is read, because a pointer from elsewhere has no such header.
        // The books are updated in this same hold, not through Unregister, which would take the
        // lock again.
        if (!m_Bitmap.Contains(pointer))
            return false;
        size_t size = AllocationHeader::Size(pointer);
        RegisterDeallocation(size, kOverhead);
        m_ReservedBytes -= size + kOverhead;
        m_BookkeepingBytes += m_Bitmap.Remove(pointer);
    }
    LLAllocator::Free(AllocationHeader::RawBlock(pointer));
    return true;
}

template <class LLAllocator>
void* ZentuDefaultAllocator<LLAllocator>::Reallocate(void* pointer, size_t size, int alignment)
{
    if (pointer == nullptr)
        return Allocate(size, alignment);

    size_t oldSize = AllocationHeader::Size(pointer);
    size_t oldPadding = AllocationHeader::Padding(pointer);
    void* oldRaw = AllocationHeader::RawBlock(pointer);
    Unregister(pointer, oldSize);

    // The data sits oldPadding + 8 bytes into the raw block; with a larger old alignment that offset
    // can exceed the new padding room, so the block is sized for whichever offset is larger, or the
    // move below would copy past its end.
    size_t newRawSize = size + alignment - 1 + AllocationHeader::kHeaderSize;
    // Old padding 40, new alignment 16 and size 100 give 123 by the first formula but 148 here,
    // and the data ends at byte 148 until it is moved.
    size_t keepRawSize = oldPadding + AllocationHeader::kHeaderSize + size;
    void* raw = LLAllocator::Realloc(oldRaw, std::max(newRawSize, keepRawSize));
    if (raw == nullptr)
    {
        Register(pointer, oldSize);
        return nullptr;
    }
    size_t padding = AllocationHeader::PaddingFor(raw, alignment);
    uint8_t* bytes = static_cast<uint8_t*>(raw);
    if (padding != oldPadding)
        std::memmove(bytes + padding + AllocationHeader::kHeaderSize, bytes + oldPadding + AllocationHeader::kHeaderSize,
                     std::min(size, oldSize));
    // Written after the move, since the new header can lie over the old data when the padding
    // grows.
    void* result = AllocationHeader::Write(raw, size, padding);
    Register(result, size);
    return result;
}

template <class LLAllocator>
bool ZentuDefaultAllocator<LLAllocator>::Contains(const void* pointer) const
{
    ScopedSpinLock lock(m_Lock);
    return m_Bitmap.Contains(pointer);
}

template <class LLAllocator>
size_t ZentuDefaultAllocator<LLAllocator>::GetBlockSize(const void* pointer) const
{
    return AllocationHeader::Size(pointer);
}

// The bodies live in this source file, so another LLAllocator needs its own line here.
template class ZentuDefaultAllocator<LowLevelAllocator>;

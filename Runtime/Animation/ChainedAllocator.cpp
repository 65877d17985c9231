/*
 * Grows and frees the chain of blocks behind the inline bump allocation. Requests that the inline
 * path cannot place come to AllocateFromNewBlock, which appends a block if needed and bumps within
 * it. Only the last block is served, so appending gives up whatever room the previous one had
 * left.
 */
#include "Runtime/Animation/ChainedAllocator.h"

#include "Runtime/Core/Memory/Memory.h"

namespace kinemot::memory
{
namespace
{
uintptr_t AlignUp(uintptr_t address, uintptr_t alignment)
{
    // Needs a power of two: 0x1009 at alignment 16 becomes 0x1010.
    return (address + alignment - 1) & ~(alignment - 1);
}
} // namespace

bool ChainedAllocator::AppendBlock(uint64_t capacity)
{
    if (capacity > SIZE_MAX - kBlockOverhead)
        return false;
    void* memory = AllocateWithLabel(size_t(capacity) + kBlockOverhead, 16, kMemAnimation, kAllocateNone,
                                     __FILE__, __LINE__);
    if (memory == nullptr)
        return false;
    Block* block = static_cast<Block*>(memory);
    block->next = nullptr;
    // With a 24-byte header on 16-byte-aligned memory the payload starts at offset 32, using 8 of
    // the 15 spare bytes.
    block->payload = reinterpret_cast<uint8_t*>(AlignUp(reinterpret_cast<uintptr_t>(block + 1), 16));
    block->capacity = capacity;
    if (m_Last != nullptr)
        m_Last->next = block;
    else
        m_First = block;
    m_Last = block;
    m_Current = block->payload;
    m_End = block->payload + capacity;
    return true;
}

void* ChainedAllocator::AllocateFromNewBlock(size_t size, size_t alignment)
{
    if (alignment == 0)
        alignment = 1;
    if (size > SIZE_MAX - (alignment - 1))
        return nullptr;
    const uint64_t needed = uint64_t(size) + alignment - 1;
    if (m_Last == nullptr && !AppendBlock(m_BlockSize))
        return nullptr;
    // Alignment 0 fails the inline test even when the current block has room, so the room is
    // tested again here.
    const uint64_t left = uint64_t(m_End - m_Current);
    if (needed > left && !AppendBlock(needed > m_BlockSize ? needed : m_BlockSize))
        return nullptr;
    uint8_t* result = reinterpret_cast<uint8_t*>(AlignUp(reinterpret_cast<uintptr_t>(m_Current), alignment));
    m_Current = result + size;
    return result;
}

void ChainedAllocator::Reserve(size_t size)
{
    if (size == 0)
        return;
    AppendBlock(m_Last == nullptr || size > m_BlockSize ? size : m_BlockSize);
}

void ChainedAllocator::Reset()
{
    for (Block* block = m_First; block != nullptr;)
    {
        // The link lives inside the block being freed, so it is read first.
        Block* next = block->next;
        FreeWithLabel(block, kMemAnimation);
        block = next;
    }
    m_First = m_Last = nullptr;
    m_Current = m_End = nullptr;
}
} // namespace kinemot::memory

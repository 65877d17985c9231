/*
 * Hands out temporary blocks by moving m_Top up through one buffer, each block's header linking to
 * the one below. A free marks its block, and m_Top then drops past the marked blocks at the top.
 * What does not fit goes to the TempJobAlloc allocator, with its bytes tallied in m_OverflowBytes.
 * FrameMaintenance uses the peak of that tally to enlarge the buffer once the stack is empty and
 * the spilled blocks are gone.
 */
#include "Runtime/Core/Memory/StackAllocator.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "Runtime/Core/Memory/AllocatorRouter.h"

namespace
{
// Halving drops the freed bit: a 100-byte block stores 200, or 201 once freed, and both give 100.
size_t BlockSize(uint8_t* data)
{
    return *reinterpret_cast<uint32_t*>(data - 8) / 2;
}
uint8_t* AlignUp(uint8_t* pointer, size_t alignment)
{
    return reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(pointer) + alignment - 1) & ~(alignment - 1));
}
size_t OverflowAlignment(int alignment)
{
    return ((size_t(alignment) - 1) | 15) + 1;
}
} // namespace

thread_local constinit StackAllocator* t_CurrentTempStack = nullptr;

StackAllocator::StackAllocator(size_t size, const char* name) : BaseAllocator(name)
{
    m_Buffer = static_cast<uint8_t*>(std::malloc(size));
    // If malloc fails the size is 0, so no request fits and everything goes to the overflow
    // allocator.
    m_BufferSize = m_Buffer ? size : 0;
    m_ReservedBytes = m_BufferSize;
}

StackAllocator::~StackAllocator()
{
    std::free(m_Buffer);
}

BaseAllocator* StackAllocator::OverflowAllocator() const
{
    return GetAllocatorRouter().GetAllocator(kMemTempJobAlloc);
}

bool StackAllocator::InBuffer(const void* pointer) const
{
    const uint8_t* p = static_cast<const uint8_t*>(pointer);
    return p >= m_Buffer && p < m_Buffer + m_BufferSize;
}

void* StackAllocator::Allocate(size_t size, int alignment)
{
    uint8_t* end = m_Top ? m_Top + BlockSize(m_Top) : m_Buffer;
    uint8_t* aligned = AlignUp(end, size_t(alignment));
    // For 100 bytes at alignment 16 the header is 16 and needed is 128; at alignment 64 they are
    // 64 and 192. The masks work only for powers of two.
    size_t header = (size_t(alignment) - 1 + 16) & ~(size_t(alignment) - 1);
    size_t needed = (size + header + size_t(alignment) - 1) & ~(size_t(alignment) - 1);
    // Sizes stop below 2^31 because the doubled size has to fit 32 bits. The position is checked
    // first: aligning can step past the buffer's end, and the subtraction would then wrap to a
    // huge value.
    if (size < 0x80000000u && size_t(aligned - m_Buffer) < m_BufferSize &&
        size_t(m_Buffer + m_BufferSize - aligned) >= needed)
    {
        uint8_t* data = aligned + header;
        SizeWord(data) = uint32_t(size * 2);
        PreviousTop(data) = m_Top;
        m_Top = data;
        RegisterAllocation(size, 16);
        return data;
    }

    BaseAllocator* overflow = OverflowAllocator();
    void* pointer = overflow->Allocate(size, int(OverflowAlignment(alignment)));
    if (pointer)
    {
        // Tallied with the overflow allocator's own block size, the same figure TryDeallocate
        // subtracts, so the tally returns to zero as spilled blocks are freed through this stack.
        m_OverflowBytes += overflow->GetBlockSize(pointer);
        m_PeakOverflowBytes = std::max(m_PeakOverflowBytes, m_OverflowBytes);
    }
    return pointer;
}

bool StackAllocator::TryDeallocate(void* pointer)
{
    if (pointer == nullptr)
        return true;
    if (InBuffer(pointer))
    {
        FreeInBuffer(static_cast<uint8_t*>(pointer));
        return true;
    }
    // Outside the buffer only the overflow allocator's blocks are ours; anything else belongs to
    // some other allocator and freeing it here would corrupt both.
    BaseAllocator* overflow = OverflowAllocator();
    if (!overflow->Contains(pointer))
        return false;
    m_OverflowBytes -= overflow->GetBlockSize(pointer);
    overflow->Deallocate(pointer);
    return true;
}

void StackAllocator::Deallocate(void* pointer)
{
    TryDeallocate(pointer);
}

void* StackAllocator::Reallocate(void* pointer, size_t size, int alignment)
{
    if (pointer == nullptr)
        return Allocate(size, alignment);
    // A pointer outside the buffer is taken for an overflow block without a check, so callers must
    // pass only blocks this stack owns.
    if (!InBuffer(pointer))
    {
        BaseAllocator* overflow = OverflowAllocator();
        size_t before = overflow->GetBlockSize(pointer);
        void* moved = overflow->Reallocate(pointer, size, int(OverflowAlignment(alignment)));
        if (moved)
        {
            m_OverflowBytes += overflow->GetBlockSize(moved);
            m_OverflowBytes -= before;
            m_PeakOverflowBytes = std::max(m_PeakOverflowBytes, m_OverflowBytes);
        }
        return moved;
    }

    uint8_t* data = static_cast<uint8_t*>(pointer);
    size_t oldSize = BlockSize(data);
    uint8_t* freeStart = AlignUp(m_Top + BlockSize(m_Top), size_t(alignment));
    size_t freeSpace = freeStart < m_Buffer + m_BufferSize ? size_t(m_Buffer + m_BufferSize - freeStart) : 0;
    bool aligned = (reinterpret_cast<uintptr_t>(data) & (size_t(alignment) - 1)) == 0;
    // A block stays put if it shrinks or is the top one. With 100 bytes held and 48 free above the
    // top, 147 is the largest size that passes.
    if ((size <= oldSize || data == m_Top) && aligned && oldSize + freeSpace > size && size < 0x80000000u)
    {
        SizeWord(data) = uint32_t(size * 2) | (SizeWord(data) & 1);
        m_AllocatedBytes += size;
        m_AllocatedBytes -= oldSize;
        m_PeakAllocatedBytes = std::max(m_PeakAllocatedBytes, m_AllocatedBytes);
        return data;
    }

    void* moved = Allocate(size, alignment);
    if (moved == nullptr)
        return nullptr;
    std::memcpy(moved, data, std::min(size, oldSize));
    // If the new block landed above the old one, the old space comes back only when that block
    // goes too.
    FreeInBuffer(data);
    return moved;
}

bool StackAllocator::Contains(const void* pointer) const
{
    // An empty stack claims no address in its buffer.
    if (m_Top && (pointer == m_Top || InBuffer(pointer)))
        return true;
    return OverflowAllocator()->Contains(pointer);
}

size_t StackAllocator::GetBlockSize(const void* pointer) const
{
    if (InBuffer(pointer))
        return BlockSize(const_cast<uint8_t*>(static_cast<const uint8_t*>(pointer)));
    return OverflowAllocator()->GetBlockSize(pointer);
}

void StackAllocator::FrameMaintenance(bool)
{
    if (m_Top || m_OverflowBytes != 0 || m_PeakOverflowBytes == 0)
        return;
    // Doubling up to 1 MB, then 1 MB steps, to the first size that holds what spilled.
    size_t wanted = m_PeakOverflowBytes + m_BufferSize;
    // A 65536-byte buffer that spilled 10000 bytes wants 75536 and gets 131072.
    size_t size = 1;
    while (size < wanted)
        size = size <= 1048576 ? size * 2 : size + 1048576;
    uint8_t* buffer = static_cast<uint8_t*>(std::malloc(size));
    if (buffer == nullptr)
        return;
    // The old buffer goes only after the new one exists; on failure the peak is kept, so a later
    // frame tries again.
    std::free(m_Buffer);
    m_Buffer = buffer;
    m_BufferSize = m_ReservedBytes = size;
    m_OverflowBytes = m_PeakOverflowBytes = 0;
}

void StackAllocator::SetBufferSize(size_t size)
{
    uint8_t* buffer = static_cast<uint8_t*>(std::realloc(m_Buffer, size));
    if (buffer == nullptr)
        return;
    // Blocks still on the stack record pointers into the old buffer; the stack is meant to be empty
    // here, and the chain of previous tops is rebased so it stays walkable all the same.
    ptrdiff_t shift = buffer - m_Buffer;
    if (shift && m_Top)
    {
        // Each link is shifted before the loop follows it. The bottom block's null link stays
        // null, as it ends the walk.
        for (uint8_t* data = m_Top + shift; data; data = PreviousTop(data))
            if (PreviousTop(data))
                PreviousTop(data) += shift;
        m_Top += shift;
    }
    m_Buffer = buffer;
    m_BufferSize = m_ReservedBytes = size;
}

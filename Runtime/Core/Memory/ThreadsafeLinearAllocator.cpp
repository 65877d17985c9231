/*
 * Serves short-lived allocations from a few large blocks, mostly without a lock. Allocate claims
 * room by atomically raising the current block's used count, and Deallocate lowers that block's
 * liveCount; once that reaches zero the block can be rewound and reused as a whole. SelectBlock,
 * called under the mutex, switches the current block. When it finds none, the index becomes -1 and
 * requests go to AllocateOverflow until Deallocate sees a block drain.
 */
#include "Runtime/Core/Memory/ThreadsafeLinearAllocator.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "Runtime/Core/Memory/AllocatorRouter.h"
#include "Runtime/Core/Memory/Memory.h"

namespace
{
struct Header
{
    uint64_t size;
    // Bit 0 marks overflow, bits 1 to 8 hold the block index and the rest the offset, so the index
    // must stay below 256. Offset 29 in block 3 gives 29 * 512 + 6 = 14854.
    uint32_t offsetAndBlock;
    uint32_t marker;
};
static_assert(sizeof(Header) == 16, "allocation header is 16 bytes");

Header* HeaderOf(const void* pointer)
{
    return reinterpret_cast<Header*>(const_cast<uint8_t*>(static_cast<const uint8_t*>(pointer)) - sizeof(Header));
}

int Load(const int& value)
{
    return __atomic_load_n(&value, __ATOMIC_SEQ_CST);
}
int Add(int& value, int amount)
{
    return __atomic_add_fetch(&value, amount, __ATOMIC_SEQ_CST);
}
// Takes expected by value, so a failed exchange does not tell the caller what it found;
// SelectBlock reloads for that reason.
bool CompareExchange(int& value, int expected, int desired)
{
    return __atomic_compare_exchange_n(&value, &expected, desired, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
}
} // namespace

ThreadsafeLinearAllocator::ThreadsafeLinearAllocator(int blockSize, int maxBlocks, const char* name)
    : BaseAllocator(name), m_BlockSize(uint32_t(blockSize)), m_MaxBlocks(uint32_t(maxBlocks))
{
    m_Blocks = static_cast<Block*>(std::calloc(m_MaxBlocks, sizeof(Block)));
    ScopedMutexLock lock(m_Mutex);
    SelectBlock();
}

ThreadsafeLinearAllocator::~ThreadsafeLinearAllocator()
{
    ScopedMutexLock lock(m_Mutex);
    for (int i = 0; i < m_BlocksCreated; ++i)
        std::free(m_Blocks[i].memory);
    std::free(m_Blocks);
}

bool ThreadsafeLinearAllocator::SelectBlock()
{
    int current = Load(m_CurrentBlock);
    int created = Load(m_BlocksCreated);
    int chosen = -1;
    for (int i = 0; i < created; ++i)
    {
        if (i != current && Load(m_Blocks[i].liveCount) == 0)
        {
            __atomic_store_n(&m_Blocks[i].used, 0, __ATOMIC_SEQ_CST);
            chosen = i;
            break;
        }
    }
    if (chosen < 0)
    {
        if (uint32_t(created) >= m_MaxBlocks || m_Blocks == nullptr)
            return false;
        uint8_t* memory = static_cast<uint8_t*>(std::malloc(m_BlockSize));
        if (memory == nullptr)
            return false;
        // The slot is filled before the count goes up, because InBlocks and the statistics read
        // slots below the count without the lock.
        m_Blocks[created] = {memory, 0, 0};
        Add(m_BlocksCreated, 1);
        chosen = created;
    }
    while (!CompareExchange(m_CurrentBlock, current, chosen))
        current = Load(m_CurrentBlock);
    return true;
}

void* ThreadsafeLinearAllocator::AllocateOverflow(size_t need, size_t size, int alignment)
{
    // Counted before the allocation, so OwnsOverflow cannot see zero while an overflow pointer is
    // live; a failure takes the count back.
    Add(m_LiveOverflow, 1);
    uint8_t* raw = static_cast<uint8_t*>(AllocateWithLabel(need, 16, kMemTempOverflow, kAllocateNone, __FILE__, __LINE__));
    if (raw == nullptr)
    {
        Add(m_LiveOverflow, -1);
        return nullptr;
    }
    uint8_t* pointer = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(raw) + alignment + 15) & ~uintptr_t(alignment - 1));
    *HeaderOf(pointer) = {size, uint32_t(pointer - raw) * 512 + 1, kLiveMarker};
    return pointer;
}

void* ThreadsafeLinearAllocator::Allocate(size_t size, int alignment)
{
    // Room for the 16-byte header and worst-case padding. Size 100 with alignment 16 needs 131;
    // for a raw address of 3, 3 + 31 = 34 rounds down to 32, which leaves 29 bytes in front of the
    // data.
    size_t need = size + size_t(alignment) + 15;
    // Without this test a request larger than a block would fail in each block it tried.
    if (need >= m_BlockSize)
        return AllocateOverflow(need, size, alignment);

    for (;;)
    {
        int index = Load(m_CurrentBlock);
        if (index < 0)
            return AllocateOverflow(need, size, alignment);
        Block& block = m_Blocks[index];
        // Raised before room is claimed, so that a block with a claim in progress does not count
        // as drained.
        Add(block.liveCount, 1);
        int used = Add(block.used, int(need));
        if (uint32_t(used) <= m_BlockSize)
        {
            uint8_t* raw = block.memory + used - need;
            uint8_t* pointer = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(raw) + alignment + 15) & ~uintptr_t(alignment - 1));
            *HeaderOf(pointer) = {size, uint32_t(pointer - raw) * 512 + uint32_t(index) * 2, kLiveMarker};
            return pointer;
        }

        // Full: give back the count and switch blocks, or mark "none" so everyone overflows until a
        // block drains.
        Add(block.liveCount, -1);
        {
            ScopedMutexLock lock(m_Mutex);
            // Another thread may have switched blocks while this one waited for the lock, so the
            // index is tested again; if it changed, the loop retries in the new block.
            if (Load(m_CurrentBlock) == index && !SelectBlock())
                if (CompareExchange(m_CurrentBlock, index, -1))
                    return AllocateOverflow(need, size, alignment);
        }
    }
}

void ThreadsafeLinearAllocator::Deallocate(void* pointer)
{
    Header* header = HeaderOf(pointer);
    // Marked before the count drops, since after that the block may be rewound and the same bytes
    // handed to another thread.
    header->marker = kFreedMarker;
    uint32_t word = header->offsetAndBlock;
    if (word & 1)
    {
        FreeWithLabel(static_cast<uint8_t*>(pointer) - word / 512, kMemTempOverflow);
        Add(m_LiveOverflow, -1);
        return;
    }
    int index = int((word % 512) / 2);
    // A drained block is put back here only when there is no current block; otherwise it waits for
    // SelectBlock to find it.
    if (Add(m_Blocks[index].liveCount, -1) == 0 && Load(m_CurrentBlock) == -1)
    {
        ScopedMutexLock lock(m_Mutex);
        if (Load(m_CurrentBlock) == -1 && Load(m_Blocks[index].liveCount) == 0)
        {
            __atomic_store_n(&m_Blocks[index].used, 0, __ATOMIC_SEQ_CST);
            CompareExchange(m_CurrentBlock, -1, index);
        }
    }
}

bool ThreadsafeLinearAllocator::TryDeallocate(void* pointer)
{
    if (pointer == nullptr || !Contains(pointer))
        return false;
    Deallocate(pointer);
    return true;
}

void* ThreadsafeLinearAllocator::Reallocate(void* pointer, size_t size, int alignment)
{
    Header* header = HeaderOf(pointer);
    // Shrinking in place leaves the recorded size alone, so GetBlockSize keeps returning the old,
    // larger value.
    if (header->size >= size && (reinterpret_cast<uintptr_t>(pointer) & (size_t(alignment) - 1)) == 0)
        return pointer;
    void* moved = Allocate(size, alignment);
    if (moved == nullptr)
        return nullptr;
    std::memcpy(moved, pointer, std::min<size_t>(size, header->size));
    Deallocate(pointer);
    return moved;
}

bool ThreadsafeLinearAllocator::InBlocks(const void* pointer) const
{
    const uint8_t* p = static_cast<const uint8_t*>(pointer);
    int created = Load(m_BlocksCreated);
    for (int i = 0; i < created; ++i)
        if (p >= m_Blocks[i].memory + sizeof(Header) && p < m_Blocks[i].memory + m_BlockSize)
            return true;
    return false;
}

bool ThreadsafeLinearAllocator::OwnsOverflow(const void* pointer) const
{
    if (Load(m_LiveOverflow) == 0)
        return false;
    const Header* header = HeaderOf(pointer);
    if (header->marker != kLiveMarker || (header->offsetAndBlock & 1) == 0)
        return false;
    const uint8_t* raw = static_cast<const uint8_t*>(pointer) - header->offsetAndBlock / 512;
    return GetAllocatorRouter().GetAllocator(kMemTempOverflow)->Contains(raw);
}

bool ThreadsafeLinearAllocator::Contains(const void* pointer) const
{
    if (InBlocks(pointer))
        return HeaderOf(pointer)->marker == kLiveMarker;
    return OwnsOverflow(pointer);
}

size_t ThreadsafeLinearAllocator::GetBlockSize(const void* pointer) const
{
    return size_t(HeaderOf(pointer)->size);
}

// Sums the used counts of blocks with live allocations. These include headers, padding, neighbours
// already freed and claims that did not fit, so the total can exceed what callers hold.
size_t ThreadsafeLinearAllocator::GetAllocatedBytes() const
{
    size_t total = 0;
    int created = Load(m_BlocksCreated);
    for (int i = 0; i < created; ++i)
        if (Load(m_Blocks[i].liveCount) > 0)
            total += size_t(Load(m_Blocks[i].used));
    return total;
}

size_t ThreadsafeLinearAllocator::GetReservedBytes() const
{
    return size_t(m_BlockSize) * size_t(Load(m_BlocksCreated));
}

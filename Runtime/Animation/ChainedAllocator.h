#pragma once
// The allocator that owns the runtime constants of one animation asset (a clip's muscle constant, a
// controller's constants). Records are served from a chain of large heap blocks: an allocation is a
// bounds test and a pointer bump, Deallocate does nothing, and everything goes at once with Reset or
// the allocator's destruction. There is no per-record header and no free list.
//
// Blocks: one heap allocation each, under the "Animation" label with alignment 16, of capacity C plus
// 39 bytes (a 24-byte header and at most 15 bytes to reach the 16-byte-aligned payload). Ordinary
// blocks hold the owner's block size (4096 by default); a request larger than that gets a block of its
// own size, and Reserve makes a block of a size known in advance (a constant's stored total), so that
// a constant read right after lands in one block without slack.
//
// Failure: a block the heap cannot give is reported by the memory manager as out of memory; Allocate
// then answers null and Reserve leaves the chain as it was. So does any request whose size plus
// alignment does not fit in 64 bits. Callers treat null as an absent record.
//
// Threads: none of its own and no lock; one thread at a time (the one that reads or builds the owner's
// constant).
#include <cstddef>
#include <cstdint>

#include "Runtime/Animation/kinemot/KinemotAllocator.h"

namespace kinemot::memory
{
class ChainedAllocator final : public Allocator
{
public:
    static constexpr size_t kDefaultBlockSize = 4096;
    // Header words and the slack that reaches the payload's alignment.
    static constexpr size_t kBlockOverhead = 24 + 15;

    // The chain's header, at the start of every block.
    struct Block
    {
        Block* next;
        uint8_t* payload; // first 16-byte-aligned address after the header
        uint64_t capacity;
    };

    explicit ChainedAllocator(size_t blockSize = kDefaultBlockSize) : m_BlockSize(blockSize) {}
    ~ChainedAllocator() override { Reset(); }
    ChainedAllocator(const ChainedAllocator&) = delete;
    ChainedAllocator& operator=(const ChainedAllocator&) = delete;

    // size bytes at a multiple of alignment (a power of two; 0 counts as 1), or null. The common case,
    // a record that fits in the current block, is inline: callers that hold the allocator by its own
    // type get it without a call.
    void* Allocate(size_t size, size_t alignment) override
    {
        // size + alignment - 1 <= left, written so that it cannot overflow (alignment 0 fails here).
        const uintptr_t left = uintptr_t(m_End - m_Current);
        if (m_Current != nullptr && size <= left && alignment - 1 <= left - size)
        {
            uint8_t* result = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(m_Current) + alignment - 1) &
                                                         ~uintptr_t(alignment - 1));
            m_Current = result + size;
            return result;
        }
        return AllocateFromNewBlock(size, alignment);
    }
    void Deallocate(void*) override {}

    // Makes the next allocations of up to size bytes in total come from one block: on an empty chain a
    // first block of exactly size, otherwise a new block of max(size, block size). 0 does nothing.
    void Reserve(size_t size);
    // Frees every block; every address handed out becomes invalid. The block size stays.
    void Reset();

    size_t GetBlockSize() const { return m_BlockSize; }
    void SetBlockSize(size_t blockSize) { m_BlockSize = blockSize; }

    // The chain from the first block (null when empty), and the next free byte of the last block.
    const Block* GetFirstBlock() const { return m_First; }
    const uint8_t* GetCurrentPosition() const { return m_Current; }

private:
    // Allocate when the record does not fit in the current block (or there is none).
    void* AllocateFromNewBlock(size_t size, size_t alignment);
    // A block of capacity bytes, linked behind the last one and made current; false when the heap has
    // none (nothing changes).
    bool AppendBlock(uint64_t capacity);

    Block* m_First = nullptr;
    Block* m_Last = nullptr;
    uint8_t* m_Current = nullptr;
    uint8_t* m_End = nullptr; // the last block's payload end
    uint64_t m_BlockSize;
};
} // namespace kinemot::memory

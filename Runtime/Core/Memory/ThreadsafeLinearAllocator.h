#pragma once
// The TempJobAlloc label's allocator: short-lived memory handed between threads for a frame or a
// job. Allocation bumps an atomic counter in the current block; freeing decrements the block's live
// count, and a drained block is recycled whole. The lock is taken only to switch blocks. When every
// block is full and draining, requests spill into the TempOverflow label.
//
// Allocation header, the 16 bytes before the pointer:
//   requested size : 8 | (pointer - raw) * 512 + (overflow ? 1 : block * 2) : 4 | 0xCACEF00D : 4
// The marker becomes 0xCDCDCDCD when the block is freed.
#include <cstdint>

#include "Runtime/Core/Memory/BaseAllocator.h"
#include "Runtime/Core/Threads/Mutex.h"

class ThreadsafeLinearAllocator : public BaseAllocator
{
public:
    ThreadsafeLinearAllocator(int blockSize, int maxBlocks, const char* name);
    ~ThreadsafeLinearAllocator() override;

    void* Allocate(size_t size, int alignment) override;
    void* Reallocate(void* pointer, size_t size, int alignment) override;
    void Deallocate(void* pointer) override;
    // Frees only blocks that carry this allocator's live marker and lie in one of its blocks or in
    // its overflow; anything else answers false and stays untouched.
    bool TryDeallocate(void* pointer) override;
    bool Contains(const void* pointer) const override;
    size_t GetBlockSize(const void* pointer) const override;

    size_t GetAllocatedBytes() const override;
    size_t GetReservedBytes() const override;

    static constexpr uint32_t kLiveMarker = 0xCACEF00D;
    static constexpr uint32_t kFreedMarker = 0xCDCDCDCD;

private:
    struct Block
    {
        uint8_t* memory;
        int used;       // atomic
        int liveCount;  // atomic
    };

    bool SelectBlock(); // mutex held
    void* AllocateOverflow(size_t need, size_t size, int alignment);
    bool InBlocks(const void* pointer) const;
    bool OwnsOverflow(const void* pointer) const;

    Block* m_Blocks;
    int m_CurrentBlock = -1;    // atomic; -1 = none
    int m_BlocksCreated = 0;    // atomic
    int m_LiveOverflow = 0;     // atomic
    uint32_t m_BlockSize;
    uint32_t m_MaxBlocks;
    Mutex m_Mutex;
};

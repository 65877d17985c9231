#pragma once
// Blocks of one size carved from large chunks, for objects made and destroyed in great numbers every
// frame (per-frame renderers, quad-tree nodes, event callback nodes) and for the node pools of
// standard containers. A free list runs through the free blocks: allocation and release are a few
// pointer operations, a chunk is allocated only when the list is empty, and chunks go back only when
// the pool is destroyed. The last block freed is the first reused.
//
// No lock: one thread at a time per pool.
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Memory/MemoryLabel.h"
#include "Runtime/Core/Memory/dynamic_array.h"

class FixedSizePool
{
public:
    // name is for the caller's reference and is not kept. A block size below 8 becomes 8 (a free
    // block holds the link to the next); the chunk size is rounded up to a multiple of 4096 and then
    // up to at least one block. Nothing is allocated before the first Allocate.
    FixedSizePool(const char* name, uint32_t blockSize, uint32_t chunkSize, MemoryLabel label, uint32_t alignment = 16);
    // Frees every chunk; blocks still in use become invalid.
    ~FixedSizePool();
    FixedSizePool(const FixedSizePool&) = delete;
    FixedSizePool& operator=(const FixedSizePool&) = delete;

    // A block of at least size bytes, or null: a size above the block size is logged as an error;
    // a failed chunk allocation is logged as "out of memory!".
    void* Allocate(size_t size);
    void* Allocate() { return Allocate(m_BlockSize); }
    // Null is ignored.
    void Deallocate(void* block);

    uint32_t GetBlockSize() const { return m_BlockSize; }
    uint32_t GetChunkSize() const { return m_ChunkSize; }
    uint32_t GetBlocksPerChunk() const { return m_BlocksPerChunk; }
    size_t GetChunkCount() const { return m_Chunks.size(); }

private:
    void AddChunk();

    uint32_t m_BlockSize;
    uint32_t m_ChunkSize;
    uint32_t m_BlocksPerChunk;
    dynamic_array<uint8_t*> m_Chunks;
    void* m_FreeList = nullptr; // each free block starts with the address of the next
    uint32_t m_Alignment;
    MemoryLabel m_Label;
};

// Hands a heap-allocated pool (made under the PoolAlloc label) to the process-wide pool list, whose
// shut-down callback destroys and frees every registered pool. For pools created on first use, such
// as container node pools; pools owned by a module are destroyed by that module instead. Main thread.
void RegisterFixedSizePool(FixedSizePool* pool);

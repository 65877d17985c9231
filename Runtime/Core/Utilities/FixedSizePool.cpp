#include "Runtime/Core/Utilities/FixedSizePool.h"

#include <cstring>

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Core/Utilities/RegisteredStatic.h"
#include "Runtime/Core/Utilities/StringUtilities.h"

namespace
{
constexpr uint32_t kChunkGranularity = 4096;
constexpr uint32_t kMinimumBlockSize = sizeof(void*);

// Blocks of sizes that are not a multiple of the pointer size hold their link unaligned: it is
// copied, never loaded through a pointer.
inline void* ReadLink(const void* block)
{
    void* next;
    std::memcpy(&next, block, sizeof(next));
    return next;
}

inline void WriteLink(void* block, void* next)
{
    std::memcpy(block, &next, sizeof(next));
}

uint32_t RoundUp(uint32_t value, uint32_t multiple)
{
    return (value + multiple - 1) / multiple * multiple;
}

// The registered pools, destroyed at shutdown.
struct PoolList
{
    dynamic_array<FixedSizePool*> pools{kMemPoolAlloc};

    ~PoolList()
    {
        for (FixedSizePool* pool : pools)
            ZentuDelete(pool, kMemPoolAlloc);
    }
};

RegisteredStatic<PoolList> s_PoolList("FixedSizePools", "", 0, kMemPoolAlloc, 16);
} // namespace

FixedSizePool::FixedSizePool(const char* /*name*/, uint32_t blockSize, uint32_t chunkSize, MemoryLabel label,
                             uint32_t alignment)
    : m_Chunks(label), m_Alignment(alignment < 16 ? 16 : alignment), m_Label(label)
{
    m_BlockSize = blockSize < kMinimumBlockSize ? kMinimumBlockSize : blockSize;
    // A chunk smaller than a block could hold nothing: it grows to the first multiple of 4096 that
    // holds one block.
    m_ChunkSize = RoundUp(chunkSize < m_BlockSize ? m_BlockSize : chunkSize, kChunkGranularity);
    m_BlocksPerChunk = m_ChunkSize / m_BlockSize;
}

FixedSizePool::~FixedSizePool()
{
    for (uint8_t* chunk : m_Chunks)
        FreeWithLabel(chunk, m_Label);
    m_Chunks.ClearAndDeallocate();
    m_FreeList = nullptr;
}

void* FixedSizePool::Allocate(size_t size)
{
    if (size > m_BlockSize)
    {
        EngineString message = FormatString("requested larger amount than block size! requested: %d, blocksize: %d",
                                            int(size), int(m_BlockSize));
        LogMessageWithSource(message.c_str(), 0, "", 0, kLogError, 0);
        return nullptr;
    }
    if (m_FreeList == nullptr)
        AddChunk();
    void* block = m_FreeList;
    if (block == nullptr)
        return nullptr;
    m_FreeList = ReadLink(block);
    return block;
}

void FixedSizePool::Deallocate(void* block)
{
    if (block == nullptr)
        return;
    WriteLink(block, m_FreeList);
    m_FreeList = block;
}

void FixedSizePool::AddChunk()
{
    uint8_t* chunk =
        static_cast<uint8_t*>(AllocateWithLabel(m_ChunkSize, m_Alignment, m_Label, kAllocateNone, __FILE__, __LINE__));
    if (chunk == nullptr)
    {
        LogMessageWithSource("out of memory!", 0, "", 0, kLogError, 0);
        return;
    }
    m_Chunks.push_back(chunk);
    // Blocks link in address order; older free blocks follow all blocks of the new chunk.
    for (uint32_t i = 0; i + 1 < m_BlocksPerChunk; ++i)
        WriteLink(chunk + size_t(i) * m_BlockSize, chunk + size_t(i + 1) * m_BlockSize);
    WriteLink(chunk + size_t(m_BlocksPerChunk - 1) * m_BlockSize, m_FreeList);
    m_FreeList = chunk;
}

void RegisterFixedSizePool(FixedSizePool* pool)
{
    // Pools made on first use may come before start-up has run: the list is then made here.
    if (PoolList* list = s_PoolList.GetOrCreate())
        list->pools.push_back(pool);
}

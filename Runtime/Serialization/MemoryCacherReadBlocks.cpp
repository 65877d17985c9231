/*
 * Reads bytes that are split over equal-sized memory blocks, either by copying a range across
 * block borders or by handing out one block's own bytes without a copy.
 */
#include "Runtime/Serialization/MemoryCacherReadBlocks.h"

#include <algorithm>
#include <cstring>

MemoryCacherReadBlocks::MemoryCacherReadBlocks(uint8_t** blocks, int32_t totalLength, uint64_t blockSize)
    : m_Blocks(blocks), m_TotalLength(totalLength < 0 ? 0 : totalLength), m_BlockSize(blockSize)
{
}

bool MemoryCacherReadBlocks::LockCacheBlock(int32_t index, uint8_t** begin, uint8_t** end)
{
    // Blocks at or past the end of the data are empty rather than pointing outside the block list.
    int64_t blockStart = int64_t(index) * int64_t(m_BlockSize);
    // The last block may be part full: 2500 bytes in blocks of 1024 leave 452 in block 2.
    int64_t available = std::min<int64_t>(int64_t(m_BlockSize), int64_t(m_TotalLength) - blockStart);
    if (index < 0 || available <= 0)
    {
        *begin = *end = nullptr;
        return true;
    }
    *begin = m_Blocks[index];
    *end = *begin + available;
    return true;
}

bool MemoryCacherReadBlocks::DirectRead(void* buffer, uint64_t position, uint64_t size)
{
    // The second test catches a sum that wraps past 64 bits; a refused read copies nothing.
    if (position + size > uint64_t(m_TotalLength) || position + size < position)
        return false;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    for (uint64_t block = position / m_BlockSize; size > 0; ++block)
    {
        uint64_t blockStart = block * m_BlockSize;
        uint64_t offset = position - blockStart;
        // With 1024-byte blocks, 100 bytes from position 1000 come as 24 from block 0 and 76 from
        // block 1.
        uint64_t take = std::min(size, m_BlockSize - offset);
        std::memcpy(out, m_Blocks[block] + offset, take);
        out += take;
        position += take;
        size -= take;
    }
    return true;
}

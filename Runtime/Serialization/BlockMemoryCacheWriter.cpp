/*
 * Hands out fixed-size blocks by index and owns them until destruction. Locking a block creates it
 * on demand, and CompleteWriting records the final length and trims the surplus.
 */
#include "Runtime/Serialization/BlockMemoryCacheWriter.h"

BlockMemoryCacheWriter::BlockMemoryCacheWriter(MemoryLabel label) : m_Label(label), m_Blocks(label)
{
    m_Blocks.Reserve(256);
}

BlockMemoryCacheWriter::~BlockMemoryCacheWriter()
{
    for (uint8_t* block : m_Blocks)
        FreeWithLabel(block, m_Label);
}

bool BlockMemoryCacheWriter::CompleteWriting(uint64_t size)
{
    m_CompletedSize = size;
    // 600 bytes keep 2 + 1 = 3 blocks; an exact 512 also keeps 3.
    size_t keep = size_t(size / kBlockSize) + 1;
    for (size_t i = keep; i < m_Blocks.size(); ++i)
        FreeWithLabel(m_Blocks[i], m_Label);
    // The list is only ever shrunk here, since growing it would add uninitialized pointers that
    // the destructor would free.
    if (m_Blocks.size() > keep)
        m_Blocks.resize_uninitialized(keep);
    return true;
}

void BlockMemoryCacheWriter::LockCacheBlock(int32_t index, uint8_t** begin, uint8_t** end)
{
    // Skipped indices get blocks too, so the list has no holes.
    while (m_Blocks.size() <= size_t(index))
    {
        uint8_t* block = static_cast<uint8_t*>(AllocateWithLabel(kBlockSize, 16, m_Label, kAllocateNone, __FILE__, __LINE__));
        m_Blocks.push_back(block);
    }
    *begin = m_Blocks[index];
    *end = *begin + kBlockSize;
    ++m_LockCount;
}

void BlockMemoryCacheWriter::UnlockCacheBlock(int32_t)
{
    --m_LockCount;
}

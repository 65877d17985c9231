/*
 * Copies a stream of bytes into the blocks of a CacheWriterBase, holding one locked block at a
 * time from InitWrite to CompleteWriting. Write cuts long data into pieces of at most one block,
 * so each piece crosses at most one block end.
 */
#include "Runtime/Serialization/CachedBlockWriter.h"

#include <algorithm>

#include "Runtime/Serialization/CacheWriterBase.h"

void CachedBlockWriter::InitWrite(CacheWriterBase& cacher)
{
    m_Cacher = &cacher;
    m_BlockSize = cacher.GetCacheSize();
    m_Block = 0;
    cacher.LockCacheBlock(0, &m_BlockBegin, &m_BlockEnd);
    m_Cursor = m_BlockBegin;
}

bool CachedBlockWriter::CompleteWriting()
{
    uint64_t size = GetPosition();
    m_Cacher->UnlockCacheBlock(m_Block);
    m_Block = -1;
    m_Cursor = m_BlockBegin = m_BlockEnd = nullptr;
    return m_Cacher->CompleteWriting(size);
}

void CachedBlockWriter::Write(const void* source, uint64_t size)
{
    if (size == 0)
        return;
    // Strictly greater: data that exactly fills the block takes the path below, whose Seek locks
    // the next block.
    if (m_BlockEnd - m_Cursor > ptrdiff_t(size))
    {
        std::memcpy(m_Cursor, source, size);
        m_Cursor += size;
        return;
    }
    const uint8_t* in = static_cast<const uint8_t*>(source);
    while (size > 0)
    {
        uint64_t piece = std::min(m_BlockSize, size);
        WriteAcrossBlocks(in, piece);
        in += piece;
        size -= piece;
    }
}

void CachedBlockWriter::WriteAcrossBlocks(const void* source, uint64_t size)
{
    if (size > m_BlockSize)
        return;
    const uint8_t* in = static_cast<const uint8_t*>(source);
    uint64_t position = GetPosition();
    uint64_t inBlock = std::min<uint64_t>(size, uint64_t(m_BlockEnd - m_Cursor));
    std::memcpy(m_Cursor, in, inBlock);
    // Moves m_BlockBegin to the next block for the remainder. With blocks of 16, 8 bytes at
    // position 12 split into 4 and 4, and the cursor ends at 20.
    Seek(position + size);
    if (size > inBlock)
        std::memcpy(m_BlockBegin, in + inBlock, size - inBlock);
}

void CachedBlockWriter::Seek(uint64_t position)
{
    int32_t block = int32_t(position / m_BlockSize);
    if (block == m_Block + 1)
    {
        m_Cacher->UnlockCacheBlock(m_Block);
        m_Block = block;
        m_Cacher->LockCacheBlock(block, &m_BlockBegin, &m_BlockEnd);
    }
    else if (block != m_Block)
    {
        return;
    }
    m_Cursor = m_BlockBegin + (position - uint64_t(m_Block) * m_BlockSize);
}

void CachedBlockWriter::Align()
{
    // Pads with zeros: offset 6 gets two and becomes 8.
    while ((m_Cursor - m_BlockBegin) % 4 != 0)
        WriteByte(0);
}

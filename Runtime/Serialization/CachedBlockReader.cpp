#include "Runtime/Serialization/CachedBlockReader.h"

#include <algorithm>
#include <string>

#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Serialization/CacheReaderBase.h"

CachedBlockReader::~CachedBlockReader()
{
    UnlockBlock();
}

void CachedBlockReader::InitRead(CacheReaderBase& cacher, uint64_t rangeStart, uint64_t rangeLength)
{
    UnlockBlock();
    m_Cacher = &cacher;
    m_BlockSize = cacher.GetCacheSize();
    m_FileLength = cacher.GetFileLength();
    m_Failed = false;
    m_RangeStart = rangeStart;
    m_RangeEnd = rangeStart + rangeLength;
    m_Block = int32_t(rangeStart / m_BlockSize);
    LoadCurrentBlock();
    Seek(rangeStart);
}

uint64_t CachedBlockReader::EndRead()
{
    uint64_t position = GetPosition();
    CheckBounds(position, 0);
    UnlockBlock();
    m_Block = -1;
    m_Cursor = m_BlockBegin = m_BlockEnd = nullptr;
    return position;
}

void CachedBlockReader::LoadCurrentBlock()
{
    LockBlock(m_Block);
}

bool CachedBlockReader::LockBlock(int32_t index)
{
    m_Block = index;
    uint8_t* begin = nullptr;
    uint8_t* end = nullptr;
    if (!m_Cacher->LockCacheBlock(index, &begin, &end))
    {
        m_Cursor = m_BlockBegin = m_BlockEnd = nullptr;
        Fail("[Read failed!]");
        return false;
    }
    m_Locked = true;
    m_Cursor = m_BlockBegin = begin;
    m_BlockEnd = end;
    // The range's end inside the block cuts it short, so that inline reads never run past the object
    // into its neighbour: every read beyond the range takes the checked path.
    uint64_t blockStart = BlockStart();
    if (m_RangeEnd >= blockStart && m_RangeEnd - blockStart < uint64_t(m_BlockEnd - m_BlockBegin))
        m_BlockEnd = m_BlockBegin + (m_RangeEnd - blockStart);
    return true;
}

void CachedBlockReader::UnlockBlock()
{
    if (m_Locked)
        m_Cacher->UnlockCacheBlock(m_Block);
    m_Locked = false;
}

// No block is held, but the position stays at the start of block index: the next read takes the slow
// path and locks the block it needs. Used after long reads went around the blocks.
void CachedBlockReader::Detach(uint64_t blockStartPosition)
{
    UnlockBlock();
    m_Block = int32_t(blockStartPosition / m_BlockSize);
    m_Cursor = m_BlockBegin = m_BlockEnd = nullptr;
}

void CachedBlockReader::Fail(const char* reason)
{
    if (m_Failed)
        return;
    m_Failed = true;
    std::string message = "The file '";
    message += m_Cacher ? m_Cacher->GetPathName() : "";
    message += "' is corrupted! Remove it and launch zentu again!\n";
    message += reason;
    ErrorString(message.c_str());
}

void CachedBlockReader::FailCorrupted()
{
    Fail("[Position out of bounds!]");
}

bool CachedBlockReader::CheckBounds(uint64_t position, uint64_t length)
{
    if (m_Failed)
        return false;
    uint64_t end = position + length;
    if (end < position || end > m_FileLength || end > m_RangeEnd || position < m_RangeStart)
    {
        FailCorrupted();
        return false;
    }
    return true;
}

void CachedBlockReader::Seek(uint64_t position)
{
    if (!CheckBounds(position, 0))
        return;
    int32_t block = int32_t(position / m_BlockSize);
    if (block != m_Block || !m_Locked)
    {
        UnlockBlock();
        if (!LockBlock(block))
            return;
    }
    uint64_t offset = position - BlockStart();
    if (offset > uint64_t(m_BlockEnd - m_BlockBegin))
    {
        // Inside the data by its length, yet beyond what the block holds: the block was read short.
        Fail("[Read failed!]");
        return;
    }
    m_Cursor = m_BlockBegin + offset;
}

void CachedBlockReader::ReadSlow(uint64_t position, void* destination, uint64_t size)
{
    uint8_t* out = static_cast<uint8_t*>(destination);
    if (!CheckBounds(position, size))
    {
        std::memset(out, 0, size);
        return;
    }
    Seek(position);
    while (size > 0 && !m_Failed)
    {
        ptrdiff_t available = m_BlockEnd - m_Cursor;
        uint64_t take = available > 0 ? std::min<uint64_t>(uint64_t(available), size) : 0;
        if (take > 0)
        {
            std::memcpy(out, m_Cursor, take);
            m_Cursor += take;
            out += take;
            size -= take;
        }
        if (size == 0)
            break;
        // The bounds say the bytes exist: a block that ends before its full size or yields nothing
        // was read short, and its bytes must not be taken as data.
        uint64_t next = BlockStart() + m_BlockSize;
        if (GetPosition() != next)
        {
            Fail("[Read failed!]");
            break;
        }
        Seek(next);
        if (!m_Failed && m_BlockEnd == m_BlockBegin)
            Fail("[Read failed!]");
    }
    if (size > 0)
        std::memset(out, 0, size);
}

void CachedBlockReader::ReadAcrossBlocks(void* destination, uint64_t size)
{
    ReadSlow(GetPosition(), destination, size);
}

void CachedBlockReader::Read(void* destination, uint64_t size)
{
    if (size == 0)
        return;
    if (m_BlockEnd - m_Cursor >= ptrdiff_t(size) && ptrdiff_t(size) >= 0)
    {
        std::memcpy(destination, m_Cursor, size);
        m_Cursor += size;
        return;
    }

    uint8_t* out = static_cast<uint8_t*>(destination);
    uint64_t position = GetPosition();
    if (!CheckBounds(position, size))
    {
        std::memset(out, 0, size);
        return;
    }

    // Up to the next block boundary through the block...
    uint64_t done = 0;
    uint64_t intoBlock = position % m_BlockSize;
    if (intoBlock != 0)
    {
        done = std::min(size, m_BlockSize - intoBlock);
        ReadAcrossBlocks(out, done);
    }

    // ...whole blocks straight into the destination...
    uint64_t here = position + done;
    uint64_t wholeBlocks = (std::min(m_FileLength, position + size) - here) / m_BlockSize;
    if (wholeBlocks > 0 && !m_Failed)
    {
        uint64_t bytes = wholeBlocks * m_BlockSize;
        if (!m_Cacher->DirectRead(out + done, here, bytes))
        {
            Fail("[Read failed!]");
            std::memset(out + done, 0, size - done);
            return;
        }
        done += bytes;
        Detach(here + bytes);
    }

    // ...and the rest through the blocks again.
    while (done < size)
    {
        uint64_t piece = std::min(m_BlockSize, size - done);
        ReadAcrossBlocks(out + done, piece);
        done += piece;
    }
}

void CachedBlockReader::Skip(uint64_t size)
{
    if (m_BlockEnd - m_Cursor >= ptrdiff_t(size) && ptrdiff_t(size) >= 0)
        m_Cursor += size;
    else
        Seek(GetPosition() + size);
}

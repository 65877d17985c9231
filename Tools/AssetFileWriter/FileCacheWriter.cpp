/*
 * Sends the cursor's output to a file through a single buffer that is reused for block after
 * block, each landing at the base offset plus its index times the block size. A failed write is
 * remembered and stops further ones; LockCacheBlock cannot report it, so it shows in the result of
 * CompleteWriting.
 */
#include "Tools/AssetFileWriter/FileCacheWriter.h"

#include <cstring>
#include <unistd.h>

#include "Runtime/Core/Memory/Memory.h"

FileCacheWriter::FileCacheWriter(int fileDescriptor, uint64_t baseOffset, const char* path, uint64_t blockSize)
    : m_FileDescriptor(fileDescriptor), m_BaseOffset(baseOffset), m_Path(path), m_BlockSize(blockSize),
      m_Buffer(static_cast<uint8_t*>(ZENTU_MALLOC(kMemFile, blockSize)))
{
}

FileCacheWriter::~FileCacheWriter()
{
    ZENTU_FREE(kMemFile, m_Buffer);
}

bool FileCacheWriter::Flush(uint64_t length)
{
    uint64_t position = m_BaseOffset + uint64_t(m_Block) * m_BlockSize;
    const uint8_t* data = m_Buffer;
    while (length > 0 && !m_Failed)
    {
        ssize_t written = pwrite(m_FileDescriptor, data, length, off_t(position));
        if (written <= 0)
        {
            m_Failed = true;
            break;
        }
        data += written;
        position += uint64_t(written);
        length -= uint64_t(written);
    }
    return !m_Failed;
}

void FileCacheWriter::LockCacheBlock(int32_t index, uint8_t** begin, uint8_t** end)
{
    // The cursor only moves forward one block at a time: the block it leaves is complete.
    if (m_Block >= 0 && index != m_Block)
        Flush(m_BlockSize);
    m_Block = index;
    std::memset(m_Buffer, 0, m_BlockSize);
    *begin = m_Buffer;
    *end = m_Buffer + m_BlockSize;
}

bool FileCacheWriter::CompleteWriting(uint64_t size)
{
    m_Written = size;
    // Only the used part of the last block is written: 150000 bytes in blocks of 65536 leave
    // 150000 - 131072 = 18928 for block 2.
    uint64_t blockStart = uint64_t(m_Block) * m_BlockSize;
    if (m_Block >= 0 && size > blockStart)
        Flush(size - blockStart);
    return !m_Failed;
}

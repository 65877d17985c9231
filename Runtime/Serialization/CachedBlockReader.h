#pragma once
// The cursor through which every reader of serialized data reaches its bytes: it holds one locked
// block of a CacheReaderBase and reads values inline while they lie inside that block; values that
// cross a block end, long reads and reads at absolute positions take the out-of-line paths.
//
// Reads are confined to a range (one object's bytes). The first read outside the range or the data,
// or of a block that could not be read, logs "The file '<path>' is corrupted! Remove it and launch
// zentu again!" once and fails the reader: from then on every out-of-line read yields zeros and seeks
// do nothing, so a transfer over corrupt data runs to its end with defined values and the caller sees
// the failure (HasFailed) or the short final position (EndRead). One thread uses a reader.
#include <cstddef>
#include <cstdint>
#include <cstring>

class CacheReaderBase;

class CachedBlockReader
{
public:
    CachedBlockReader() = default;
    ~CachedBlockReader();
    CachedBlockReader(const CachedBlockReader&) = delete;
    CachedBlockReader& operator=(const CachedBlockReader&) = delete;

    // Attaches to a cacher for [rangeStart, rangeStart + rangeLength) and moves to rangeStart.
    void InitRead(CacheReaderBase& cacher, uint64_t rangeStart, uint64_t rangeLength);
    // Checks the final position, releases the block and returns the final position.
    uint64_t EndRead();

    uint64_t GetPosition() const { return uint64_t(m_Block) * m_BlockSize + uint64_t(m_Cursor - m_BlockBegin); }
    uint64_t GetRangeStart() const { return m_RangeStart; }
    uint64_t GetRangeEnd() const { return m_RangeEnd; }
    // Bytes between the position and the end of the range; 0 past it.
    uint64_t BytesLeft() const
    {
        uint64_t position = GetPosition();
        return position < m_RangeEnd ? m_RangeEnd - position : 0;
    }
    bool HasFailed() const { return m_Failed; }

    // Fails the reader as a read outside the range does (for counts from the file that cannot fit).
    void FailCorrupted();

    void Seek(uint64_t position);
    // True when [position, position + length) lies inside the range and the data; otherwise fails the
    // reader (reporting once) and returns false. Always false once failed.
    bool CheckBounds(uint64_t position, uint64_t length);

    // One value at the cursor, inline when it lies inside the block.
    template <class T>
    void ReadValue(T& value)
    {
        if (m_BlockEnd - m_Cursor >= ptrdiff_t(sizeof(T)))
        {
            std::memcpy(&value, m_Cursor, sizeof(T));
            m_Cursor += sizeof(T);
        }
        else
        {
            ReadAcrossBlocks(&value, sizeof(T));
        }
    }

    // One value at an absolute position (the type-tree-driven reader). No byte reversal.
    template <class T>
    void ReadValueAt(uint64_t position, T& value)
    {
        if (m_Locked && position >= BlockStart())
        {
            uint64_t offset = position - BlockStart();
            if (offset <= uint64_t(m_BlockEnd - m_BlockBegin) &&
                m_BlockEnd - (m_BlockBegin + offset) >= ptrdiff_t(sizeof(T)))
            {
                m_Cursor = m_BlockBegin + offset;
                std::memcpy(&value, m_Cursor, sizeof(T));
                m_Cursor += sizeof(T);
                return;
            }
        }
        ReadSlow(position, &value, sizeof(T));
    }

    void Read(void* destination, uint64_t size);
    void ReadAcrossBlocks(void* destination, uint64_t size);
    void Skip(uint64_t size);
    // Rounds the position up to a multiple of 4 (block sizes are multiples of 4).
    void Align()
    {
        uint32_t offset = uint32_t(m_Cursor - m_BlockBegin);
        m_Cursor = m_BlockBegin + ((offset + 3u) & ~3u);
    }

private:
    uint64_t BlockStart() const { return uint64_t(m_Block) * m_BlockSize; }
    void LoadCurrentBlock();
    bool LockBlock(int32_t index);
    void UnlockBlock();
    void Detach(uint64_t blockStartPosition);
    void ReadSlow(uint64_t position, void* destination, uint64_t size);
    void Fail(const char* reason);

    uint8_t* m_Cursor = nullptr;
    uint8_t* m_BlockBegin = nullptr;
    uint8_t* m_BlockEnd = nullptr;
    CacheReaderBase* m_Cacher = nullptr;
    int32_t m_Block = -1;
    bool m_Locked = false;
    bool m_Failed = false;
    uint64_t m_BlockSize = 1;
    uint64_t m_FileLength = 0;
    uint64_t m_RangeStart = 0;
    uint64_t m_RangeEnd = 0;
};

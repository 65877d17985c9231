#pragma once
// The cursor through which serialized data is written into a CacheWriterBase: values are stored inline
// while they fit before the current block's end; a value that would reach the end takes the slow path,
// which fills the block and moves on to the next one. The writer only moves forward, one block at a
// time. One thread uses a writer.
#include <cstddef>
#include <cstdint>
#include <cstring>

class CacheWriterBase;

class CachedBlockWriter
{
public:
    // Attaches to a cacher and locks its block 0.
    void InitWrite(CacheWriterBase& cacher);
    // Releases the block and tells the cacher how many bytes were written. True on success.
    bool CompleteWriting();

    template <class T>
    void WriteValue(const T& value)
    {
        if (m_BlockEnd - m_Cursor > ptrdiff_t(sizeof(T)))
        {
            std::memcpy(m_Cursor, &value, sizeof(T));
            m_Cursor += sizeof(T);
        }
        else
        {
            WriteAcrossBlocks(&value, sizeof(T));
        }
    }
    void WriteByte(uint8_t value) { WriteValue(value); }

    void Write(const void* source, uint64_t size);
    // Writes at most one block's worth (larger sizes write nothing) across the current block's end.
    void WriteAcrossBlocks(const void* source, uint64_t size);
    // Moves within the current block or into the next one; any other position is ignored.
    void Seek(uint64_t position);
    // Writes zero bytes up to the next multiple of 4.
    void Align();
    uint64_t GetPosition() const { return uint64_t(m_Block) * m_BlockSize + uint64_t(m_Cursor - m_BlockBegin); }

private:
    uint8_t* m_Cursor = nullptr;
    uint8_t* m_BlockBegin = nullptr;
    uint8_t* m_BlockEnd = nullptr;
    int32_t m_Block = -1;
    uint64_t m_BlockSize = 0;
    CacheWriterBase* m_Cacher = nullptr;
};

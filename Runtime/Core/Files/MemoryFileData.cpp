/*
 * Stores file contents in two ways behind one interface: as a list of fixed-size blocks that are
 * allocated when first written, or as one contiguous buffer that may belong to the caller. Each
 * public operation takes the data's mutex, and Lock keeps it until Unlock, so the two must be
 * paired on the same thread. Both kinds keep the rule that a gap reads as zeros: blocks are
 * cleared on allocation and on a cut, the single buffer whenever its length grows.
 */
#include "Runtime/Core/Files/MemoryFileData.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Memory/Memory.h"

// ---- Multi-block data ----

MultiBlocksMemoryFileData::MultiBlocksMemoryFileData(MemoryLabel label, uint64_t blockSize)
    : MemoryFileData(label), m_BlockSize(blockSize), m_Blocks(label)
{
    m_Blocks.Reserve(64);
}

MultiBlocksMemoryFileData::~MultiBlocksMemoryFileData()
{
    // Slots never written are null, so FreeWithLabel has to accept null here and in SetLength.
    for (uint8_t* block : m_Blocks)
        FreeWithLabel(block, m_Label);
}

bool MultiBlocksMemoryFileData::Lock(void** outData)
{
    m_Mutex.Lock();
    // The mutex stays held on this return and on the ones below; the caller must call Unlock even
    // when it got null.
    if (m_Length == 0)
    {
        *outData = nullptr;
        return true;
    }
    if (m_Length <= m_BlockSize && m_Blocks.size() > 0 && m_Blocks[0] != nullptr)
    {
        *outData = m_Blocks[0];
        return true;
    }
    // Reached when the contents span several blocks, or when the only block was never written.
    // Read then takes the mutex a second time on this thread, so it relies on nested locking.
    void* copy = AllocateWithLabel(size_t(m_Length), 16, m_Label);
    if (copy)
        Read(0, m_Length, copy);
    *outData = copy;
    return true;
}

void MultiBlocksMemoryFileData::Unlock(void* data)
{
    // Whatever is not the first block itself must be the temporary copy made by Lock. Changes made
    // in that copy are dropped here, not written back.
    if (data != nullptr && (m_Blocks.size() == 0 || data != m_Blocks[0]))
        FreeWithLabel(data, m_Label);
    m_Mutex.Unlock();
}

uint64_t MultiBlocksMemoryFileData::Read(uint64_t position, uint64_t size, void* destination)
{
    ScopedMutexLock lock(m_Mutex);
    if (position >= m_Length)
        return 0;
    uint64_t count = std::min(size, m_Length - position);
    uint8_t* out = static_cast<uint8_t*>(destination);
    uint64_t copied = 0;
    // With blocks of 8192, reading 10000 bytes at 10000 starts in block 1 at offset 1808, takes
    // 6384 bytes there and the other 3616 from the start of block 2.
    size_t blockIndex = size_t(position / m_BlockSize);
    uint64_t offset = position % m_BlockSize;
    while (copied < count && blockIndex < m_Blocks.size())
    {
        uint64_t piece = std::min(count - copied, m_BlockSize - offset);
        if (m_Blocks[blockIndex])
            std::memcpy(out + copied, m_Blocks[blockIndex] + offset, size_t(piece));
        else
            std::memset(out + copied, 0, size_t(piece));
        copied += piece;
        offset = 0;
        ++blockIndex;
    }
    // A length set past the last block written reads as zeros too.
    std::memset(out + copied, 0, size_t(count - copied));
    return count;
}

uint64_t MultiBlocksMemoryFileData::Write(uint64_t position, uint64_t size, const void* source)
{
    ScopedMutexLock lock(m_Mutex);
    // A write that ends exactly on a block boundary gets one slot more than it fills: 8192 bytes
    // at 0 give two slots. The spare one stays null and costs only a pointer.
    size_t needed = size_t((position + size) / m_BlockSize + 1);
    if (m_Blocks.size() < needed)
    {
        // Doubling keeps many small appends from copying the pointer list each time: needing 65
        // slots with room for 64 reserves 128.
        if (m_Blocks.capacity() < needed)
            m_Blocks.Reserve(std::max(needed, m_Blocks.capacity() * 2));
        m_Blocks.ResizeWithValue(needed, nullptr);
    }
    const uint8_t* in = static_cast<const uint8_t*>(source);
    uint64_t written = 0;
    size_t blockIndex = size_t(position / m_BlockSize);
    uint64_t offset = position % m_BlockSize;
    while (written < size)
    {
        uint8_t*& block = m_Blocks[blockIndex];
        if (block == nullptr)
        {
            // Cleared: bytes of a block that are never written read as zeros, not as old memory.
            block = static_cast<uint8_t*>(AllocateWithLabel(size_t(m_BlockSize), 16, m_Label));
            // Out of memory ends the write early; the returned count covers the pieces already
            // stored.
            if (block == nullptr)
                break;
            std::memset(block, 0, size_t(m_BlockSize));
        }
        uint64_t piece = std::min(size - written, m_BlockSize - offset);
        std::memcpy(block + offset, in + written, size_t(piece));
        written += piece;
        offset = 0;
        ++blockIndex;
    }
    m_Length = std::max(m_Length, position + written);
    return written;
}

void MultiBlocksMemoryFileData::SetLength(uint64_t length)
{
    ScopedMutexLock lock(m_Mutex);
    // Rounds up, so a partly used last block is kept: length 10000 keeps two blocks of 8192, and
    // the clearing below wipes the second from offset 1808 on.
    size_t kept = size_t((length + m_BlockSize - 1) / m_BlockSize);
    if (kept < m_Blocks.size())
    {
        for (size_t i = kept; i < m_Blocks.size(); ++i)
            FreeWithLabel(m_Blocks[i], m_Label);
        m_Blocks.resize_uninitialized(kept);
    }
    // What was cut off must not come back if the file grows again.
    uint64_t tail = length % m_BlockSize;
    if (length < m_Length && tail != 0 && kept <= m_Blocks.size() && m_Blocks[kept - 1] != nullptr)
        std::memset(m_Blocks[kept - 1] + tail, 0, size_t(m_BlockSize - tail));
    m_Length = length;
}

uint64_t MultiBlocksMemoryFileData::GetSize()
{
    ScopedMutexLock lock(m_Mutex);
    return m_Length;
}

size_t MultiBlocksMemoryFileData::GetAllocatedBlockCount()
{
    ScopedMutexLock lock(m_Mutex);
    size_t count = 0;
    for (uint8_t* block : m_Blocks)
        count += block != nullptr;
    return count;
}

// ---- Single-block data ----

SingleBlockMemoryFileData::SingleBlockMemoryFileData(MemoryLabel label, void* bytes, uint64_t size, bool takeOwnership)
    : MemoryFileData(label)
{
    if (bytes != nullptr && size != 0)
    {
        m_Bytes = static_cast<uint8_t*>(bytes);
        m_Length = size;
        m_Capacity = size;
        m_OwnsBytes = takeOwnership;
    }
    else if (size != 0)
    {
        // A failed reservation is not reported; the data just starts with no capacity and a later
        // write tries again.
        Reserve(size);
    }
    else if (bytes != nullptr && takeOwnership)
    {
        FreeWithLabel(bytes, label); // an empty buffer handed over is still ours to free
    }
}

SingleBlockMemoryFileData::~SingleBlockMemoryFileData()
{
    if (m_OwnsBytes && m_Bytes)
        FreeWithLabel(m_Bytes, m_Label);
}

bool SingleBlockMemoryFileData::Reserve(uint64_t capacity)
{
    if (capacity <= m_Capacity)
        return true;
    uint8_t* grown;
    // Only owned memory may be reallocated. Borrowed bytes are copied to a new buffer instead, and
    // the caller's buffer is left as it is and no longer used.
    if (m_OwnsBytes)
    {
        grown = static_cast<uint8_t*>(ReallocateWithLabel(m_Bytes, size_t(capacity), 16, m_Label));
    }
    else
    {
        grown = static_cast<uint8_t*>(AllocateWithLabel(size_t(capacity), 16, m_Label));
        if (grown && m_Length)
            std::memcpy(grown, m_Bytes, size_t(m_Length));
    }
    // The old buffer and capacity stay in place, so a failed growth loses nothing.
    if (grown == nullptr)
        return false;
    m_Bytes = grown;
    m_Capacity = capacity;
    m_OwnsBytes = true;
    return true;
}

void SingleBlockMemoryFileData::GrowLength(uint64_t length)
{
    // The capacity must already cover the new length. Clearing here also wipes bytes left behind
    // by an earlier cut, which is why SetLength can shrink by changing the number alone.
    if (length > m_Length)
        std::memset(m_Bytes + m_Length, 0, size_t(length - m_Length));
    m_Length = length;
}

bool SingleBlockMemoryFileData::Lock(void** outData)
{
    // The buffer is handed out directly, without a copy. Use it only until Unlock, because a later
    // write may reallocate it.
    m_Mutex.Lock();
    *outData = m_Length ? m_Bytes : nullptr;
    return true;
}

void SingleBlockMemoryFileData::Unlock(void*)
{
    m_Mutex.Unlock();
}

uint64_t SingleBlockMemoryFileData::Read(uint64_t position, uint64_t size, void* destination)
{
    ScopedMutexLock lock(m_Mutex);
    if (position >= m_Length)
        return 0;
    uint64_t count = std::min(size, m_Length - position);
    std::memcpy(destination, m_Bytes + position, size_t(count));
    return count;
}

uint64_t SingleBlockMemoryFileData::Write(uint64_t position, uint64_t size, const void* source)
{
    ScopedMutexLock lock(m_Mutex);
    if (!m_OwnsBytes)
    {
        // The caller's buffer is all there is: writes stay inside it.
        if (position >= m_Capacity)
            return 0;
        size = std::min(size, m_Capacity - position);
    }
    if (size == 0)
        return 0;
    uint64_t end = position + size;
    if (end > m_Length)
    {
        // A write of 5 bytes at 20 into 10 bytes with capacity 16 has its end at 25 and reserves
        // 32. GrowLength then clears bytes 10 to 24 before the copy fills 20 to 24.
        if (end > m_Capacity && !Reserve(std::max(end, m_Capacity * 2)))
            return 0;
        GrowLength(end);
    }
    std::memcpy(m_Bytes + position, source, size_t(size));
    return size;
}

void SingleBlockMemoryFileData::SetLength(uint64_t length)
{
    ScopedMutexLock lock(m_Mutex);
    // Unlike Write, this may grow borrowed bytes past their capacity; Reserve then moves them to
    // owned memory. If that fails, the length stays unchanged.
    if (length > m_Capacity && !Reserve(length))
        return;
    if (length > m_Length)
        GrowLength(length);
    else
        m_Length = length;
}

uint64_t SingleBlockMemoryFileData::GetSize()
{
    ScopedMutexLock lock(m_Mutex);
    return m_Length;
}

/*
 * Passes 4-byte IDs from one producer thread to one consumer thread through a linked list of ring
 * buffers. Push writes to the last chunk and links a new one when it fills; Peek and Pop read from
 * the first and free it once it is empty and has a successor. The two sides share only the atomic
 * positions, the next links and the two byte counts.
 */
#include "Runtime/SceneLoading/InstanceIDQueue.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Memory/Memory.h"

namespace
{
uint32_t Load(const uint32_t& value)
{
    return __atomic_load_n(&value, __ATOMIC_SEQ_CST);
}

void Add(uint32_t& value, uint32_t amount)
{
    __atomic_add_fetch(&value, amount, __ATOMIC_SEQ_CST);
}

void Subtract(uint32_t& value, uint32_t amount)
{
    __atomic_sub_fetch(&value, amount, __ATOMIC_SEQ_CST);
}

// The smallest power of two not below the value (at least 1).
uint32_t PowerOfTwoAtLeast(uint32_t value)
{
    // Counted in 64 bits so that the loop ends for values above 0x80000000: 0x80000001 takes power
    // to 2^32, which is then capped at 0x80000000. A 32-bit shift would wrap to 0 and loop
    // forever.
    uint64_t power = 1;
    while (power < value)
        power <<= 1;
    return uint32_t(std::min<uint64_t>(power, 0x80000000u));
}
} // namespace

InstanceIDQueue::InstanceIDQueue(MemoryLabel label) : m_Label(label)
{
    m_ReadChunk = m_WriteChunk = CreateChunk(kFirstChunkSize);
    m_TotalCapacity = kFirstChunkSize;
}

InstanceIDQueue::~InstanceIDQueue()
{
    FreeChunks();
}

InstanceIDQueue::Chunk* InstanceIDQueue::CreateChunk(uint32_t size)
{
    Chunk* chunk = ZentuNew<Chunk>(m_Label);
    chunk->buffer = static_cast<uint8_t*>(ZENTU_MALLOC_ALIGNED(m_Label, size, 16));
    chunk->size = size;
    chunk->readPosition = 0;
    chunk->writePosition = 0;
    chunk->next = nullptr;
    return chunk;
}

void InstanceIDQueue::FreeChunk(Chunk* chunk)
{
    ZENTU_FREE(m_Label, chunk->buffer);
    ZentuDelete(chunk, m_Label);
}

bool InstanceIDQueue::Push(int32_t instanceID)
{
    Chunk* chunk = m_WriteChunk;
    if (chunk == nullptr)
        return false;
    // The count moves in steps of 4, so it tops out at 0xFFFFFFFC; then only 3 bytes are allowed
    // and the push is refused.
    const uint32_t allowed = std::min<uint32_t>(kMaximumBytes - GetQueuedBytes(), 4);
    const uint32_t write = chunk->writePosition;
    const uint32_t offset = write & (chunk->size - 1);
    const uint32_t used = write - Load(chunk->readPosition);
    // With size 4096, write 4096 and read 4, the offset is 0 and 4092 bytes are used, which leaves
    // exactly 4. Sizes and positions are multiples of 4, so an ID never straddles the end of the
    // buffer.
    const uint32_t room = std::min({chunk->size - offset, chunk->size - used, allowed});
    if (room != 4)
        return false;

    std::memcpy(chunk->buffer + offset, &instanceID, 4);
    Add(chunk->writePosition, 4);
    // Raised after the write position, so a count above zero tells Peek that the bytes can already
    // be read.
    Add(m_QueuedBytes, 4);

    if (chunk->writePosition - Load(chunk->readPosition) == chunk->size && GetQueuedBytes() != kMaximumBytes)
    {
        // Full: link a chunk as large as everything linked so far, so capacity doubles each time and
        // the full chunk is never copied.
        Chunk* next = CreateChunk(PowerOfTwoAtLeast(GetTotalCapacity()));
        // From this store on the consumer may free the full chunk, so the producer must not touch
        // it below.
        __atomic_store_n(&chunk->next, next, __ATOMIC_SEQ_CST);
        m_WriteChunk = next;
        Add(m_TotalCapacity, next->size);
    }
    return true;
}

bool InstanceIDQueue::Peek(int32_t& instanceID)
{
    for (;;)
    {
        Chunk* chunk = m_ReadChunk;
        if (chunk == nullptr || GetQueuedBytes() == 0)
            return false;
        const uint32_t read = chunk->readPosition;
        const uint32_t offset = read & (chunk->size - 1);
        const uint32_t available = std::min(chunk->size - offset, Load(chunk->writePosition) - read);
        if (available >= 4)
        {
            std::memcpy(&instanceID, chunk->buffer + offset, 4);
            return true;
        }
        // The consumer may empty a chunk before the producer links its successor; that chunk is
        // retired here, or the IDs in later chunks would never be reached.
        if (!RetireReadChunkIfDone())
            return false;
    }
}

bool InstanceIDQueue::RetireReadChunkIfDone()
{
    Chunk* chunk = m_ReadChunk;
    // Loaded before the positions are compared: once a successor is visible the write position is
    // final, so equal positions mean that nothing more can arrive here.
    Chunk* next = __atomic_load_n(&chunk->next, __ATOMIC_SEQ_CST);
    if (next == nullptr || chunk->readPosition != Load(chunk->writePosition))
        return false;
    Subtract(m_TotalCapacity, chunk->size);
    m_ReadChunk = next;
    FreeChunk(chunk);
    return true;
}

void InstanceIDQueue::Pop()
{
    Add(m_ReadChunk->readPosition, 4);
    Subtract(m_QueuedBytes, 4);
    RetireReadChunkIfDone();
}

void InstanceIDQueue::FreeChunks()
{
    Chunk* chunk = m_ReadChunk;
    while (chunk != nullptr)
    {
        Chunk* next = chunk->next;
        FreeChunk(chunk);
        chunk = next;
    }
    m_ReadChunk = m_WriteChunk = nullptr;
    __atomic_store_n(&m_TotalCapacity, 0u, __ATOMIC_SEQ_CST);
    __atomic_store_n(&m_QueuedBytes, 0u, __ATOMIC_SEQ_CST);
}

#pragma once
// The hand-over of read objects from the loading thread to the main thread: a queue of instance IDs
// with exactly one producer and one consumer, made of chunks that are ring buffers linked in a list.
// Nothing is ever copied: when the producer fills a chunk it links a new one as large as everything
// linked so far (4096, 4096, 8192, 16384 bytes, ...); the consumer frees a chunk once it has read it
// empty and the producer has moved on.
//
// Every position and count is changed by an atomic add with a full barrier; each chunk's write position
// is written only by the producer, its read position only by the consumer, and an ID is stored before
// the write position moves past it.
#include <cstdint>

#include "Runtime/Core/Memory/MemoryLabel.h"

class InstanceIDQueue
{
public:
    static constexpr uint32_t kFirstChunkSize = 4096;
    static constexpr uint32_t kMaximumBytes = 0xFFFFFFFFu;

    explicit InstanceIDQueue(MemoryLabel label);
    ~InstanceIDQueue();
    InstanceIDQueue(const InstanceIDQueue&) = delete;
    InstanceIDQueue& operator=(const InstanceIDQueue&) = delete;

    // Producer. False (nothing stored) only when the byte maximum is reached or the chunks were freed.
    bool Push(int32_t instanceID);
    // Consumer: the oldest ID, without removing it; false when none is queued.
    bool Peek(int32_t& instanceID);
    // Consumer: removes the oldest ID (after a successful Peek).
    void Pop();
    // Consumer, once the producer is finished: frees every chunk; the queue takes nothing afterwards.
    void FreeChunks();

    uint32_t GetQueuedBytes() const { return __atomic_load_n(&m_QueuedBytes, __ATOMIC_SEQ_CST); }
    uint32_t GetTotalCapacity() const { return __atomic_load_n(&m_TotalCapacity, __ATOMIC_SEQ_CST); }
    bool IsEmpty() const { return GetQueuedBytes() == 0; }

private:
    struct Chunk
    {
        uint8_t* buffer;
        uint32_t size; // a power of two
        uint32_t readPosition;  // bytes read, only grows
        uint32_t writePosition; // bytes written, only grows
        Chunk* next;
    };

    Chunk* CreateChunk(uint32_t size);
    void FreeChunk(Chunk* chunk);
    // A chunk with a successor is finished with by the producer; once read empty it can go.
    bool RetireReadChunkIfDone();

    MemoryLabel m_Label;
    uint32_t m_TotalCapacity = 0;
    uint32_t m_QueuedBytes = 0;
    Chunk* m_ReadChunk = nullptr;  // the consumer's
    Chunk* m_WriteChunk = nullptr; // the producer's
};

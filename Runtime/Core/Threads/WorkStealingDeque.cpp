/*
 * Keeps the items in a ring of atomic slots: positions from top up to, but not including, bottom
 * are live, and position i sits in slot i & mask. Push fills a slot and then publishes it by
 * raising the bottom. Pop lowers the bottom before it looks at the top, while Steal claims the top
 * with a compare-and-swap, so the two contend only for the last item. A full ring is replaced by a
 * larger one that links back to it.
 */
#include "Runtime/Core/Threads/WorkStealingDeque.h"

#include <new>

#include "Runtime/Core/Memory/Memory.h"

namespace
{
// Must be a power of two, since positions are masked with capacity - 1; doubling in Grow keeps it
// one.
const int64_t kInitialCapacity = 256;
}

WorkStealingDeque::Buffer* WorkStealingDeque::CreateBuffer(int64_t capacity, Buffer* retired)
{
    // Buffer already declares one slot, hence capacity - 1 more.
    size_t bytes = sizeof(Buffer) + sizeof(std::atomic<void*>) * size_t(capacity - 1);
    void* memory = AllocateWithLabel(bytes, 64, kMemThread, kAllocateNone, __FILE__, __LINE__);
    Buffer* buffer = static_cast<Buffer*>(memory);
    buffer->mask = capacity - 1;
    buffer->retired = retired;
    for (int64_t i = 0; i < capacity; ++i)
        new (&buffer->items[i]) std::atomic<void*>(nullptr);
    return buffer;
}

WorkStealingDeque::WorkStealingDeque()
    : m_Top(0), m_Bottom(0), m_Buffer(CreateBuffer(kInitialCapacity, nullptr)), m_KnownTop(0)
{
}

WorkStealingDeque::~WorkStealingDeque()
{
    // Relaxed is enough because no other thread may use the deque by now. The retired links lead
    // from the current buffer back to the first.
    Buffer* buffer = m_Buffer.load(std::memory_order_relaxed);
    while (buffer != nullptr)
    {
        Buffer* retired = buffer->retired;
        FreeWithLabel(buffer, kMemThread);
        buffer = retired;
    }
}

WorkStealingDeque::Buffer* WorkStealingDeque::Grow(Buffer* buffer, int64_t top, int64_t bottom)
{
    // Positions stay the same and only their slots change: position 256 was in slot 0 of 256 and
    // goes to slot 256 of 512.
    Buffer* bigger = CreateBuffer((buffer->mask + 1) * 2, buffer);
    for (int64_t i = top; i < bottom; ++i)
        bigger->items[i & bigger->mask].store(buffer->items[i & buffer->mask].load(std::memory_order_relaxed),
                                              std::memory_order_relaxed);
    // Release pairs with the acquire load in Steal, so a thief that sees the new buffer also sees
    // the copied items.
    m_Buffer.store(bigger, std::memory_order_release);
    return bigger;
}

void WorkStealingDeque::Push(void* item)
{
    int64_t bottom = m_Bottom.load(std::memory_order_relaxed);
    Buffer* buffer = m_Buffer.load(std::memory_order_relaxed);
    if (bottom - m_KnownTop > buffer->mask)
    {
        m_KnownTop = m_Top.load(std::memory_order_acquire);
        if (bottom - m_KnownTop > buffer->mask)
            buffer = Grow(buffer, m_KnownTop, bottom);
    }
    buffer->items[bottom & buffer->mask].store(item, std::memory_order_relaxed);
    // The release makes the item visible to a thief that reads the new bottom; raised earlier, the
    // bottom would expose an unwritten slot.
    m_Bottom.store(bottom + 1, std::memory_order_release);
}

void* WorkStealingDeque::Pop()
{
    int64_t bottom = m_Bottom.load(std::memory_order_relaxed) - 1;
    Buffer* buffer = m_Buffer.load(std::memory_order_relaxed);
    // The store and the load below must not pass each other: sequentially consistent, so a thief
    // and the owner never both take the last item.
    m_Bottom.store(bottom, std::memory_order_seq_cst);
    int64_t top = m_Top.load(std::memory_order_seq_cst);
    if (top > bottom)
    {
        // The deque was empty, so the bottom goes back: with both at 5 it was lowered to 4, and 5
        // > 4 ends here.
        m_Bottom.store(bottom + 1, std::memory_order_relaxed);
        return nullptr;
    }
    void* item = buffer->items[bottom & buffer->mask].load(std::memory_order_relaxed);
    if (top == bottom)
    {
        // The last item: whoever moves the top first has it.
        if (!m_Top.compare_exchange_strong(top, top + 1, std::memory_order_seq_cst, std::memory_order_relaxed))
            item = nullptr;
        // Won or lost, the top is now bottom + 1, so this leaves the two equal, which means empty.
        m_Bottom.store(bottom + 1, std::memory_order_relaxed);
    }
    return item;
}

void* WorkStealingDeque::PeekBottom() const
{
    int64_t bottom = m_Bottom.load(std::memory_order_relaxed) - 1;
    if (m_Top.load(std::memory_order_acquire) > bottom)
        return nullptr;
    Buffer* buffer = m_Buffer.load(std::memory_order_relaxed);
    return buffer->items[bottom & buffer->mask].load(std::memory_order_relaxed);
}

void* WorkStealingDeque::Steal()
{
    int64_t top = m_Top.load(std::memory_order_seq_cst);
    int64_t bottom = m_Bottom.load(std::memory_order_seq_cst);
    if (top >= bottom)
        return nullptr;
    Buffer* buffer = m_Buffer.load(std::memory_order_acquire);
    // Read before the claim: once the top has moved, the owner may reuse this slot. If the claim
    // fails, the value is dropped.
    void* item = buffer->items[top & buffer->mask].load(std::memory_order_relaxed);
    if (!m_Top.compare_exchange_strong(top, top + 1, std::memory_order_seq_cst, std::memory_order_relaxed))
        return nullptr;
    return item;
}

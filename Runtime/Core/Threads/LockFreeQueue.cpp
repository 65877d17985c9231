#include "Runtime/Core/Threads/LockFreeQueue.h"

#include <new>

#include "Runtime/Core/Memory/Memory.h"

LockFreeQueueNode* AllocateLockFreeQueueNode()
{
    void* memory = AllocateWithLabel(sizeof(LockFreeQueueNode), 16, kMemThread, kAllocateNone, __FILE__, __LINE__);
    if (memory == nullptr)
        return nullptr;
    return new (memory) LockFreeQueueNode{{nullptr}, {nullptr, nullptr, nullptr}};
}

void FreeLockFreeQueueNode(LockFreeQueueNode* node)
{
    FreeWithLabel(node, kMemThread);
}

LockFreeQueue* LockFreeQueue::Create()
{
    LockFreeQueueNode* dummy = AllocateLockFreeQueueNode();
    if (dummy == nullptr)
        return nullptr;
    void* memory = NewWithLabel(sizeof(LockFreeQueue), kMemThread, 16, __FILE__, __LINE__);
    if (memory == nullptr)
    {
        FreeLockFreeQueueNode(dummy);
        return nullptr;
    }
    LockFreeQueue* queue = new (memory) LockFreeQueue();
    queue->m_Head.pointer = dummy;
    queue->m_Tail = dummy;
    return queue;
}

void LockFreeQueue::Destroy(LockFreeQueue* queue)
{
    if (queue == nullptr)
        return;
    // The head is always the dummy. The tail is only the dummy when the queue is empty; freeing it
    // otherwise would free an item that still belongs to the caller and leak the dummy.
    FreeLockFreeQueueNode(static_cast<LockFreeQueueNode*>(AtomicLoadTagged(&queue->m_Head).pointer));
    queue->~LockFreeQueue();
    FreeWithLabel(queue, kMemThread);
}

void LockFreeQueue::Enqueue(LockFreeQueueNode* node)
{
    EnqueueChain(node, node);
}

void LockFreeQueue::EnqueueChain(LockFreeQueueNode* first, LockFreeQueueNode* last)
{
    StoreLink(&last->link, nullptr);
    LockFreeQueueNode* previous = __atomic_exchange_n(&m_Tail, last, __ATOMIC_ACQ_REL);
    StoreLink(&previous->link, &first->link);
}

LockFreeQueueNode* LockFreeQueue::Dequeue()
{
    AtomicTaggedWord seen = GuessTagged(&m_Head);
    for (;;)
    {
        LockFreeQueueNode* head = static_cast<LockFreeQueueNode*>(seen.pointer);
        LockFreeQueueNode* next = reinterpret_cast<LockFreeQueueNode*>(LoadLink(&head->link));
        if (next == nullptr)
            return nullptr;
        // Read before the swap: once head moves on, next is the dummy and may be handed out by the
        // following dequeue, which overwrites its payload.
        void* payload0 = next->LoadPayload(0);
        void* payload1 = next->LoadPayload(1);
        void* payload2 = next->LoadPayload(2);
        if (AtomicCompareExchangeTagged(&m_Head, &seen, AtomicTaggedWord{next, seen.tag + 1}))
        {
            head->StorePayload(0, payload0);
            head->StorePayload(1, payload1);
            head->StorePayload(2, payload2);
            return head;
        }
    }
}

bool LockFreeQueue::IsEmpty() const
{
    const LockFreeQueueNode* head = static_cast<const LockFreeQueueNode*>(__atomic_load_n(&m_Head.pointer, __ATOMIC_ACQUIRE));
    return LoadLink(&head->link) == nullptr;
}

#pragma once
// Lock-free first-in-first-out queue of intrusive nodes, for any number of producers and consumers.
// The job system queues its job groups in these.
//
// The queue always holds one dummy node at its head; the items are the nodes after it. A dequeue
// therefore does not hand back the node that was enqueued: it returns the former dummy with the
// item's three payload words copied into it, and the item's node becomes the new dummy. Keep an
// item's identity in its payload, never in its node's address.
//
// Because nodes change hands like this, every node given to a queue must come from
// AllocateWithLabel(kMemThread, alignment 16): Destroy frees whichever node is the dummy by then.
// Nodes must stay readable while other threads may be inside an operation (see LockFreeStack.h).
// An enqueue is a pointer exchange and a store; a dequeue one 16-byte compare-and-swap. A dequeue
// that runs between an enqueue's exchange and its link store reports empty; the item shows a moment
// later. No operation locks or allocates.
#include "Runtime/Core/Threads/LockFreeStack.h"

struct LockFreeQueueNode
{
    LockFreeNode link;
    void* payload[3];

    void* LoadPayload(int i) const { return __atomic_load_n(&payload[i], __ATOMIC_RELAXED); }
    void StorePayload(int i, void* value) { __atomic_store_n(&payload[i], value, __ATOMIC_RELAXED); }
};

// A fresh node under the Thread label with a null link and payload, or null when memory ran out.
LockFreeQueueNode* AllocateLockFreeQueueNode();
void FreeLockFreeQueueNode(LockFreeQueueNode* node);

class LockFreeQueue
{
public:
    // The queue and its first dummy come from the Thread label.
    static LockFreeQueue* Create();
    // Frees the dummy and the queue. Items still queued stay the caller's.
    static void Destroy(LockFreeQueue* queue);

    void Enqueue(LockFreeQueueNode* node);
    // Enqueues first -> ... -> last, already linked through their links, at once.
    void EnqueueChain(LockFreeQueueNode* first, LockFreeQueueNode* last);
    // A node carrying the oldest item's payload, or null when empty.
    LockFreeQueueNode* Dequeue();
    // A snapshot: another thread may change it at once. For deciding whether to look again.
    bool IsEmpty() const;

private:
    LockFreeQueue() = default;

    AtomicTaggedWord m_Head = {nullptr, 0};
    LockFreeQueueNode* m_Tail = nullptr;
};

#pragma once
// Lock-free stack of intrusive nodes (last in, first out), safe for any number of threads pushing and
// popping at once. The job system keeps its ready jobs and its free job and group records in these.
// Each change is one 16-byte compare-and-swap of (top, tag); the tag grows on every change, so a node
// popped and pushed back between another thread's read and its swap cannot be taken for the old top.
//
// Nodes belong to the caller and must stay readable memory for as long as any thread may still be
// inside an operation on the stack: a popping thread may read the link of a node that another thread
// has just taken. The job system therefore recycles its nodes and frees them only at shutdown.
// No operation locks or allocates.
#include "Runtime/Core/Threads/AtomicOps.h"

// The first word of every record kept in a lock-free container. The link is read and written
// atomically because a stale reader may look at it while the node's new owner rewrites it.
struct LockFreeNode
{
    LockFreeNode* next;
};

inline LockFreeNode* LoadLink(const LockFreeNode* node)
{
    return __atomic_load_n(&node->next, __ATOMIC_ACQUIRE);
}

inline void StoreLink(LockFreeNode* node, LockFreeNode* next)
{
    __atomic_store_n(&node->next, next, __ATOMIC_RELEASE);
}

// A first guess at a tagged word for a compare-and-swap loop: two 8-byte loads instead of a 16-byte
// read, which on x86-64 is itself a locked compare-and-swap that makes readers fight over the line.
// A torn pair only makes the swap fail, and a failed swap hands back the real value.
inline AtomicTaggedWord GuessTagged(const AtomicTaggedWord* word)
{
    AtomicTaggedWord guess;
    guess.tag = __atomic_load_n(&word->tag, __ATOMIC_RELAXED);
    guess.pointer = __atomic_load_n(&word->pointer, __ATOMIC_ACQUIRE);
    return guess;
}

class LockFreeStack
{
public:
    // Storage comes from the Thread label, 16-byte aligned.
    static LockFreeStack* Create();
    // Frees the stack itself; the nodes still on it stay the caller's.
    static void Destroy(LockFreeStack* stack);

    void Push(LockFreeNode* node);
    // Pushes first -> ... -> last, already linked, in one swap: first ends up on top.
    void PushChain(LockFreeNode* first, LockFreeNode* last);
    // The top node, or null when empty.
    LockFreeNode* Pop();
    // The whole chain (top first), or null; the stack is left empty.
    LockFreeNode* PopAll();
    bool IsEmpty() const;

private:
    LockFreeStack() = default;

    AtomicTaggedWord m_Top = {nullptr, 0};
};

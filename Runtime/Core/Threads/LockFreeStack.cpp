/*
 * Keeps the whole stack state in m_Top. The changing operations share one loop: guess the top,
 * build its replacement, swap, and on failure retry with the value the swap left in seen. Nodes
 * are linked and unlinked but never freed here.
 */
#include "Runtime/Core/Threads/LockFreeStack.h"

#include <new>

#include "Runtime/Core/Memory/Memory.h"

LockFreeStack* LockFreeStack::Create()
{
    void* memory = NewWithLabel(sizeof(LockFreeStack), kMemThread, 16, __FILE__, __LINE__);
    return memory ? new (memory) LockFreeStack() : nullptr;
}

void LockFreeStack::Destroy(LockFreeStack* stack)
{
    if (stack == nullptr)
        return;
    stack->~LockFreeStack();
    FreeWithLabel(stack, kMemThread);
}

void LockFreeStack::Push(LockFreeNode* node)
{
    PushChain(node, node);
}

void LockFreeStack::PushChain(LockFreeNode* first, LockFreeNode* last)
{
    AtomicTaggedWord seen = GuessTagged(&m_Top);
    for (;;)
    {
        // Redone on each attempt because a failed swap changes seen. The link must be in place
        // before the swap makes the chain visible to poppers.
        StoreLink(last, static_cast<LockFreeNode*>(seen.pointer));
        if (AtomicCompareExchangeTagged(&m_Top, &seen, AtomicTaggedWord{first, seen.tag + 1}))
            return;
    }
}

LockFreeNode* LockFreeStack::Pop()
{
    AtomicTaggedWord seen = GuessTagged(&m_Top);
    for (;;)
    {
        LockFreeNode* top = static_cast<LockFreeNode*>(seen.pointer);
        if (top == nullptr)
            return nullptr;
        // top may already belong to another thread; the tag makes the swap fail if so.
        LockFreeNode* next = LoadLink(top);
        if (AtomicCompareExchangeTagged(&m_Top, &seen, AtomicTaggedWord{next, seen.tag + 1}))
            return top;
    }
}

LockFreeNode* LockFreeStack::PopAll()
{
    AtomicTaggedWord seen = GuessTagged(&m_Top);
    while (!AtomicCompareExchangeTagged(&m_Top, &seen, AtomicTaggedWord{nullptr, seen.tag + 1}))
    {
    }
    // seen still holds the top that the successful swap replaced, which is the head of the
    // detached chain.
    return static_cast<LockFreeNode*>(seen.pointer);
}

bool LockFreeStack::IsEmpty() const
{
    return __atomic_load_n(&m_Top.pointer, __ATOMIC_ACQUIRE) == nullptr;
}

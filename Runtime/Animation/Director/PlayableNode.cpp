/*
 * Recycles the connection storage of playables through one lock-free free list per size class.
 * Acquire pops a node or creates one when the list is empty, Release pushes it back, and Grow
 * moves the connections to the next class. Replenish restocks classes that ran dry, using the
 * counts and the flag that Acquire leaves behind.
 */
#include "Runtime/Animation/Director/PlayableNode.h"

#include <cassert>

namespace
{
PlayableNodePool* s_Pool = nullptr;

PlayableNode* NodeOf(LockFreeNode* link)
{
    static_assert(offsetof(PlayableNode, link) == 0, "the free-list link is the node's first word");
    return reinterpret_cast<PlayableNode*>(link);
}
} // namespace

PlayableNodePool* GetPlayableNodePool()
{
    return s_Pool;
}

void SetPlayableNodePool(PlayableNodePool* pool)
{
    s_Pool = pool;
}

PlayableNodePool::PlayableNodePool()
{
    for (LockFreeStack*& stack : m_Free)
        stack = LockFreeStack::Create();
}

PlayableNodePool::~PlayableNodePool()
{
    // Frees only nodes that are back on a free list, so playables must have released theirs
    // before.
    for (LockFreeStack* stack : m_Free)
    {
        for (LockFreeNode* link = stack->PopAll(); link;)
        {
            // Read before the node is freed, because the link is part of it.
            LockFreeNode* next = link->next;
            FreeNode(NodeOf(link));
            link = next;
        }
        LockFreeStack::Destroy(stack);
    }
}

PlayableNode* PlayableNodePool::CreateNode(int sizeClass)
{
    PlayableNode* node = ZentuNew<PlayableNode>(kMemDirector);
    node->link.next = nullptr;
    node->inputs.SetLabel(kMemDynamicArray);
    node->outputs.SetLabel(kMemDynamicArray);
    node->inputs.Reserve(size_t(CapacityOfClass(sizeClass)));
    node->outputs.Reserve(size_t(CapacityOfClass(sizeClass)));
    node->sizeClass = sizeClass;
    return node;
}

void PlayableNodePool::FreeNode(PlayableNode* node)
{
    ZentuDelete(node, kMemDirector);
}

PlayableNode* PlayableNodePool::Acquire(int sizeClass)
{
    assert(sizeClass >= 0 && sizeClass < kSizeClassCount);
    PlayableNode* node;
    if (LockFreeNode* link = m_Free[sizeClass]->Pop())
    {
        node = NodeOf(link);
    }
    else
    {
        node = CreateNode(sizeClass);
        AtomicIncrement(&m_Created[sizeClass]);
        // Tells the next Replenish that a class ran dry this frame.
        __atomic_store_n(&m_NodesCreated, 1, __ATOMIC_RELEASE);
    }
    AtomicIncrement(&m_InUse[sizeClass]);
    // Cleared here because Release leaves the last user's connections in the node.
    node->inputs.clear();
    node->outputs.clear();
    return node;
}

void PlayableNodePool::Release(PlayableNode* node)
{
    AtomicDecrement(&m_InUse[node->sizeClass]);
    // The push comes last: from then on another thread may pop the node and reuse it.
    m_Free[node->sizeClass]->Push(&node->link);
}

PlayableNode* PlayableNodePool::Grow(PlayableNode* node)
{
    // The largest class has no successor, so its lists double in place and the same node is
    // returned.
    if (node->sizeClass == kSizeClassCount - 1)
    {
        node->inputs.Reserve(node->inputs.capacity() * 2);
        node->outputs.Reserve(node->outputs.capacity() * 2);
        return node;
    }
    PlayableNode* larger = Acquire(node->sizeClass + 1);
    larger->inputs.AssignRange(node->inputs.begin(), node->inputs.end());
    larger->outputs.AssignRange(node->outputs.begin(), node->outputs.end());
    // Released only after the copy, since a new user would clear the lists. The caller must switch
    // to the returned node.
    Release(node);
    return larger;
}

void PlayableNodePool::Replenish()
{
    if (__atomic_load_n(&m_NodesCreated, __ATOMIC_ACQUIRE) == 0)
        return;
    for (int sizeClass = 0; sizeClass < kSizeClassCount; ++sizeClass)
    {
        const int created = GetCreatedCount(sizeClass);
        // Skips classes that were never used or still have a free node.
        if (created == 0 || !m_Free[sizeClass]->IsEmpty())
            continue;
        // Grows in proportion to the nodes made so far, rounded down: 10 created and a factor of
        // 0.5 add 5, while 1 created adds none.
        const int count = int(float(created) * m_ReplenishFactor);
        for (int i = 0; i < count; ++i)
            m_Free[sizeClass]->Push(&CreateNode(sizeClass)->link);
        AtomicAdd(&m_Created[sizeClass], count);
    }
    __atomic_store_n(&m_NodesCreated, 0, __ATOMIC_RELEASE);
}

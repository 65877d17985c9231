#pragma once
// The connection storage of playables: a node record holds a playable's inputs and outputs, and a
// pool keeps node records in five size classes so that building and rebuilding director graphs does
// not allocate in the common case. A node of size class k is made with room for 4 << k inputs and as
// many outputs (4, 8, 16, 32, 64); a playable that outgrows its node moves to a node of the next class
// (PlayableNodePool::Grow), and only class 4 grows its arrays in place.
//
// Threads: nodes are acquired and released from whatever thread builds or destroys graphs. The free
// lists are lock-free stacks and the counters atomic; nothing here locks. A node itself belongs to one
// playable and is not synchronised.
//
// Costs: Acquire and Release are one lock-free pop or push and one atomic add when the class has a
// free node; an empty class allocates one node (and marks the pool so that the next Replenish, once
// per frame, restocks it). Nodes never go back to the heap before the pool is destroyed.
#include <cstdint>

#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/Core/Threads/LockFreeStack.h"

class Playable;

// A connection value: null is an empty slot; in an output, kPlayerConnection marks the connection of
// a bound root to its player; any other value is a Playable.
inline Playable* const kPlayerConnection = reinterpret_cast<Playable*>(uintptr_t(2));

inline bool IsPlayableConnection(const Playable* value)
{
    return value != nullptr && value != kPlayerConnection;
}

struct PlayableConnection
{
    float weight;      // inputs only; outputs keep 0 and nobody reads it
    Playable* value;
};

struct PlayableNode
{
    LockFreeNode link; // free-list link: first, so the node is its own stack entry
    dynamic_array<PlayableConnection> inputs;
    dynamic_array<PlayableConnection> outputs;
    int32_t sizeClass;
};

class PlayableNodePool
{
public:
    static constexpr int kSizeClassCount = 5;
    static constexpr int CapacityOfClass(int sizeClass) { return 4 << sizeClass; }

    PlayableNodePool();
    // Frees the nodes on the free stacks; nodes still in use are not touched (Destroy).
    ~PlayableNodePool();
    PlayableNodePool(const PlayableNodePool&) = delete;
    PlayableNodePool& operator=(const PlayableNodePool&) = delete;

    // A node of the class with both arrays empty. Any thread.
    PlayableNode* Acquire(int sizeClass);
    // Back to its class's free stack. Any thread.
    void Release(PlayableNode* node);
    // Room for more inputs: below class 4 the inputs and outputs move to a node of the next class and
    // the old node is released (the caller keeps the returned node); class 4 doubles both arrays in
    // place and returns the same node.
    PlayableNode* Grow(PlayableNode* node);
    // Once per frame on the main thread: after a frame that had to create nodes, every class that has
    // created some and has none free gets created x replenish factor new free nodes.
    void Replenish();

    // Counters, for statistics and tests.
    int GetCreatedCount(int sizeClass) const { return __atomic_load_n(&m_Created[sizeClass], __ATOMIC_RELAXED); }
    int GetInUseCount(int sizeClass) const { return __atomic_load_n(&m_InUse[sizeClass], __ATOMIC_RELAXED); }
    bool NodesWereCreated() const { return __atomic_load_n(&m_NodesCreated, __ATOMIC_RELAXED) != 0; }

private:
    static PlayableNode* CreateNode(int sizeClass);
    static void FreeNode(PlayableNode* node);

    float m_ReplenishFactor = 1.0f;
    int m_NodesCreated = 0;
    int m_Created[kSizeClassCount] = {};
    int m_InUse[kSizeClassCount] = {};
    LockFreeStack* m_Free[kSizeClassCount] = {};
};

// The pool the director module owns: created before the director manager at start-up and destroyed
// after it at shutdown; null outside that time.
PlayableNodePool* GetPlayableNodePool();
void SetPlayableNodePool(PlayableNodePool* pool);

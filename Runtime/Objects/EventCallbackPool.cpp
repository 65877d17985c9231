#include "Runtime/Objects/EventCallbackPool.h"

#include "Runtime/Core/Memory/Memory.h"

namespace
{
constexpr size_t kChunkSize = 4096;
static_assert(sizeof(EventCallbackNode) == 24, "listener nodes are 24-byte pool blocks");

struct Chunk
{
    Chunk* next;
};

struct EventCallbackPoolState
{
    Chunk* chunks = nullptr;
    EventCallbackNode* freeList = nullptr; // linked through EventCallbackNode::next
};

EventCallbackPoolState* s_Pool = nullptr;

bool AddChunk(EventCallbackPoolState& pool)
{
    Chunk* chunk = static_cast<Chunk*>(AllocateWithLabel(kChunkSize, 16, kMemPoolAlloc));
    if (chunk == nullptr)
        return false;
    chunk->next = pool.chunks;
    pool.chunks = chunk;
    // The first 16 bytes link the chunk; the blocks follow.
    char* first = reinterpret_cast<char*>(chunk) + 16;
    size_t count = (kChunkSize - 16) / sizeof(EventCallbackNode);
    for (size_t i = 0; i < count; ++i)
    {
        EventCallbackNode* node = reinterpret_cast<EventCallbackNode*>(first + i * sizeof(EventCallbackNode));
        node->next = pool.freeList;
        pool.freeList = node;
    }
    return true;
}
} // namespace

void CreateEventCallbackPool()
{
    if (s_Pool == nullptr)
        s_Pool = ZentuNew<EventCallbackPoolState>(kMemManager);
}

void DestroyEventCallbackPool()
{
    if (s_Pool == nullptr)
        return;
    for (Chunk* chunk = s_Pool->chunks; chunk;)
    {
        Chunk* next = chunk->next;
        FreeWithLabel(chunk, kMemPoolAlloc);
        chunk = next;
    }
    ZentuDelete(s_Pool, kMemManager);
    s_Pool = nullptr;
}

EventCallbackNode* AllocateEventCallbackNode()
{
    CreateEventCallbackPool();
    if (s_Pool == nullptr || (s_Pool->freeList == nullptr && !AddChunk(*s_Pool)))
        return nullptr;
    EventCallbackNode* node = s_Pool->freeList;
    s_Pool->freeList = node->next;
    return node;
}

void FreeEventCallbackNode(EventCallbackNode* node)
{
    if (node == nullptr || s_Pool == nullptr)
        return;
    node->next = s_Pool->freeList;
    s_Pool->freeList = node;
}

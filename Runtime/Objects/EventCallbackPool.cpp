/*
 * Serves listener nodes from one shared pool, which the first allocation creates if nothing did so
 * earlier; destroying it nulls the pointer, so a later allocation starts a new pool.
 */
#include "Runtime/Objects/EventCallbackPool.h"

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Utilities/FixedSizePool.h"

namespace
{
static_assert(sizeof(EventCallbackNode) == 24, "listener nodes are 24-byte pool blocks");

FixedSizePool* s_Pool = nullptr;
} // namespace

void CreateEventCallbackPool()
{
    if (s_Pool == nullptr)
        s_Pool = ZentuNew<FixedSizePool>(kMemManager, "EventManager", uint32_t(sizeof(EventCallbackNode)), 4096u,
                                         kMemPoolAlloc);
}

void DestroyEventCallbackPool()
{
    ZentuDelete(s_Pool, kMemManager);
    s_Pool = nullptr;
}

EventCallbackNode* AllocateEventCallbackNode()
{
    CreateEventCallbackPool();
    return s_Pool ? static_cast<EventCallbackNode*>(s_Pool->Allocate()) : nullptr;
}

void FreeEventCallbackNode(EventCallbackNode* node)
{
    // After DestroyEventCallbackPool a late free does nothing instead of reaching a deleted pool.
    if (s_Pool)
        s_Pool->Deallocate(node);
}

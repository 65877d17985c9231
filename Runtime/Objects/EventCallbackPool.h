#pragma once
// The "EventManager" pool that per-object listener nodes come from: 24-byte blocks carved from
// 4096-byte chunks under the PoolAlloc label, so adding and removing listeners never reaches the
// general heap. Main thread only, like the listeners themselves.
#include "Runtime/Objects/Object.h"

void CreateEventCallbackPool();
void DestroyEventCallbackPool();

// Null only when a chunk could not be allocated (reported by the pool).
EventCallbackNode* AllocateEventCallbackNode();
void FreeEventCallbackNode(EventCallbackNode* node);

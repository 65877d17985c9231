#pragma once
// Memory labels name the purpose of every heap allocation; the router (AllocatorRouter.h) maps each
// label to the allocator that serves it. Built-in labels are 0..114, the identifier being the index
// in the name table; 115 and up are custom labels (custom slot n - 115).
#include <cstdint>

enum MemoryLabel : int32_t
{
#define ZENTU_MEMORY_LABEL(name) kMem##name,
#include "Runtime/Core/Memory/MemoryLabelList.h"
#undef ZENTU_MEMORY_LABEL
    kMemLabelCount
};

static_assert(kMemLabelCount == 115, "the label-name table has 115 entries");
static_assert(kMemNewDelete == 2 && kMemBaseObject == 43 && kMemTempAlloc == 97 && kMemTempJobAlloc == 99 &&
              kMemTempOverflow == 100 && kMemSketchUp == 114, "label identifiers are fixed");

// The label's name as failure reports print it: the table entry, or "Custom" above 114.
const char* GetMemoryLabelName(MemoryLabel label);

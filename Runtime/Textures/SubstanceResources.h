#pragma once
// What the substance system hands the kit about memory and processors: the allocation callback of its
// engine context, and the hardware-resource record that switches a kit handle between its active and
// idle memory budgets.
#include <array>
#include <cstddef>
#include <cstdint>

#include "Platform/ProceduralTextures/SubstanceKit.h"

struct LinkedSubstanceData;

// Processor usage: 1 one processor, 2 half of them, any other value all.
enum SubstanceProcessorUsage : int32_t
{
    kSubstanceProcessorsOne = 1,
    kSubstanceProcessorsHalf = 2,
    kSubstanceProcessorsAll = 3,
};

// Level 0 64 MiB, 1 128 MiB, 2 256 MiB, 3 no limit (0); any other level 1 byte, or 64 MiB when active.
uint64_t GetMemoryBudgetForLevel(int32_t level, bool active);

// The 112-byte record: byte 4 + i is 9 when processor i may be used, else 1; bytes 72-79 the budget.
std::array<uint8_t, kSubstanceHardResourcesSize> BuildHardResources(int32_t processorUsage, int processorCount,
                                                                    uint64_t budget);

// Switches the handle of the linked data to its active or idle budget and lets the kit apply it; failures
// are logged.
void SetMemoryBudget(LinkedSubstanceData& linked, bool active, int32_t processorUsage);

// The engine context's allocation callback: "Substance" memory, null (logged) when it fails.
void* SubstanceOnMalloc(size_t bytes, size_t alignment, void* user);
void SubstanceOnFree(void* pointer, void* user);

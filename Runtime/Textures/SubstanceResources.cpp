/*
 * Prepares the memory budget and processor choice of a kit handle and supplies the kit's
 * allocation callbacks. SetMemoryBudget takes the active or idle level of the linked data, turns
 * it into bytes, packs it with the processor choice into one fixed-size record, switches the
 * handle to that record and then starts the handle so the switch is applied. The two callbacks use
 * the same memory label, so memory from one has to go back through the other.
 */
#include "Runtime/Textures/SubstanceResources.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Textures/ProceduralMaterialData.h"

namespace
{
constexpr uint64_t kMiB = 1024 * 1024;
constexpr size_t kProcessorBytes = 32;
constexpr size_t kProcessorOffset = 4;
constexpr size_t kBudgetOffset = 72;
constexpr uint8_t kUseProcessor = 9;
constexpr uint8_t kSkipProcessor = 1;
} // namespace

uint64_t GetMemoryBudgetForLevel(int32_t level, bool active)
{
    switch (level)
    {
        case 0: return 64 * kMiB;
        case 1: return 128 * kMiB;
        case 2: return 256 * kMiB;
        case 3: return 0;
        // An idle handle gets 1 byte and not 0, because 0 stands for no limit.
        default: return active ? 64 * kMiB : 1;
    }
}

std::array<uint8_t, kSubstanceHardResourcesSize> BuildHardResources(int32_t processorUsage, int processorCount,
                                                                    uint64_t budget)
{
    std::array<uint8_t, kSubstanceHardResourcesSize> record{};
    // At least one processor stays usable on a single-processor machine. With 8 processors half is
    // 4, so bytes 4 to 7 of the record hold 9 and bytes 8 to 35 hold 1.
    const int half = std::max(1, processorCount / 2);
    for (size_t i = 0; i < kProcessorBytes; ++i)
    {
        const bool skip = (processorUsage == kSubstanceProcessorsHalf && int(i) >= half) ||
                          (processorUsage == kSubstanceProcessorsOne && i > 0);
        record[kProcessorOffset + i] = skip ? kSkipProcessor : kUseProcessor;
    }
    std::memcpy(record.data() + kBudgetOffset, &budget, sizeof(budget));
    return record;
}

void SetMemoryBudget(LinkedSubstanceData& linked, bool active, int32_t processorUsage)
{
    const int32_t level = active ? linked.activeBudgetLevel : linked.idleBudgetLevel;
    const auto record = BuildHardResources(processorUsage, GetProcessorCount(), GetMemoryBudgetForLevel(level, active));
    if (HandleSwitchHardResources(linked.handle, 0, record.data(), nullptr, 0) != 0)
        ErrorString("Failed to set substance memory budget");
    // A failed switch is logged and does not return, so the start is attempted either way.
    if (HandleStart(linked.handle, 0) != 0)
        ErrorString("Failed to update substance memory budget");
}

void* SubstanceOnMalloc(size_t bytes, size_t alignment, void*)
{
    void* memory = AllocateWithLabel(bytes, alignment, kMemSubstance, kAllocateMayFail);
    if (memory == nullptr)
        ErrorString("Could not allocate memory in OnMalloc (SubstanceSystem)");
    return memory;
}

void SubstanceOnFree(void* pointer, void*)
{
    FreeWithLabel(pointer, kMemSubstance);
}

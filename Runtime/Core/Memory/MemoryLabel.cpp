/*
 * Builds the name table from the same list as the enum, so a label's value is its index. Negative
 * values also read as "Custom".
 */
#include "Runtime/Core/Memory/MemoryLabel.h"

namespace
{
const char* const kLabelNames[kMemLabelCount] = {
#define ZENTU_MEMORY_LABEL(name) #name,
#include "Runtime/Core/Memory/MemoryLabelList.h"
#undef ZENTU_MEMORY_LABEL
};
} // namespace

const char* GetMemoryLabelName(MemoryLabel label)
{
    return label >= 0 && label < kMemLabelCount ? kLabelNames[label] : "Custom";
}

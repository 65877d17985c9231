#include "Runtime/Core/Memory/Memory.h"

#include <cstdlib>
#include <cstring>
#include <malloc.h>

#include "Runtime/Core/Memory/AllocatorRouter.h"

#include <atomic>

namespace
{
// Relaxed counters: one add per request, read only by tests and benchmarks.
constinit std::atomic<uint64_t> s_LabelAllocationCounts[kMemLabelCount + 1] = {};

void CountAllocation(MemoryLabel label)
{
    size_t index = label >= 0 && label < kMemLabelCount ? size_t(label) : size_t(kMemLabelCount);
    s_LabelAllocationCounts[index].fetch_add(1, std::memory_order_relaxed);
}
} // namespace

uint64_t GetLabelAllocationCount(MemoryLabel label)
{
    size_t index = label >= 0 && label < kMemLabelCount ? size_t(label) : size_t(kMemLabelCount);
    return s_LabelAllocationCounts[index].load(std::memory_order_relaxed);
}

uint64_t GetTotalAllocationCount()
{
    uint64_t total = 0;
    for (const std::atomic<uint64_t>& count : s_LabelAllocationCounts)
        total += count.load(std::memory_order_relaxed);
    return total;
}

#if defined(ZENTU_SYSTEM_MALLOC)
// Sanitizer and valgrind builds: every block straight from the C library, so the tools see each
// one with its true bounds (pools and stacks would hide overflows).
namespace
{
void* SystemAllocate(size_t size, size_t alignment)
{
    void* pointer = nullptr;
    alignment = alignment < 16 ? 16 : alignment;
    return posix_memalign(&pointer, alignment, size ? size : 1) == 0 ? pointer : nullptr;
}

void* SystemReallocate(void* pointer, size_t size, size_t alignment)
{
    if (alignment <= 16)
        return std::realloc(pointer, size);
    void* moved = SystemAllocate(size, alignment);
    if (moved && pointer)
    {
        size_t oldSize = malloc_usable_size(pointer);
        std::memcpy(moved, pointer, oldSize < size ? oldSize : size);
        std::free(pointer);
    }
    return moved;
}
} // namespace

void* AllocateWithLabel(size_t size, size_t alignment, MemoryLabel label, int flags, const char* file, int line)
{
    CountAllocation(label);
    void* pointer = SystemAllocate(size, alignment);
    if (pointer == nullptr && (flags & kAllocateMayFail) == 0)
        ReportAllocationFailure(size, alignment, label, line, file);
    return pointer;
}

void* ReallocateWithLabel(void* pointer, size_t size, size_t alignment, MemoryLabel label, int flags,
                          const char* file, int line)
{
    if (pointer == nullptr)
        return AllocateWithLabel(size, alignment, label, flags, file, line);
    if (size == 0)
    {
        std::free(pointer);
        return nullptr;
    }
    CountAllocation(label);
    void* moved = SystemReallocate(pointer, size, alignment);
    if (moved == nullptr && (flags & kAllocateMayFail) == 0)
        ReportAllocationFailure(size, alignment, label, line, file);
    return moved;
}

void FreeWithLabel(void* pointer, MemoryLabel)
{
    std::free(pointer);
}

#else

void* AllocateWithLabel(size_t size, size_t alignment, MemoryLabel label, int flags, const char* file, int line)
{
    CountAllocation(label);
    return GetAllocatorRouter().AllocateForLabel(size, alignment, label, flags, file, line);
}

void* ReallocateWithLabel(void* pointer, size_t size, size_t alignment, MemoryLabel label, int flags,
                          const char* file, int line)
{
    if (size != 0)
        CountAllocation(label);
    return GetAllocatorRouter().ReallocateForLabel(pointer, size, alignment, label, flags, file, line);
}

void FreeWithLabel(void* pointer, MemoryLabel label)
{
    GetAllocatorRouter().FreeForLabel(pointer, label);
}

#endif

void* NewWithLabel(size_t size, MemoryLabel label, size_t alignment, const char* file, int line)
{
    return AllocateWithLabel(size, alignment, label, kAllocateNone, file, line);
}

void DeleteWithLabel(void* pointer, MemoryLabel label) noexcept
{
    FreeWithLabel(pointer, label);
}

void MemoryThreadInitialize()
{
    GetAllocatorRouter().ThreadInitialize(0);
}

void MemoryThreadCleanup()
{
    GetAllocatorRouter().ThreadCleanup();
}

/*
 * Counts allocation requests per label, then passes them to the allocator router or, when
 * ZENTU_SYSTEM_MALLOC is defined, straight to the C library. The inline entry points in the header
 * come here when their temporary-stack shortcut does not apply. That shortcut bumps the same
 * counter row, which a thread gets from its first pass through CountAllocation; until then
 * t_OwnAllocationCounters is null and the shortcut stays off. Here the count goes up before the
 * block is requested, so failed requests are included.
 */
#include "Runtime/Core/Memory/Memory.h"

#include <cstdlib>
#include <cstring>
#include <malloc.h>

#include "Runtime/Core/Memory/AllocatorRouter.h"

#include <algorithm>
#include <atomic>

namespace
{
// Allocation counters without shared writes on the allocation path: each thread bumps its own row
// (claimed once, never given back), and readers add the rows up. Threads beyond the table share one
// atomic row.
constexpr int kCounterRows = 512;
// The extra last column collects custom labels and any other value outside the built-in range.
constexpr size_t kCounterColumns = kMemLabelCount + 1;
typedef std::atomic<uint64_t> CounterRow[kCounterColumns];

// Constant-initialised, because the global operator new may count here before dynamic initialisers
// have run.
constinit CounterRow s_CounterRows[kCounterRows] = {};
constinit CounterRow s_SharedCounterRow = {};
constinit std::atomic<int> s_CounterRowsClaimed{0};
thread_local constinit std::atomic<uint64_t>* t_CounterRow = nullptr;

size_t CounterColumn(MemoryLabel label)
{
    return label >= 0 && label < kMemLabelCount ? size_t(label) : size_t(kMemLabelCount);
}

thread_local constinit bool t_UsesSharedRow = false;

// The ticket from fetch_add is the row index: the 512th thread draws 511 and owns the last row,
// the 513th draws 512 and shares. Only an owner publishes t_OwnAllocationCounters, since the
// inline path adds with a plain load and store and would lose counts on a shared row.
std::atomic<uint64_t>* ClaimCounterRow()
{
    int claimed = s_CounterRowsClaimed.fetch_add(1, std::memory_order_relaxed);
    t_UsesSharedRow = claimed >= kCounterRows;
    if (!t_UsesSharedRow)
        t_OwnAllocationCounters = s_CounterRows[claimed];
    return t_CounterRow = t_UsesSharedRow ? s_SharedCounterRow : s_CounterRows[claimed];
}
} // namespace

thread_local constinit std::atomic<uint64_t>* t_OwnAllocationCounters = nullptr;

void CountAllocation(MemoryLabel label)
{
    std::atomic<uint64_t>* row = t_CounterRow ? t_CounterRow : ClaimCounterRow();
    std::atomic<uint64_t>& count = row[CounterColumn(label)];
    if (t_UsesSharedRow)
        count.fetch_add(1, std::memory_order_relaxed);
    else // only this thread writes its row: a plain load and store, no locked instruction
        count.store(count.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

namespace
{
uint64_t SumColumn(size_t column)
{
    // Tickets keep rising past the table, so the row count is clamped to 512. Rows of ended
    // threads stay in the sum.
    int rows = std::min(s_CounterRowsClaimed.load(std::memory_order_relaxed), kCounterRows);
    uint64_t total = s_SharedCounterRow[column].load(std::memory_order_relaxed);
    for (int i = 0; i < rows; ++i)
        total += s_CounterRows[i][column].load(std::memory_order_relaxed);
    return total;
}
} // namespace

uint64_t GetLabelAllocationCount(MemoryLabel label)
{
    return SumColumn(CounterColumn(label));
}

uint64_t GetTotalAllocationCount()
{
    uint64_t total = 0;
    for (size_t column = 0; column < kCounterColumns; ++column)
        total += SumColumn(column);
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
    // posix_memalign wants a power of two that is a multiple of the pointer size, which the floor
    // of 16 ensures for small values. Zero bytes become 1 so that the caller still gets a block.
    alignment = alignment < 16 ? 16 : alignment;
    return posix_memalign(&pointer, alignment, size ? size : 1) == 0 ? pointer : nullptr;
}

void* SystemReallocate(void* pointer, size_t size, size_t alignment)
{
    if (alignment <= 16)
        return std::realloc(pointer, size);
    // realloc promises only the default alignment, so stricter requests move by hand. The old
    // block is freed only once the new one exists, which keeps it intact on failure.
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

void* AllocateWithLabelSlow(size_t size, size_t alignment, MemoryLabel label, int flags, const char* file, int line)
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
    // AllocateWithLabel does its own counting, hence the return before CountAllocation below.
    if (pointer == nullptr)
        return AllocateWithLabel(size, alignment, label, flags, file, line);
    // Handled here because what realloc does with size 0 varies between C libraries.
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

void FreeWithLabelSlow(void* pointer, MemoryLabel)
{
    std::free(pointer);
}

#else

void* AllocateWithLabelSlow(size_t size, size_t alignment, MemoryLabel label, int flags, const char* file, int line)
{
    CountAllocation(label);
    return GetAllocatorRouter().AllocateForLabel(size, alignment, label, flags, file, line);
}

void* ReallocateWithLabel(void* pointer, size_t size, size_t alignment, MemoryLabel label, int flags,
                          const char* file, int line)
{
    // Size 0 is a free, not a request, so it leaves the counters alone.
    if (size != 0)
        CountAllocation(label);
    return GetAllocatorRouter().ReallocateForLabel(pointer, size, alignment, label, flags, file, line);
}

void FreeWithLabelSlow(void* pointer, MemoryLabel label)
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

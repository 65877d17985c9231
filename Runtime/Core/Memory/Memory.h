#pragma once
// The five allocation entry points. Every heap allocation in the engine goes through them or through
// the replaced global operator new and delete (label NewDelete). All blocks are at least 16-byte
// aligned. Any thread may call them. A failed allocation prints "Could not allocate memory: System out
// of memory!" with a memory overview and returns null, unless flags has kAllocateMayFail.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

#include "Runtime/Core/Memory/MemoryLabel.h"
#include "Runtime/Core/Memory/StackAllocator.h"

// True when the build routes every label straight to the C library (sanitizer and valgrind builds):
// the allocators still exist and work, but the entry points bypass them.
#if defined(ZENTU_SYSTEM_MALLOC)
inline constexpr bool kMemoryRoutedToSystemMalloc = true;
#else
inline constexpr bool kMemoryRoutedToSystemMalloc = false;
#endif

enum AllocateFlags
{
    kAllocateNone = 0,
    kAllocateMayFail = 1 // return null without a report
};

void* NewWithLabel(size_t size, MemoryLabel label, size_t alignment, const char* file, int line);
// A null pointer allocates; size 0 frees and returns null. On failure the old block is unchanged.
void* ReallocateWithLabel(void* pointer, size_t size, size_t alignment, MemoryLabel label,
                          int flags = kAllocateNone, const char* file = "", int line = 0);

// The full paths behind the entry points (Memory.cpp).
void* AllocateWithLabelSlow(size_t size, size_t alignment, MemoryLabel label, int flags, const char* file, int line);
void FreeWithLabelSlow(void* pointer, MemoryLabel label);
void CountAllocation(MemoryLabel label);
// This thread's own row of allocation counters, once it has one (null while it shares a row).
extern thread_local constinit std::atomic<uint64_t>* t_OwnAllocationCounters;

// TempAlloc requests of a thread with a temporary stack are the hottest allocations of the engine
// (scratch strings and arrays, often several per call), so their common case, a bump off the top of
// the thread's stack and freeing the top block, is inline here; everything else goes to the router.
inline void* AllocateWithLabel(size_t size, size_t alignment, MemoryLabel label, int flags = kAllocateNone,
                               const char* file = "", int line = 0)
{
    if constexpr (!kMemoryRoutedToSystemMalloc)
    {
        std::atomic<uint64_t>* counters = t_OwnAllocationCounters;
        StackAllocator* stack = t_CurrentTempStack;
        if (label == kMemTempAlloc && stack != nullptr && counters != nullptr && alignment <= 16)
        {
            if (void* pointer = stack->AllocateFromBuffer(size ? size : 1))
            {
                std::atomic<uint64_t>& count = counters[kMemTempAlloc];
                count.store(count.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
                return pointer;
            }
        }
    }
    return AllocateWithLabelSlow(size, alignment, label, flags, file, line);
}

inline void FreeWithLabel(void* pointer, MemoryLabel label)
{
    if constexpr (!kMemoryRoutedToSystemMalloc)
    {
        StackAllocator* stack = t_CurrentTempStack;
        if (label == kMemTempAlloc && stack != nullptr && stack->FreeTop(pointer))
            return;
    }
    FreeWithLabelSlow(pointer, label);
}
void DeleteWithLabel(void* pointer, MemoryLabel label) noexcept;

#define ZENTU_MALLOC(label, size) AllocateWithLabel((size), 16, (label), kAllocateNone, __FILE__, __LINE__)
#define ZENTU_MALLOC_ALIGNED(label, size, align) \
    AllocateWithLabel((size), (align), (label), kAllocateNone, __FILE__, __LINE__)
#define ZENTU_REALLOC(label, ptr, size) \
    ReallocateWithLabel((ptr), (size), 16, (label), kAllocateNone, __FILE__, __LINE__)
#define ZENTU_FREE(label, ptr) FreeWithLabel((ptr), (label))

// Labelled object creation: constructs T in a block from NewWithLabel. Returns null (constructing
// nothing) when the allocation failed.
template <class T, class... Args>
T* ZentuNew(MemoryLabel label, Args&&... args)
{
    void* memory = NewWithLabel(sizeof(T), label, alignof(T) < 16 ? 16 : alignof(T), "", 0);
    return memory ? new (memory) T(std::forward<Args>(args)...) : nullptr;
}

template <class T>
void ZentuDelete(T* object, MemoryLabel label) noexcept
{
    if (object == nullptr)
        return;
    object->~T();
    DeleteWithLabel(const_cast<void*>(static_cast<const void*>(object)), label);
}


// Allocation requests made so far under a label, by all threads (custom labels share one counter),
// and under every label. Tests and benchmarks read them to check that a path allocates nothing.
uint64_t GetLabelAllocationCount(MemoryLabel label);
uint64_t GetTotalAllocationCount();

// Per-thread memory set-up: the main thread's first call creates the standard allocators and
// switches the router to them. See AllocatorRouter for the details.
void MemoryThreadInitialize();
void MemoryThreadCleanup();

#pragma once
// The five allocation entry points. Every heap allocation in the engine goes through them or through
// the replaced global operator new and delete (label NewDelete). All blocks are at least 16-byte
// aligned. Any thread may call them. A failed allocation prints "Could not allocate memory: System out
// of memory!" with a memory overview and returns null, unless flags has kAllocateMayFail.
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

#include "Runtime/Core/Memory/MemoryLabel.h"

enum AllocateFlags
{
    kAllocateNone = 0,
    kAllocateMayFail = 1 // return null without a report
};

void* AllocateWithLabel(size_t size, size_t alignment, MemoryLabel label, int flags = kAllocateNone,
                        const char* file = "", int line = 0);
void* NewWithLabel(size_t size, MemoryLabel label, size_t alignment, const char* file, int line);
// A null pointer allocates; size 0 frees and returns null. On failure the old block is unchanged.
void* ReallocateWithLabel(void* pointer, size_t size, size_t alignment, MemoryLabel label,
                          int flags = kAllocateNone, const char* file = "", int line = 0);
void FreeWithLabel(void* pointer, MemoryLabel label);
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

// True when the build routes every label straight to the C library (sanitizer and valgrind builds):
// the allocators still exist and work, but the entry points bypass them.
#if defined(ZENTU_SYSTEM_MALLOC)
inline constexpr bool kMemoryRoutedToSystemMalloc = true;
#else
inline constexpr bool kMemoryRoutedToSystemMalloc = false;
#endif

// Allocation requests made so far under a label, by all threads (custom labels share one counter),
// and under every label. Tests and benchmarks read them to check that a path allocates nothing.
uint64_t GetLabelAllocationCount(MemoryLabel label);
uint64_t GetTotalAllocationCount();

// Per-thread memory set-up: the main thread's first call creates the standard allocators and
// switches the router to them. See AllocatorRouter for the details.
void MemoryThreadInitialize();
void MemoryThreadCleanup();

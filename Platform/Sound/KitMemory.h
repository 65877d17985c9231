#pragma once
// Every allocation of the kit goes through here, and from here through the callbacks that
// Memory_Initialize installed (the C library's allocator until then). Containers use KitAllocator so that
// their storage is counted too: tests and benchmarks count the callbacks to prove that a block allocates
// nothing after warm-up.
#include <cstddef>
#include <new>
#include <utility>
#include <vector>

#include "Platform/Sound/SoundKit.h"

namespace zsound
{
void* Allocate(size_t size, zsound::MemoryType type);
void Free(void* ptr, zsound::MemoryType type);

// Systems alive: while any exists the callbacks may not change.
void AddLiveSystem();
void RemoveLiveSystem();

template <class T, zsound::MemoryType Type = kMemoryRecords>
struct KitAllocator
{
    using value_type = T;
    template <class U>
    struct rebind
    {
        using other = KitAllocator<U, Type>;
    };
    KitAllocator() = default;
    template <class U>
    KitAllocator(const KitAllocator<U, Type>&)
    {
    }
    T* allocate(size_t n)
    {
        void* p = Allocate(n * sizeof(T), Type);
        if (p == nullptr)
            throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, size_t) { Free(p, Type); }
    template <class U>
    bool operator==(const KitAllocator<U, Type>&) const
    {
        return true;
    }
};

template <class T>
using KitVector = std::vector<T, KitAllocator<T>>;

// Records of the kit (units, groups, sounds, the system). Null when the callbacks give no memory.
template <class T, class... Args>
T* NewRecord(Args&&... args)
{
    void* p = Allocate(sizeof(T), kMemoryRecords);
    return p != nullptr ? new (p) T(std::forward<Args>(args)...) : nullptr;
}

template <class T>
void DeleteRecord(T* record)
{
    if (record == nullptr)
        return;
    record->~T();
    Free(record, kMemoryRecords);
}

// Zeroed float buffers (DSP blocks, sample data).
float* AllocateFloats(size_t count, zsound::MemoryType type);
} // namespace zsound

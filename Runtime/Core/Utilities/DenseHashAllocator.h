#pragma once
// The allocator interface that sparsehash's containers expect (the pre-C++11 member types and
// max_size), on top of a memory label, so their bucket arrays are labelled like every other block.
#include <cstddef>
#include <limits>

#include "Runtime/Core/Memory/Memory.h"

template <class T, MemoryLabel Label>
struct dense_hash_allocator
{
    typedef T value_type;
    typedef size_t size_type;
    typedef ptrdiff_t difference_type;
    typedef T* pointer;
    typedef const T* const_pointer;
    typedef T& reference;
    typedef const T& const_reference;

    template <class U>
    struct rebind
    {
        typedef dense_hash_allocator<U, Label> other;
    };

    dense_hash_allocator() noexcept = default;
    template <class U>
    dense_hash_allocator(const dense_hash_allocator<U, Label>&) noexcept
    {
    }

    T* allocate(size_t count)
    {
        return static_cast<T*>(AllocateWithLabel(count * sizeof(T), alignof(T) < 16 ? 16 : alignof(T), Label,
                                                 kAllocateNone, __FILE__, __LINE__));
    }
    void deallocate(T* pointer, size_t) noexcept { FreeWithLabel(pointer, Label); }
    size_t max_size() const noexcept { return std::numeric_limits<size_t>::max() / sizeof(T); }

    template <class U>
    bool operator==(const dense_hash_allocator<U, Label>&) const noexcept
    {
        return true;
    }
    template <class U>
    bool operator!=(const dense_hash_allocator<U, Label>&) const noexcept
    {
        return false;
    }
};

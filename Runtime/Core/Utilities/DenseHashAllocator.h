#pragma once
// The labelled standard-library allocator with the member types and max_size that sparsehash's
// containers still ask for, so their bucket arrays are labelled like every other block.
#include <cstddef>
#include <limits>

#include "Runtime/Core/Memory/STLAllocator.h"

template <class T, MemoryLabel Label> struct dense_hash_allocator : stl_allocator<T, Label>
{
    typedef size_t size_type;
    typedef ptrdiff_t difference_type;
    typedef T* pointer;
    typedef const T* const_pointer;
    typedef T& reference;
    typedef const T& const_reference;

    template <class U> struct rebind
    {
        typedef dense_hash_allocator<U, Label> other;
    };

    dense_hash_allocator() noexcept = default;
    template <class U> dense_hash_allocator(const dense_hash_allocator<U, Label>&) noexcept {}

    size_t max_size() const noexcept { return std::numeric_limits<size_t>::max() / sizeof(T); }
};

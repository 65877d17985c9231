#pragma once
// A standard-library allocator bound to a memory label, so std containers and strings allocate
// through the router like everything else.
#include <cstddef>

#include "Runtime/Core/Memory/Memory.h"

template <class T, MemoryLabel Label>
struct stl_allocator
{
    typedef T value_type;

    template <class U>
    struct rebind
    {
        typedef stl_allocator<U, Label> other;
    };

    stl_allocator() noexcept = default;
    template <class U>
    stl_allocator(const stl_allocator<U, Label>&) noexcept
    {
    }

    T* allocate(size_t count)
    {
        return static_cast<T*>(AllocateWithLabel(count * sizeof(T), alignof(T) < 16 ? 16 : alignof(T), Label,
                                                 kAllocateNone, __FILE__, __LINE__));
    }
    void deallocate(T* pointer, size_t) noexcept { FreeWithLabel(pointer, Label); }

    template <class U>
    bool operator==(const stl_allocator<U, Label>&) const noexcept
    {
        return true;
    }
};

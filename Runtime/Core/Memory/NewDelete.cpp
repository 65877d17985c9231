// Every form of the global operator new and delete goes through the router under the NewDelete
// label. This file is linked whole into every program (see Runtime/Core/CMakeLists.txt): nothing
// references it by name, and a linker that dropped it would silently hand the standard library's
// allocations to a different heap than the engine's.
#include <new>

#include "Runtime/Core/Memory/Memory.h"

namespace
{
void* NewOrThrow(size_t size, size_t alignment, const char* caller)
{
    // Zero-size requests still get a distinct block.
    void* pointer = AllocateWithLabel(size ? size : 4, alignment, kMemNewDelete, kAllocateNone, caller, 0);
    if (pointer == nullptr)
        throw std::bad_alloc(); // the report has been printed; returning null here would be undefined
    return pointer;
}

void* NewOrNull(size_t size, size_t alignment, const char* caller) noexcept
{
    return AllocateWithLabel(size, alignment, kMemNewDelete, kAllocateNone, caller, 0);
}

size_t Aligned(std::align_val_t alignment)
{
    size_t value = static_cast<size_t>(alignment);
    return value < 16 ? 16 : value;
}
} // namespace

void* operator new(size_t size)
{
    return NewOrThrow(size, 16, "Overloaded New");
}
void* operator new[](size_t size)
{
    return NewOrThrow(size, 16, "Overloaded New[]");
}
void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    return NewOrNull(size, 16, "Overloaded New");
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    return NewOrNull(size, 16, "Overloaded New[]");
}
void* operator new(size_t size, std::align_val_t alignment)
{
    return NewOrThrow(size, Aligned(alignment), "Overloaded New");
}
void* operator new[](size_t size, std::align_val_t alignment)
{
    return NewOrThrow(size, Aligned(alignment), "Overloaded New[]");
}
void* operator new(size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return NewOrNull(size, Aligned(alignment), "Overloaded New");
}
void* operator new[](size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return NewOrNull(size, Aligned(alignment), "Overloaded New[]");
}

void operator delete(void* pointer) noexcept
{
    FreeWithLabel(pointer, kMemNewDelete);
}
void operator delete[](void* pointer) noexcept
{
    FreeWithLabel(pointer, kMemNewDelete);
}
void operator delete(void* pointer, size_t) noexcept
{
    FreeWithLabel(pointer, kMemNewDelete);
}
void operator delete[](void* pointer, size_t) noexcept
{
    FreeWithLabel(pointer, kMemNewDelete);
}
void operator delete(void* pointer, const std::nothrow_t&) noexcept
{
    FreeWithLabel(pointer, kMemNewDelete);
}
void operator delete[](void* pointer, const std::nothrow_t&) noexcept
{
    FreeWithLabel(pointer, kMemNewDelete);
}
void operator delete(void* pointer, std::align_val_t) noexcept
{
    FreeWithLabel(pointer, kMemNewDelete);
}
void operator delete[](void* pointer, std::align_val_t) noexcept
{
    FreeWithLabel(pointer, kMemNewDelete);
}
void operator delete(void* pointer, size_t, std::align_val_t) noexcept
{
    FreeWithLabel(pointer, kMemNewDelete);
}
void operator delete[](void* pointer, size_t, std::align_val_t) noexcept
{
    FreeWithLabel(pointer, kMemNewDelete);
}
void operator delete(void* pointer, std::align_val_t, const std::nothrow_t&) noexcept
{
    FreeWithLabel(pointer, kMemNewDelete);
}
void operator delete[](void* pointer, std::align_val_t, const std::nothrow_t&) noexcept
{
    FreeWithLabel(pointer, kMemNewDelete);
}

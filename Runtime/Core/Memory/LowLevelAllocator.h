#pragma once
// The C library heap as the allocator templates see it.
#include <cstdlib>
#include <cstring>

struct LowLevelAllocator
{
    static void* Malloc(size_t size) { return std::malloc(size); }
    static void* Calloc(size_t size) { return std::calloc(1, size); }
    static void* Realloc(void* pointer, size_t size) { return std::realloc(pointer, size); }
    static void Free(void* pointer) { std::free(pointer); }
};

#pragma once
// The physics kit's allocator: every kit allocation, Bullet's own included, comes from the engine's
// memory under the "Physics" label, 16-byte aligned. The kit's type name, file and line are not passed
// on. One instance per process (GetNovodexAllocator), handed to the kit when it starts.
//
// Threads: any thread running kit work; the label's allocator is thread-safe.
#include "Platform/Physics/PxFoundation.h"

class NovodexAllocator : public PxAllocatorCallback
{
public:
    void* allocate(size_t size, const char* typeName, const char* filename, int line) override;
    void deallocate(void* ptr) override;
};

NovodexAllocator& GetNovodexAllocator();

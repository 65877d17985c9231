#pragma once
// The TempAlloc label's allocator: forwards every request to the calling thread's own StackAllocator,
// bound by the router's per-thread set-up. A thread without a stack (one the engine did not create,
// or before its memory set-up) gets null and the router falls back to Default. Only one instance may
// exist, because the per-thread slot is process-wide.
#include "Runtime/Core/Memory/BaseAllocator.h"
#include "Runtime/Core/Memory/StackAllocator.h"
#include "Runtime/Core/Threads/Mutex.h"

template <class Allocator>
class TLSAllocator : public BaseAllocator
{
public:
    explicit TLSAllocator(const char* name);
    ~TLSAllocator() override;

    void* Allocate(size_t size, int alignment) override;
    void* Reallocate(void* pointer, size_t size, int alignment) override;
    void Deallocate(void* pointer) override;
    bool TryDeallocate(void* pointer) override;
    bool Contains(const void* pointer) const override;
    size_t GetBlockSize(const void* pointer) const override;
    bool IsAvailable() const override { return GetCurrentAllocator() != nullptr; }

    size_t GetAllocatedBytes() const override;
    size_t GetReservedBytes() const override;
    size_t GetBookkeepingBytes() const override;

    // Binds a stack to the calling thread / unbinds and destroys it.
    void ThreadInitialize(BaseAllocator* allocator) override;
    void ThreadCleanup() override;
    void FrameMaintenance(bool cleanup) override;

    static Allocator* GetCurrentAllocator();

private:
    static constexpr int kMaxThreads = 128;
    Allocator* m_Threads[kMaxThreads] = {};
};

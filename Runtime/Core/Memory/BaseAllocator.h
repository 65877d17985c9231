#pragma once
// The interface behind every memory label: the AllocatorRouter hands each request to one of these.
// Subclasses keep the statistics below (the memory overview prints them) and must be usable from any
// thread unless they say otherwise.
#include <cstddef>

class BaseAllocator
{
public:
    explicit BaseAllocator(const char* name) : m_Name(name) {}
    virtual ~BaseAllocator() = default;
    BaseAllocator(const BaseAllocator&) = delete;
    BaseAllocator& operator=(const BaseAllocator&) = delete;

    virtual void* Allocate(size_t size, int alignment) = 0;
    // Null pointer allocates. On failure returns null and leaves the old block untouched.
    virtual void* Reallocate(void* pointer, size_t size, int alignment) = 0;
    virtual void Deallocate(void* pointer) = 0;
    // Frees the block when this allocator owns it; false otherwise.
    virtual bool TryDeallocate(void* pointer);
    virtual bool Contains(const void* pointer) const = 0;
    virtual size_t GetBlockSize(const void* pointer) const = 0;
    virtual bool IsAvailable() const { return true; }
    virtual bool CheckIntegrity() { return true; }

    virtual size_t GetAllocatedBytes() const { return m_AllocatedBytes; }
    virtual size_t GetReservedBytes() const { return m_ReservedBytes; }
    virtual size_t GetPeakAllocatedBytes() const { return m_PeakAllocatedBytes; }
    virtual size_t GetBookkeepingBytes() const { return m_BookkeepingBytes; }
    virtual int GetAllocationCount() const { return m_NumAllocations; }

    // Per-thread and per-frame hooks the router forwards; most allocators need none.
    virtual void ThreadInitialize(BaseAllocator* /*threadAllocator*/) {}
    virtual void ThreadCleanup() {}
    virtual void FrameMaintenance(bool /*cleanup*/) {}

    const char* GetName() const { return m_Name; }

protected:
    void RegisterAllocation(size_t size, size_t overhead)
    {
        m_AllocatedBytes += size;
        m_BookkeepingBytes += overhead;
        if (m_AllocatedBytes > m_PeakAllocatedBytes)
            m_PeakAllocatedBytes = m_AllocatedBytes;
        m_NumAllocations++;
    }
    void RegisterDeallocation(size_t size, size_t overhead)
    {
        m_AllocatedBytes -= size;
        m_BookkeepingBytes -= overhead;
        m_NumAllocations--;
    }

    const char* m_Name;
    int m_NumAllocations = 0;
    size_t m_AllocatedBytes = 0;
    size_t m_ReservedBytes = 0;
    size_t m_PeakAllocatedBytes = 0;
    size_t m_BookkeepingBytes = 0;
};

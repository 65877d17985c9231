#pragma once
// One thread's temporary stack (label TempAlloc): bump allocation from one C-library buffer,
// reclaimed in reverse order. A block freed out of order is marked and its space returns when every
// block above it is gone. Requests that do not fit spill into the TempJobAlloc label; a stack that
// spilled grows once, at a frame boundary while empty, so no live pointer ever moves. Belongs to one
// thread and takes no lock.
//
// Block layout (header area of max(16, alignment) bytes before the data):
//   ... | previous top : 8 | size * 2 + freed : 4 | unused : 4 | data ...
#include <cstdint>

#include "Runtime/Core/Memory/BaseAllocator.h"

class StackAllocator final : public BaseAllocator
{
public:
    StackAllocator(size_t size, const char* name);
    ~StackAllocator() override;

    void* Allocate(size_t size, int alignment) override;
    void* Reallocate(void* pointer, size_t size, int alignment) override;
    void Deallocate(void* pointer) override;
    // False for a pointer that neither lies in the buffer nor belongs to the overflow allocator.
    bool TryDeallocate(void* pointer) override;
    bool Contains(const void* pointer) const override;
    size_t GetBlockSize(const void* pointer) const override;
    void FrameMaintenance(bool cleanup) override;

    // Replaces the buffer by one of size bytes, keeping its contents; for a thread whose stack is empty.
    void SetBufferSize(size_t size);

    bool IsEmpty() const { return m_Top == nullptr; }
    size_t GetBufferSize() const { return m_BufferSize; }
    size_t GetOverflowBytes() const { return m_OverflowBytes; }

private:
    bool InBuffer(const void* pointer) const;
    void FreeInBuffer(uint8_t* pointer);
    BaseAllocator* OverflowAllocator() const;

    uint8_t* m_Buffer = nullptr;
    size_t m_BufferSize = 0;
    uint8_t* m_Top = nullptr;
    size_t m_OverflowBytes = 0;
    size_t m_PeakOverflowBytes = 0;
};

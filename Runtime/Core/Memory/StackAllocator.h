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

    // The inline halves of Allocate and Deallocate for the common case, which the entry points in
    // Memory.h call without leaving the caller: a 16-byte-aligned block bumped off the top of the
    // buffer (null when it does not fit: the caller then takes the full path, which overflows), and
    // freeing the top block (false for any other pointer: the full path handles those).
    void* AllocateFromBuffer(size_t size)
    {
        uint8_t* end = m_Top ? m_Top + (SizeWord(m_Top) >> 1) : m_Buffer;
        uintptr_t aligned = (reinterpret_cast<uintptr_t>(end) + 15) & ~uintptr_t(15);
        size_t needed = (size + 16 + 15) & ~size_t(15);
        if (size >= 0x80000000u || aligned + needed > reinterpret_cast<uintptr_t>(m_Buffer) + m_BufferSize)
            return nullptr;
        uint8_t* data = reinterpret_cast<uint8_t*>(aligned) + 16;
        SizeWord(data) = uint32_t(size * 2);
        PreviousTop(data) = m_Top;
        m_Top = data;
        RegisterAllocation(size, 16);
        return data;
    }
    bool FreeTop(void* pointer)
    {
        if (pointer != m_Top || pointer == nullptr)
            return false;
        FreeInBuffer(m_Top);
        return true;
    }

    bool IsEmpty() const { return m_Top == nullptr; }
    size_t GetBufferSize() const { return m_BufferSize; }
    size_t GetOverflowBytes() const { return m_OverflowBytes; }

private:
    static uint8_t*& PreviousTop(uint8_t* data) { return *reinterpret_cast<uint8_t**>(data - 16); }
    static uint32_t& SizeWord(uint8_t* data) { return *reinterpret_cast<uint32_t*>(data - 8); }
    bool InBuffer(const void* pointer) const;
    void FreeInBuffer(uint8_t* data)
    {
        RegisterDeallocation(SizeWord(data) >> 1, 16);
        SizeWord(data) |= 1;
        if (data != m_Top)
            return;
        while (m_Top && (SizeWord(m_Top) & 1))
            m_Top = PreviousTop(m_Top);
    }
    BaseAllocator* OverflowAllocator() const;

    uint8_t* m_Buffer = nullptr;
    size_t m_BufferSize = 0;
    uint8_t* m_Top = nullptr;
    size_t m_OverflowBytes = 0;
    size_t m_PeakOverflowBytes = 0;
};

// The calling thread's stack while the router serves TempAlloc from it; null on threads without one.
// Set and cleared by the TempAlloc allocator's per-thread set-up.
extern thread_local constinit StackAllocator* t_CurrentTempStack;

/*
 * Forwards each request to the calling thread's own stack, found through t_CurrentTempStack, so
 * the allocation path needs no lock. ThreadInitialize installs a stack for the thread and enters
 * it in m_Threads; ThreadCleanup takes it out and destroys it. The table serves only the byte
 * totals over all threads, and its changes are made under one mutex.
 */
#include "Runtime/Core/Memory/TLSAllocator.h"

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Utilities/Logging.h"

namespace
{
constinit int s_InstanceCount = 0;
constinit Mutex* s_TableMutex = nullptr;
alignas(Mutex) unsigned char s_TableMutexStorage[sizeof(Mutex)];

Mutex& TableMutex()
{
    // The mutex is built in static storage and its destructor is never run, so it stays usable
    // during program exit. The first call comes from the allocator's constructor, which must
    // finish before threads start registering.
    if (s_TableMutex == nullptr)
        s_TableMutex = new (s_TableMutexStorage) Mutex();
    return *s_TableMutex;
}
} // namespace

template <class Allocator>
TLSAllocator<Allocator>::TLSAllocator(const char* name) : BaseAllocator(name)
{
    // Instances would share the one t_CurrentTempStack and so serve the same stacks. The error is
    // only reported; construction carries on.
    if (s_InstanceCount != 0)
        ErrorString("Only one instance of the TLS allocator is allowed because of TLS implementation");
    s_InstanceCount++;
    TableMutex();
}

template <class Allocator>
TLSAllocator<Allocator>::~TLSAllocator()
{
    s_InstanceCount--;
}

template <class Allocator>
Allocator* TLSAllocator<Allocator>::GetCurrentAllocator()
{
    return t_CurrentTempStack;
}

template <class Allocator>
void* TLSAllocator<Allocator>::Allocate(size_t size, int alignment)
{
    Allocator* stack = t_CurrentTempStack;
    return stack ? stack->Allocate(size, alignment) : nullptr;
}

template <class Allocator>
void* TLSAllocator<Allocator>::Reallocate(void* pointer, size_t size, int alignment)
{
    Allocator* stack = t_CurrentTempStack;
    return stack ? stack->Reallocate(pointer, size, alignment) : nullptr;
}

template <class Allocator>
bool TLSAllocator<Allocator>::TryDeallocate(void* pointer)
{
    Allocator* stack = t_CurrentTempStack;
    // Without a stack the answer is false, the same as for a block this thread does not own.
    return stack ? stack->TryDeallocate(pointer) : false;
}

template <class Allocator>
void TLSAllocator<Allocator>::Deallocate(void* pointer)
{
    // Without a stack there is nothing of this thread's to free; the router never asks then.
    if (Allocator* stack = t_CurrentTempStack)
        stack->TryDeallocate(pointer);
}

template <class Allocator>
bool TLSAllocator<Allocator>::Contains(const void* pointer) const
{
    // Answers for the calling thread only: a block in another thread's buffer is not found here.
    Allocator* stack = t_CurrentTempStack;
    return stack ? stack->Contains(pointer) : false;
}

template <class Allocator>
size_t TLSAllocator<Allocator>::GetBlockSize(const void* pointer) const
{
    Allocator* stack = t_CurrentTempStack;
    return stack ? stack->GetBlockSize(pointer) : 0;
}

// The sums read the table without the lock: figures for reports, not for decisions.
template <class Allocator>
size_t TLSAllocator<Allocator>::GetAllocatedBytes() const
{
    size_t total = 0;
    for (Allocator* stack : m_Threads)
        total += stack ? stack->GetAllocatedBytes() : 0;
    return total;
}

template <class Allocator>
size_t TLSAllocator<Allocator>::GetReservedBytes() const
{
    size_t total = 0;
    for (Allocator* stack : m_Threads)
        total += stack ? stack->GetReservedBytes() : 0;
    return total;
}

template <class Allocator>
size_t TLSAllocator<Allocator>::GetBookkeepingBytes() const
{
    size_t total = 0;
    for (Allocator* stack : m_Threads)
        total += stack ? stack->GetBookkeepingBytes() : 0;
    return total;
}

// Takes ownership of the stack, which must come from the kMemManager label because ThreadCleanup
// deletes it under that label. If the table has no free entry the stack still serves its thread
// but is absent from the totals.
template <class Allocator>
void TLSAllocator<Allocator>::ThreadInitialize(BaseAllocator* allocator)
{
    Allocator* stack = static_cast<Allocator*>(allocator);
    t_CurrentTempStack = stack;
    ScopedMutexLock lock(TableMutex());
    for (Allocator*& entry : m_Threads)
    {
        if (entry == nullptr)
        {
            entry = stack;
            break;
        }
    }
}

template <class Allocator>
void TLSAllocator<Allocator>::ThreadCleanup()
{
    Allocator* stack = t_CurrentTempStack;
    // Cleared before the stack is destroyed, so that no TempAlloc request or free on this thread
    // can reach it meanwhile. A second call finds null and returns.
    t_CurrentTempStack = nullptr;
    if (stack == nullptr)
        return;
    {
        ScopedMutexLock lock(TableMutex());
        for (Allocator*& entry : m_Threads)
            if (entry == stack)
                entry = nullptr;
    }
    ZentuDelete(stack, kMemManager);
}

template <class Allocator>
void TLSAllocator<Allocator>::FrameMaintenance(bool cleanup)
{
    // Reaches only the caller's stack, so each thread has to make this call for its own buffer to
    // grow.
    if (Allocator* stack = t_CurrentTempStack)
        stack->FrameMaintenance(cleanup);
}

// The member definitions are visible only in this source file, so other files link against this
// instantiation.
template class TLSAllocator<StackAllocator>;

#pragma once
// Maps every memory label to the allocator that serves it, owns the standard allocators, answers
// which allocator owns a pointer, and reports allocation failures with a memory overview.
//
// Life: created on the first allocation (static initialisers included) with every label served by
// the fallback heap "ALLOC_FALLBACK"; the main thread's ThreadInitialize creates the standard
// allocators and activates the label table; the main thread's ThreadCleanup destroys them and
// returns to the fallback. The router, the fallback and the standard allocators live in static
// storage and are never destroyed, so allocation works from the first static initialiser to the
// last destructor.
//
// Threads: the allocation path takes no lock of the router's; the table changes only on the main
// thread at start-up and shutdown, under the lock that thread set-up and clean-up also take.
// TempAlloc requests reach the calling thread's own stack.
#include <atomic>
#include <cstddef>

#include "Runtime/Core/Memory/MemoryLabel.h"
#include "Runtime/Core/Threads/Mutex.h"

class BaseAllocator;
class StackAllocator;
template <class Allocator>
class TLSAllocator;

class AllocatorRouter
{
public:
    AllocatorRouter();

    void* AllocateForLabel(size_t size, size_t alignment, MemoryLabel label, int flags, const char* file, int line);
    void* ReallocateForLabel(void* pointer, size_t size, size_t alignment, MemoryLabel label, int flags,
                             const char* file, int line);
    void FreeForLabel(void* pointer, MemoryLabel label);

    BaseAllocator* GetAllocator(MemoryLabel label) const;
    BaseAllocator* GetAllocatorContainingPtr(const void* pointer) const;
    // Frees through whichever allocator owns the block; unowned blocks go to the C library while
    // active and are ignored while inactive (blocks of allocators destroyed at shutdown).
    void FreeByOwner(void* pointer);

    void CreateStandardAllocators();
    // Per-thread set-up: a temporary stack of stackSize bytes (0: 1 MB on the main thread's first
    // call, 64 KB otherwise). The main thread's first call also creates the standard allocators.
    void ThreadInitialize(size_t stackSize);
    void ThreadCleanup();
    // Once per frame on the main thread: the calling thread's stack may grow, then every registered
    // allocator's maintenance. ThreadFrameMaintenance does only the stack (the loading thread).
    void FrameMaintenance(bool cleanup);
    void ThreadFrameMaintenance();
    void SetTempAllocatorSize(size_t size);
    // Called around the marking phase of the unused-asset collector when asked; nothing to do here.
    void OnCollectorMarkBegin() {}
    void OnCollectorMarkEnd() {}

    bool IsActive() const { return m_Active; }
    int GetRegisteredAllocatorCount() const { return m_NumAllocators; }
    BaseAllocator* GetRegisteredAllocator(int index) const { return m_Allocators[index]; }
    BaseAllocator* GetFallbackAllocator() const { return m_FallbackAllocator; }
    TLSAllocator<StackAllocator>* GetThreadTempAllocator() const { return m_TempAllocator.load(std::memory_order_acquire); }
    bool IsTemporaryLabel(MemoryLabel label) const;

    static constexpr int kMaxAllocators = 16;
    static constexpr int kCustomSlots = 512;

private:
    struct LabelEntry
    {
        BaseAllocator* allocator;
        int flags;
    };
    static constexpr int kTemporaryFlag = 2;

    void RegisterAllocator(BaseAllocator* allocator);
    void PointAllLabelsAt(BaseAllocator* allocator);

    BaseAllocator* m_Allocators[kMaxAllocators];
    int m_NumAllocators = 0;
    bool m_StandardAllocatorsCreated = false;
    bool m_Active = false;
    // Serves TempAlloc while the router is active; cleared at shutdown while other threads may still
    // be starting or ending, so every reader loads it once.
    std::atomic<TLSAllocator<StackAllocator>*> m_TempAllocator = nullptr;
    // The per-thread stacks' owner, kept after shutdown (it lives in static storage) so a thread that
    // ends after the main thread's clean-up still frees its stack.
    TLSAllocator<StackAllocator>* m_ThreadStacks = nullptr;
    BaseAllocator* m_FallbackAllocator = nullptr;
    mutable Mutex m_CustomSlotMutex;
    // Threads start and end while the main thread may be tearing the allocators down at shutdown:
    // set-up and clean-up of threads take turns with it.
    Mutex m_ThreadMutex;
    // A free slot holds the index of the next free slot; a slot in use holds an allocator pointer,
    // told apart by its value being above kCustomSlots.
    uintptr_t m_CustomSlots[kCustomSlots];
    int m_CustomSlotFreeHead = 0;
    LabelEntry m_Labels[kMemLabelCount];
};

AllocatorRouter& GetAllocatorRouter();

// Prints and logs "Could not allocate memory: System out of memory!" with the memory overview.
// Formats into static storage and refuses to re-enter, so a failure while reporting cannot cascade.
void ReportAllocationFailure(size_t size, size_t alignment, MemoryLabel label, int line, const char* file);

// Holds a (label, pointer) pair for a buffer kept in static storage; frees it on destruction.
struct FreeLabelledBlock
{
    MemoryLabel label;
    void* pointer;
    ~FreeLabelledBlock();
};

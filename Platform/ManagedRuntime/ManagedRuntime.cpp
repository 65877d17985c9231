#include "Platform/ManagedRuntime/ManagedRuntime.h"

#include <atomic>

#include "Platform/ManagedRuntime/CollectorHeader.h"
#include "Platform/ManagedRuntime/CoreLibrary.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/Threads.h"

namespace zm
{
void PrepareExceptions();     // Exception.cpp
void PrepareBooleanBoxes();   // Boxing.cpp
void AttachMainThread();      // Threads.cpp
void FinalizeEverything();    // Finalizers.cpp

namespace
{
std::atomic<bool> g_Initialized{false};
std::atomic<bool> g_ShutDown{false};

// Out of memory is reported by raising OutOfMemoryException, never by ending the process.
void* AnswerNull(size_t)
{
    return nullptr;
}
} // namespace

void InitializeRuntime()
{
    if (g_Initialized.load(std::memory_order_acquire))
        return;
    GC_INIT();
    GC_allow_register_threads();
    GC_set_oom_fn(&AnswerNull);
    GC_set_finalize_on_demand(1); // finalizers wait for RunPendingFinalizers on the main thread
    AttachMainThread();
    g_Initialized.store(true, std::memory_order_release);
    PrepareExceptions();
    PrepareBooleanBoxes();
}

void ShutdownRuntime()
{
    if (!g_Initialized.load(std::memory_order_acquire) || g_ShutDown.exchange(true))
        return;
    FinalizeEverything();
}

bool IsRuntimeShutDown()
{
    return g_ShutDown.load(std::memory_order_acquire);
}

bool IsRuntimeInitialized()
{
    return g_Initialized.load(std::memory_order_relaxed);
}

void CollectGarbage()
{
    EnsureCurrentThreadAttached(); // the collector refuses to run from a thread it does not know
    GC_gcollect();
}

void ExpandHeap(size_t bytes)
{
    GC_expand_hp(bytes);
}

void SetHeapLimit(size_t bytes)
{
    GC_set_max_heap_size(bytes);
}

size_t HeapSize()
{
    return GC_get_heap_size();
}

size_t HeapFreeBytes()
{
    return GC_get_free_bytes();
}

uint64_t TotalAllocatedBytes()
{
    return GC_get_total_bytes();
}

uint64_t CollectionCount()
{
    return GC_get_gc_no();
}
} // namespace zm

#pragma once
// Start and stop of the managed runtime, and the collector's controls.
//
// InitializeRuntime must run on the main thread before any managed object exists: it starts the
// collector (which finds the main thread's stack from there), lets other threads register, and makes
// the objects the runtime keeps ready (the exception it raises when memory runs out). Threads other
// than the main thread attach before they touch managed objects (Threads.h).
#include <cstddef>
#include <cstdint>

namespace zm
{
// Once per process; later calls do nothing. Main thread.
void InitializeRuntime();
bool IsRuntimeInitialized();
// Runs every finalizer still pending, then no managed code runs any more. Main thread, at the end.
void ShutdownRuntime();
bool IsRuntimeShutDown();
// Runs the finalizers of objects found unreachable since the last call; the count run. Main thread,
// once per frame.
int RunPendingFinalizers();
// Runs a full collection now. Any registered thread.
void CollectGarbage();
// Grows the heap ahead of time so that the next allocations need no collection.
void ExpandHeap(size_t bytes);
// Caps the heap at bytes (0: no cap). Allocations past the cap raise OutOfMemoryException.
void SetHeapLimit(size_t bytes);
// Bytes of the heap, of which free; bytes allocated since the start.
size_t HeapSize();
size_t HeapFreeBytes();
uint64_t TotalAllocatedBytes();
// Collections run so far.
uint64_t CollectionCount();
} // namespace zm

#pragma once
// Batched deletion of destroyed objects. The main thread gathers up to 256 objects in a batch,
// unregisters them all under one take of the object-registry lock (listeners, map entry, clean-up,
// managed wrapper) and hands the batch to the "BatchDeleteObjects" thread, which runs their
// destructors and frees their memory. Destroying a large hierarchy therefore costs the main thread the
// unregistration only, and the registry lock is taken once per batch instead of once per object.
//
// Main thread: every function here. The deletion thread is started by the first published batch and
// stopped by the object model's shut-down callback (or StopBatchDeleteThread). Objects handed over must
// not be touched again by anyone: their destructors may run at any moment after the hand-over.
#include <cstdint>

class Object;

struct DeleteBatch
{
    static constexpr int kMaxObjects = 256;
    int count;    // objects filled in so far
    int capacity; // min(requested, 256)
    Object* objects[kMaxObjects];
};

// Starts an empty batch with room for min(capacity, 256) objects.
void BeginDeleteBatch(DeleteBatch& batch, int capacity);
// Appends the object. A persistent object is first detached from its file (mode 1), so that its
// instance ID cannot load it back. A full batch is finished (UnregisterBatchForDelete) and a new one of
// 256 slots begun first.
void AddToDeleteBatch(DeleteBatch& batch, Object* object);
// Unregisters every non-null object of the batch under the registry lock and publishes the batch to
// the deletion thread. The batch is empty afterwards (same capacity).
void UnregisterBatchForDelete(DeleteBatch& batch);

// Returns once every batch published so far has been freed. Costs a round trip to the deletion thread.
void WaitForBatchDeletes();
// Frees what is pending and stops the thread; the next published batch starts it again.
void StopBatchDeleteThread();
// Batches finished since the program started (tests and statistics).
int GetFinishedDeleteBatchCount();

#pragma once
// Batched deletion of destroyed objects: the main thread unregisters up to 256 objects at a time under
// one take of the object-registry lock, and their destructors and frees run off the main thread.
// Until the command stream to the "BatchDeleteObjects" thread is in place, the frees run at once on
// the calling thread after the unregistration.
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
// False when the batch is full.
bool AddToDeleteBatch(DeleteBatch& batch, Object* object);
// Unregisters every non-null object of the batch under the registry lock, then frees them.
void UnregisterBatchForDelete(DeleteBatch& batch);

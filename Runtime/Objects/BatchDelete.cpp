#include "Runtime/Objects/BatchDelete.h"

#include <algorithm>

#include "Runtime/Objects/ObjectRegistry.h"

void BeginDeleteBatch(DeleteBatch& batch, int capacity)
{
    batch.count = 0;
    batch.capacity = std::clamp(capacity, 0, int(DeleteBatch::kMaxObjects));
}

bool AddToDeleteBatch(DeleteBatch& batch, Object* object)
{
    if (batch.count >= batch.capacity)
        return false;
    batch.objects[batch.count++] = object;
    return true;
}

void UnregisterBatchForDelete(DeleteBatch& batch)
{
    {
        ObjectRegistryLock lock;
        for (int i = 0; i < batch.count; ++i)
        {
            if (batch.objects[i])
                UnregisterObjectForDelete(*batch.objects[i]);
        }
    }
    for (int i = 0; i < batch.count; ++i)
        DeleteObjectMemory(batch.objects[i]);
    batch.count = 0;
}

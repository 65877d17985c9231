#include "Runtime/Persistence/BatchDeleteByInstanceID.h"

#include <algorithm>

#include "Runtime/Objects/BatchDelete.h"
#include "Runtime/Objects/ObjectRegistry.h"

void DeleteObjectsByInstanceID(const int32_t* instanceIDs, size_t count)
{
    while (count > 0)
    {
        DeleteBatch batch;
        BeginDeleteBatch(batch, int(std::min<size_t>(count, DeleteBatch::kMaxObjects)));
        // Filled directly rather than through AddToDeleteBatch, which would detach persistent objects
        // from their files.
        for (int i = 0; i < batch.capacity; ++i)
            batch.objects[batch.count++] = FindObjectInMap(instanceIDs[i]);
        instanceIDs += batch.capacity;
        count -= size_t(batch.capacity);
        UnregisterBatchForDelete(batch);
    }
}

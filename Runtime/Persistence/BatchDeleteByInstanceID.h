#pragma once
// Deleting objects named by instance ID through the batch deletion service (BatchDelete.h): batches of
// up to 256, each unregistered under one take of the object-registry lock on the calling thread and
// destroyed on the "BatchDeleteObjects" thread. IDs that no longer resolve are skipped. Persistent
// objects are not detached from their files, so their IDs can load them again; callers that destroy
// for good detach first.
//
// Main thread.
#include <cstddef>
#include <cstdint>

void DeleteObjectsByInstanceID(const int32_t* instanceIDs, size_t count);

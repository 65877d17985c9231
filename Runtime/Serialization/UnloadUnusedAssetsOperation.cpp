/*
 * Unloads unused assets in two steps: Perform drops the persistent manager's unused streams, and
 * IntegrateMainThread runs the unload itself and then reports full progress.
 */
#include "Runtime/Serialization/UnloadUnusedAssetsOperation.h"

#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Serialization/UnloadUnusedAssets.h"

void UnloadUnusedAssetsOperation::Perform()
{
    GetPersistentManager().UnloadUnusedStreams();
}

void UnloadUnusedAssetsOperation::IntegrateMainThread()
{
    UnloadUnusedAssetsImmediate(m_IncludeManagedReferences);
    SetProgress(1.0f);
}

UnloadUnusedAssetsOperation* CreateUnloadUnusedAssetsOperation(bool includeManagedReferences)
{
    UnloadUnusedAssetsOperation* operation = new UnloadUnusedAssetsOperation(includeManagedReferences);
    // Queued before returning, so the caller receives an operation the preload manager already
    // knows.
    GetPreloadManager().QueueOperation(operation);
    return operation;
}

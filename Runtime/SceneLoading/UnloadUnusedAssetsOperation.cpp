/*
 * Splits an unused-asset unload into a stream-closing half and a collecting half, and offers a
 * factory that hands the pair to the preload manager as one operation.
 */
#include "Runtime/SceneLoading/UnloadUnusedAssetsOperation.h"

#include "Runtime/Persistence/PersistentManager.h"
#include "Runtime/Persistence/UnloadUnusedAssets.h"

void UnloadUnusedAssetsOperation::Perform()
{
    GetPersistentManager().UnloadUnusedStreams();
}

void UnloadUnusedAssetsOperation::IntegrateMainThread()
{
    UnloadUnusedAssetsImmediate(m_IncludeManagedReferences);
    // Progress is set in one step, only after the collection has returned.
    SetProgress(1.0f);
}

UnloadUnusedAssetsOperation* CreateUnloadUnusedAssetsOperation(bool includeManagedReferences)
{
    UnloadUnusedAssetsOperation* operation = new UnloadUnusedAssetsOperation(includeManagedReferences);
    GetPreloadManager().QueueOperation(operation);
    return operation;
}

#pragma once
// Unloading unused assets as a queued operation: the loading thread closes the serialized files no
// longer needed, then waits while the main thread collects and unloads the assets nothing references,
// so that no read runs during the collection. The scene manager queues one behind every single-mode
// scene load.
#include "Runtime/SceneLoading/PreloadManager.h"

class UnloadUnusedAssetsOperation : public PreloadManagerOperation
{
public:
    explicit UnloadUnusedAssetsOperation(bool includeManagedReferences)
        : m_IncludeManagedReferences(includeManagedReferences)
    {
    }

    void Perform() override;
    void IntegrateMainThread() override;
    bool MayProceedBeforeIntegration() override { return false; }

private:
    bool m_IncludeManagedReferences;
};

// Creates and queues the operation; the caller holds one reference.
UnloadUnusedAssetsOperation* CreateUnloadUnusedAssetsOperation(bool includeManagedReferences);

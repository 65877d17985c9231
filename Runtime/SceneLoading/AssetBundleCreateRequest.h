#pragma once
// AssetBundleCreateRequest: the operation behind a script's request for an asset bundle made from data
// it hands over. The code that builds the bundle calls Finish with it; until then the request is not
// done and names no bundle. The compatibility check compares the bundle's build with this player's
// before its objects load; a script may turn it off while the request runs.
//
// Main thread (scripts and the bundle's builder); Retain/Release as for every operation.
#include <cstdint>

#include "Runtime/Objects/PPtr.h"
#include "Runtime/Persistence/AssetBundle.h"
#include "Runtime/SceneLoading/AsyncOperation.h"

class AssetBundleCreateRequest : public AsyncOperation
{
public:
    bool IsDone() override { return m_Done; }
    float GetProgress() override { return m_Done ? 1.0f : 0.0f; }

    // The request is done; bundle may be null when the data held none.
    void Finish(AssetBundle* bundle);
    // Null before Finish and once the bundle is gone.
    AssetBundle* GetAssetBundle() const { return m_AssetBundle.Dereference(); }

    bool GetCompatibilityChecks() const { return m_EnableCompatibilityChecks != 0; }
    void DisableCompatibilityChecks() { m_EnableCompatibilityChecks = 0; }

private:
    PPtr<AssetBundle> m_AssetBundle;
    uint8_t m_EnableCompatibilityChecks = 1;
    bool m_Done = false;
};

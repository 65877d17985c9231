/*
 * Completes a request by storing the bundle's instance ID, or 0.
 */
#include "Runtime/SceneLoading/AssetBundleCreateRequest.h"

void AssetBundleCreateRequest::Finish(AssetBundle* bundle)
{
    m_AssetBundle = PPtr<AssetBundle>(bundle != nullptr ? bundle->GetInstanceID() : 0);
    m_Done = true;
}

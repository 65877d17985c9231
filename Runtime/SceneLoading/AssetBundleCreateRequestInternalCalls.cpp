/*
 * Lets scripts read a request's bundle and turn off its compatibility check; both calls find the
 * native request behind the script object, and without one they return null or do nothing.
 */
#include "Runtime/SceneLoading/AssetBundleCreateRequestInternalCalls.h"

#include "Runtime/Mono/InternalCalls/InternalCallConventions.h"
#include "Runtime/SceneLoading/AssetBundleCreateRequest.h"

namespace
{
AssetBundleCreateRequest* RequestOf(System::Object* self)
{
    if (self == nullptr)
        return nullptr;
    // The cast checks nothing, so self must wrap an AssetBundleCreateRequest.
    return static_cast<AssetBundleCreateRequest*>(ScriptingHolderSlot<AsyncOperation>(self));
}
} // namespace

System::Object* AssetBundleCreateRequest_get_assetBundle(System::Object* self)
{
    AssetBundleCreateRequest* request = RequestOf(self);
    return request != nullptr ? GetOrCreateScriptingWrapper(request->GetAssetBundle()) : nullptr;
}

void AssetBundleCreateRequest_DisableCompatibilityChecks(System::Object* self)
{
    if (AssetBundleCreateRequest* request = RequestOf(self))
        request->DisableCompatibilityChecks();
}

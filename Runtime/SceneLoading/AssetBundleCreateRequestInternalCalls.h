#pragma once
// The natives of the managed AssetBundleCreateRequest, a holder whose field points at the engine's
// AssetBundleCreateRequest (as an AsyncOperation). Keys in ZENTU_ASSETBUNDLECREATEREQUEST_INTERNAL_CALLS;
// RegisterSceneLoadingNatives registers them.
//
// Main thread (scripts). A null holder or an empty field raises nothing: the bundle is null and the
// check stays as it was.

namespace System
{
class Object;
}

// The wrapper of the request's bundle; null before the request finishes and once the bundle is gone.
System::Object* AssetBundleCreateRequest_get_assetBundle(System::Object* self);
void AssetBundleCreateRequest_DisableCompatibilityChecks(System::Object* self);

// clang-format off
#define ZENTU_ASSETBUNDLECREATEREQUEST_INTERNAL_CALLS(X) \
    X(AssetBundleCreateRequest_get_assetBundle, "ZentuEngine.AssetBundleCreateRequest::get_assetBundle", \
      System::Object*, (System::Object * self)) \
    X(AssetBundleCreateRequest_DisableCompatibilityChecks, \
      "ZentuEngine.AssetBundleCreateRequest::DisableCompatibilityChecks", void, (System::Object * self))
// clang-format on

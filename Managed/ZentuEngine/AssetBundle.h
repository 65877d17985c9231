#pragma once
// ZentuEngine.AssetBundle: a loaded bundle of assets, read by name and type through its internal calls
// (AssetInternalCalls.h). Main thread.
#include "Managed/ZentuEngine/Object.h"
#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/Type.h"

namespace ZentuEngine
{
class AssetBundle : public Object
{
    ZM_CLASS(AssetBundle, Object)
public:
    void ctor() { Object::ctor(); }

    // The asset of that name and type in the bundle, or null. A null name or type raises
    // NullReferenceException, an empty name ArgumentException (checked before the type).
    Object* LoadAsset(System::String* name, System::Type* type);
    // The asset of that name and type and its sub-assets.
    zm::Array<Object*>* LoadAssetWithSubAssets_Internal(System::String* name, System::Type* type);
};
} // namespace ZentuEngine

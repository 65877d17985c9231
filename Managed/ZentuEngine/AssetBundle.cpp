/*
 * Loads assets out of a bundle by name and type through two internal calls. LoadAsset checks its
 * arguments first and raises managed exceptions, while LoadAssetWithSubAssets_Internal passes its
 * arguments on as they come.
 */
#include "Managed/ZentuEngine/AssetBundle.h"

#include "Managed/ZentuEngine/ZentuEngineImage.h"
#include "Platform/ManagedRuntime/StackTrace.h"
#include "Runtime/Mono/InternalCalls/AssetInternalCalls.h"

namespace ZentuEngine
{
namespace
{
ZENTU_ASSETBUNDLE_INTERNAL_CALLS(ZM_DECLARE_SLOT)
} // namespace

Object* AssetBundle::LoadAsset(System::String* name, System::Type* type)
{
    ZM_FRAME();
    // The null test must precede get_Length(), which needs a string to work on. The checks have no
    // return of their own and count on RaiseException not coming back.
    if (name == nullptr)
        zm::RaiseException("System", "NullReferenceException", "The name of the asset to load is null.");
    if (name->get_Length() == 0)
        zm::RaiseException("System", "ArgumentException", "The name of the asset to load is empty.");
    if (type == nullptr)
        zm::RaiseException("System", "NullReferenceException", "The type of the asset to load is null.");
    return static_cast<Object*>(ZM_INTERNAL_CALL(AssetBundle_LoadAsset_Internal)(this, name, type));
}

// The native returns an untyped array, which FromArray turns into an array of Object pointers.
zm::Array<Object*>* AssetBundle::LoadAssetWithSubAssets_Internal(System::String* name, System::Type* type)
{
    ZM_FRAME();
    return zm::Array<Object*>::FromArray(
        ZM_INTERNAL_CALL(AssetBundle_LoadAssetWithSubAssets_Internal)(this, name, type));
}

ZM_BEGIN_CLASS(AssetBundle, ZentuEngineImage, "ZentuEngine", "AssetBundle")
    ZM_CTOR(ctor)
    ZM_METHOD(LoadAsset, zm::MethodAttr::Public)
    ZM_METHOD(LoadAssetWithSubAssets_Internal, zm::MethodAttr::Private)
ZM_END_CLASS()
} // namespace ZentuEngine

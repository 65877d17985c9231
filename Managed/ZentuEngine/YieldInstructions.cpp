/*
 * Gives the native records behind coroutines and asynchronous operations back to the engine at
 * finalization, and serves the asset getters of the load requests. Both finalizers run their
 * release through one helper that also runs the base finalizer. The requests keep only what to
 * load, not the result, so each read of an asset goes to the bundle or the resources again.
 */
#include "Managed/ZentuEngine/YieldInstructions.h"

#include "Managed/ZentuEngine/AssetBundle.h"
#include "Managed/ZentuEngine/WWW.h"
#include "Managed/ZentuEngine/ZentuEngineImage.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/StackTrace.h"
#include "Runtime/Mono/CoroutineInternalCalls.h"
#include "Runtime/Mono/InternalCalls/PlayerInternalCalls.h"

namespace ZentuEngine
{
namespace
{
ZENTU_COROUTINE_INTERNAL_CALLS(ZM_DECLARE_SLOT)
ZENTU_ASYNCOPERATION_INTERNAL_CALLS(ZM_DECLARE_SLOT)

// The base finalizer runs also when the release raised; the exception goes on afterwards.
template <class Release> void ReleaseThenFinalize(Release release, WaitInstruction* self)
{
    try
    {
        release();
    }
    catch (const zm::ManagedException&)
    {
        // The qualified name calls the base version directly. A plain Finalize() would dispatch to
        // the override that called this helper and recurse without end.
        self->WaitInstruction::Finalize();
        // Rethrows the same exception object, so the caller sees the failure of the release
        // unchanged.
        throw;
    }
    self->WaitInstruction::Finalize();
}
} // namespace

void Coroutine::Finalize()
{
    ZM_FRAME();
    ReleaseThenFinalize([this] { ZM_INTERNAL_CALL(Coroutine_ReleaseCoroutine)(this); }, this);
}

void AsyncOperation::Finalize()
{
    ZM_FRAME();
    ReleaseThenFinalize([this] { ZM_INTERNAL_CALL(AsyncOperation_InternalDestroy)(this); }, this);
}

ZentuEngine::Object* AssetBundleRequest::get_asset()
{
    ZM_FRAME();
    return zm::NotNull(m_AssetBundle)->LoadAsset(m_Path, m_Type);
}

zm::Array<ZentuEngine::Object*>* AssetBundleRequest::get_allAssets()
{
    ZM_FRAME();
    // Uses the same path and type as get_asset, but returns an array: the asset together with its
    // sub-assets.
    return zm::NotNull(m_AssetBundle)->LoadAssetWithSubAssets_Internal(m_Path, m_Type);
}

System::Object* ResourceRequest::get_asset()
{
    ZM_FRAME();
    return Resources::Load(m_Path, m_Type);
}

// Fields are registered under their member names, so renaming one also changes the name that
// lookups use; the scheduler finds m_Seconds this way. Only the plain waits register a
// constructor. Coroutines, operations and requests have none here, as the engine fills them.
ZM_BEGIN_CLASS(WaitInstruction, ZentuEngineImage, "ZentuEngine", "WaitInstruction")
    ZM_CTOR(ctor)
ZM_END_CLASS()

ZM_BEGIN_CLASS(WaitForSeconds, ZentuEngineImage, "ZentuEngine", "WaitForSeconds")
    ZM_FIELD(m_Seconds, zm::FieldAttr::Assembly)
    ZM_CTOR(ctor)
ZM_END_CLASS()

ZM_BEGIN_CLASS(WaitForFixedUpdate, ZentuEngineImage, "ZentuEngine", "WaitForFixedUpdate")
    ZM_CTOR(ctor)
ZM_END_CLASS()

ZM_BEGIN_CLASS(WaitForEndOfFrame, ZentuEngineImage, "ZentuEngine", "WaitForEndOfFrame")
    ZM_CTOR(ctor)
ZM_END_CLASS()

ZM_BEGIN_CLASS(Coroutine, ZentuEngineImage, "ZentuEngine", "Coroutine")
    ZM_FIELD(m_Ptr, zm::FieldAttr::Assembly)
ZM_END_CLASS()

ZM_BEGIN_CLASS(AsyncOperation, ZentuEngineImage, "ZentuEngine", "AsyncOperation")
    ZM_FIELD(m_Ptr, zm::FieldAttr::Assembly)
ZM_END_CLASS()

ZM_BEGIN_CLASS(AssetBundleCreateRequest, ZentuEngineImage, "ZentuEngine", "AssetBundleCreateRequest")
ZM_END_CLASS()

ZM_BEGIN_CLASS(AssetBundleRequest, ZentuEngineImage, "ZentuEngine", "AssetBundleRequest")
    ZM_FIELD(m_AssetBundle, zm::FieldAttr::Assembly)
    ZM_FIELD(m_Path, zm::FieldAttr::Assembly)
    ZM_FIELD(m_Type, zm::FieldAttr::Assembly)
    ZM_PROPERTY_GET(asset, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(allAssets, zm::MethodAttr::Public)
ZM_END_CLASS()

ZM_BEGIN_CLASS(ResourceRequest, ZentuEngineImage, "ZentuEngine", "ResourceRequest")
    ZM_FIELD(m_Path, zm::FieldAttr::Assembly)
    ZM_FIELD(m_Type, zm::FieldAttr::Assembly)
    ZM_PROPERTY_GET(asset, zm::MethodAttr::Public)
ZM_END_CLASS()
} // namespace ZentuEngine

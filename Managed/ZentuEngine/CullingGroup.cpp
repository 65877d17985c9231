/*
 * Connects a managed culling group to its native one and delivers the engine's state changes to
 * the script's callback. The native handle ties the two together: Dispose gives the native group
 * up, and the finalizer acts only on a group whose handle is still set. Events travel the other
 * way, from the engine through SendEvents into onStateChanged. The Gizmos calls at the end only
 * convert their arguments and forward them.
 */
#include "Managed/ZentuEngine/CullingGroup.h"

#include "Managed/ZentuEngine/Delegates.h"
#include "Managed/ZentuEngine/EngineRenderingValues.h"
#include "Managed/ZentuEngine/EngineValues.h"
#include "Managed/ZentuEngine/ZentuEngineImage.h"
#include "Platform/ManagedRuntime/InternalCalls.h"
#include "Platform/ManagedRuntime/StackTrace.h"
#include "Runtime/Camera/RenderingValueInternalCalls.h"

namespace ZentuEngine
{
namespace
{
ZENTU_RENDERING_VALUE_INTERNAL_CALLS(ZM_DECLARE_SLOT)

static_assert(sizeof(CullingStateEvent) == 8);
} // namespace

void CullingGroup::Dispose()
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(CullingGroup_Dispose)(this);
}

void CullingGroup::Finalize()
{
    // Works as a try/finally: the base finalizer runs once on either path, and a managed exception
    // from the release continues to the caller afterwards.
    try
    {
        if (nativeHandle != nullptr)
            ZM_INTERNAL_CALL(CullingGroup_FinalizerFailure)(this);
    }
    catch (const zm::ManagedException&)
    {
        System::Object::Finalize();
        throw;
    }
    System::Object::Finalize();
}

void CullingGroup::SendEvents(CullingGroup* group, void* events, int32_t count)
{
    ZM_FRAME();
    // The engine's buffer is read in place with a stride of 8 bytes, the size asserted above, so
    // with count 3 the records start at bytes 0, 8 and 16. A layout change here must be matched by
    // the engine.
    const auto* records = static_cast<const CullingStateEvent*>(events);
    // A null group raises even when count is 0, whereas a null buffer raises only once there is
    // something to deliver.
    zm::NotNull(group);
    if (group->onStateChanged == nullptr || count < 1)
        return;
    zm::NotNull(records);
    // The callback is read again for each record, so a handler that replaces it takes effect from
    // the next record on. An exception from a handler ends the loop and the remaining records are
    // not delivered.
    for (int32_t i = 0; i < count; ++i)
        InvokeDelegateChain<void>(zm::NotNull(group->onStateChanged), records[i]);
}

void Gizmos::DrawWireCube(Vector3 center, Vector3 size)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(Gizmos_INTERNAL_CALL_DrawWireCube)(Engine(center), Engine(size));
}

void Gizmos::set_color(Color value)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(Gizmos_INTERNAL_set_color)(Engine(value));
}

ZM_BEGIN_VALUE_TYPE(CullingStateEvent, ZentuEngineImage, "ZentuEngine", "CullingStateEvent")
    ZM_FIELD(m_Index, zm::FieldAttr::Private)
    ZM_FIELD(m_PreviousState, zm::FieldAttr::Private)
    ZM_FIELD(m_CurrentState, zm::FieldAttr::Private)
    ZM_PROPERTY_GET(index, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(previousState, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(currentState, zm::MethodAttr::Public)
ZM_END_CLASS()

ZM_BEGIN_CLASS(CullingStateChangedCallback, ZentuEngineImage, "ZentuEngine", "CullingStateChangedCallback")
ZM_END_CLASS()

ZM_BEGIN_CLASS(CullingGroup, ZentuEngineImage, "ZentuEngine", "CullingGroup")
    ZM_FIELD(nativeHandle, zm::FieldAttr::Assembly)
    ZM_FIELD(onStateChanged, zm::FieldAttr::Public)
    ZM_METHOD(Dispose, zm::MethodAttr::Public)
    ZM_METHOD(SendEvents, zm::MethodAttr::Private | zm::MethodAttr::Static)
ZM_END_CLASS()

ZM_BEGIN_CLASS(Gizmos, ZentuEngineImage, "ZentuEngine", "Gizmos")
    ZM_METHOD(DrawWireCube, zm::MethodAttr::Public)
    ZM_METHOD(set_color, zm::MethodAttr::Public | zm::MethodAttr::SpecialName)
ZM_END_CLASS()
} // namespace ZentuEngine

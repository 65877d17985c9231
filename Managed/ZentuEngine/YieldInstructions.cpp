#include "Managed/ZentuEngine/YieldInstructions.h"

#include "Managed/ZentuEngine/ZentuEngineImage.h"
#include "Platform/ManagedRuntime/StackTrace.h"
#include "Runtime/Mono/CoroutineInternalCalls.h"

namespace ZentuEngine
{
namespace
{
ZENTU_COROUTINE_INTERNAL_CALLS(ZM_DECLARE_SLOT)
} // namespace

void Coroutine::Finalize()
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(Coroutine_ReleaseCoroutine)(this);
    YieldInstruction::Finalize();
}

ZM_BEGIN_CLASS(YieldInstruction, ZentuEngineImage, "ZentuEngine", "YieldInstruction")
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
} // namespace ZentuEngine

#include "Managed/ZentuEngine/YieldInstructions.h"

#include "Managed/ZentuEngine/ZentuEngineImage.h"

namespace ZentuEngine
{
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

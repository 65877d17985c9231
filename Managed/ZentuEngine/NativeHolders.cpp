#include "Managed/ZentuEngine/NativeHolders.h"

#include "Managed/ZentuEngine/ZentuEngineImage.h"

namespace ZentuEngine
{
ZM_BEGIN_CLASS(AnimationCurve, ZentuEngineImage, "ZentuEngine", "AnimationCurve")
    ZM_SERIALIZABLE()
    ZM_FIELD(m_Ptr, zm::FieldAttr::Assembly)
ZM_END_CLASS()

ZM_BEGIN_CLASS(Gradient, ZentuEngineImage, "ZentuEngine", "Gradient")
    ZM_SERIALIZABLE()
    ZM_FIELD(m_Ptr, zm::FieldAttr::Assembly)
ZM_END_CLASS()
} // namespace ZentuEngine

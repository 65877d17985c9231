/*
 * Registers the blend entry as a value type of the ZentuEngine.Rendering namespace, with its probe
 * and weight as public fields.
 */
#include "Managed/ZentuEngine/ReflectionProbeBlendInfo.h"

#include "Managed/ZentuEngine/ZentuEngineImage.h"

namespace ZentuEngine::Rendering
{
ZM_BEGIN_VALUE_TYPE(ReflectionProbeBlendInfo, ZentuEngineImage, "ZentuEngine.Rendering", "ReflectionProbeBlendInfo")
    ZM_FIELD(probe, zm::FieldAttr::Public)
    ZM_FIELD(weight, zm::FieldAttr::Public)
ZM_END_CLASS()
} // namespace ZentuEngine::Rendering

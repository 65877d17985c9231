#pragma once
// ZentuEngine.Rendering.ReflectionProbeBlendInfo: one of the reflection probes a renderer samples and
// its share of the blend, the managed face of one slot of the renderer's probe pair
// (Runtime/Lighting/ReflectionProbeBlending.h, whose blend factor is the first slot's weight).
#include "Managed/ZentuEngine/Component.h"
#include "Platform/ManagedRuntime/Registration.h"

namespace ZentuEngine::Rendering
{
struct ReflectionProbeBlendInfo
{
    ZM_VALUE_TYPE(ReflectionProbeBlendInfo, false)
    // The probe's component; null for the default reflection.
    Behaviour* probe;
    float weight;
};
} // namespace ZentuEngine::Rendering

/*
 * Holds the one table of render hooks the reflection probes call through; setting copies the
 * caller's struct, so it may be temporary.
 */
#include "Runtime/Lighting/ReflectionProbeRenderHooks.h"

namespace
{
ReflectionProbeRenderHooks s_ReflectionProbeRenderHooks = {};
}

void SetReflectionProbeRenderHooks(const ReflectionProbeRenderHooks* hooks)
{
    s_ReflectionProbeRenderHooks = hooks != nullptr ? *hooks : ReflectionProbeRenderHooks{};
}

const ReflectionProbeRenderHooks& GetReflectionProbeRenderHooks()
{
    return s_ReflectionProbeRenderHooks;
}

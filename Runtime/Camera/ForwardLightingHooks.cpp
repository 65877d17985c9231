/*
 * Keeps one process-wide copy of the lighting callbacks, so callers may discard their table after
 * setting it.
 */
#include "Runtime/Camera/ForwardLightingHooks.h"

namespace
{
ForwardLightingHooks s_ForwardLightingHooks = {};
}

void SetForwardLightingHooks(const ForwardLightingHooks* hooks)
{
    s_ForwardLightingHooks = hooks != nullptr ? *hooks : ForwardLightingHooks{};
}

const ForwardLightingHooks& GetForwardLightingHooks()
{
    return s_ForwardLightingHooks;
}

#include "Runtime/Lighting/LightInternalCalls.h"

#include "Runtime/Lighting/Light.h"
#include "Runtime/Mono/InternalCalls/InternalCallConventions.h"
#include "Runtime/Mono/InternalCalls/InternalCallLists.h"

void Light_INTERNAL_get_color(System::Object* self, ColorRGBA* value)
{
    *value = ScriptingObjectToNative<Light>(self).GetColor();
}

void Light_INTERNAL_set_color(System::Object* self, const ColorRGBA* value)
{
    ScriptingObjectToNative<Light>(self).SetColor(*value);
}

float Light_get_intensity(System::Object* self)
{
    return ScriptingObjectToNative<Light>(self).GetIntensity();
}

void Light_set_intensity(System::Object* self, float value)
{
    ScriptingObjectToNative<Light>(self).SetIntensity(value);
}

namespace
{
const InternalCallEntry kLightingInternalCalls[] = {ZENTU_LIGHT_INTERNAL_CALLS(ZENTU_INTERNAL_CALL_ENTRY)};
} // namespace

void RegisterLightingNatives()
{
    RegisterModuleInternalCalls(kLightingInternalCalls,
                                sizeof(kLightingInternalCalls) / sizeof(kLightingInternalCalls[0]));
}

/*
 * Forwards a light's colour and intensity to the engine through internal calls. No value is cached
 * here, so each get asks the engine again.
 */
#include "Managed/ZentuEngine/Light.h"

#include "Managed/ZentuEngine/EngineRenderingValues.h"
#include "Managed/ZentuEngine/ZentuEngineImage.h"
#include "Platform/ManagedRuntime/InternalCalls.h"
#include "Platform/ManagedRuntime/StackTrace.h"
#include "Runtime/Lighting/LightInternalCalls.h"

namespace ZentuEngine
{
namespace
{
ZENTU_LIGHT_INTERNAL_CALLS(ZM_DECLARE_SLOT)
} // namespace

Color Light::get_color()
{
    ZM_FRAME();
    Color value{};
    // The native writes its result through this argument, so Engine(value) has to refer to value
    // itself; a converted copy would leave the zeroed colour to be returned.
    ZM_INTERNAL_CALL(Light_INTERNAL_get_color)(this, Engine(value));
    return value;
}

void Light::set_color(Color value)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(Light_INTERNAL_set_color)(this, Engine(value));
}

float Light::get_intensity()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(Light_get_intensity)(this);
}

void Light::set_intensity(float value)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(Light_set_intensity)(this, value);
}

ZM_BEGIN_CLASS(Light, ZentuEngineImage, "ZentuEngine", "Light")
    ZM_CTOR(ctor)
    ZM_PROPERTY(color, zm::MethodAttr::Public)
    ZM_PROPERTY(intensity, zm::MethodAttr::Public)
ZM_END_CLASS()
} // namespace ZentuEngine

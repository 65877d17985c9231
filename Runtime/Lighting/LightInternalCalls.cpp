/*
 * Backs script properties of lights, render settings, skyboxes and projectors with native
 * functions. Calls on an object convert the managed self to its native counterpart and forward to
 * it, while the fog setters act on the current render settings. RegisterLightingNatives hands the
 * table of entries over for registration.
 */
#include "Runtime/Lighting/LightInternalCalls.h"

#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/Projector.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Lighting/Skybox.h"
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

void RenderSettings_INTERNAL_set_fogColor(const ColorRGBA* color)
{
    // Without render settings the value is dropped silently and not kept for later.
    if (RenderSettings* settings = GetRenderSettingsOrNull())
        settings->SetFogColor(*color);
}

void RenderSettings_set_fogDensity(float density)
{
    if (RenderSettings* settings = GetRenderSettingsOrNull())
        settings->SetFogDensity(density);
}

System::Object* Skybox_get_material(System::Object* self)
{
    // Scripts need a managed object, so the native material's wrapper is returned, created if it
    // has none yet.
    return GetOrCreateScriptingWrapper(ScriptingObjectToNative<Skybox>(self).GetMaterial());
}

void Skybox_set_material(System::Object* self, System::Object* material)
{
    ScriptingObjectToNative<Skybox>(self).SetMaterial(ScriptingArgumentToNative<Material>(material));
}

float Projector_get_orthographicSize(System::Object* self)
{
    return ScriptingObjectToNative<Projector>(self).GetOrthographicSize();
}

System::Object* Projector_get_material(System::Object* self)
{
    return GetOrCreateScriptingWrapper(ScriptingObjectToNative<Projector>(self).GetMaterial());
}

namespace
{
// No comma separates the two lists, so each expanded entry has to bring its own.
const InternalCallEntry kLightingInternalCalls[] = {ZENTU_LIGHT_INTERNAL_CALLS(ZENTU_INTERNAL_CALL_ENTRY)
                                                        ZENTU_SCENE_LOOK_INTERNAL_CALLS(ZENTU_INTERNAL_CALL_ENTRY)};
} // namespace

void RegisterLightingNatives()
{
    // The count follows from the array's size, so it stays right when the lists change.
    RegisterModuleInternalCalls(kLightingInternalCalls,
                                sizeof(kLightingInternalCalls) / sizeof(kLightingInternalCalls[0]));
}

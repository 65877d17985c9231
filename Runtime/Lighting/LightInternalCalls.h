#pragma once
// The natives of the lighting library's managed classes: the Light's colour and intensity, the scene
// fog scripts change (RenderSettings), the Skybox's material and what scripts read of a Projector.
// Keys in ZENTU_LIGHT_INTERNAL_CALLS and ZENTU_SCENE_LOOK_INTERNAL_CALLS; RegisterLightingNatives
// registers both.
//
// Main thread (scripts). Every native with a receiver converts it first (a null or destroyed object
// raises NullReferenceException). The Light setters go through Light, which clamps the intensity and
// refreshes the light's derived values; the fog setters apply the fog at once and do nothing while no
// scene has render settings.
#include "Runtime/Core/Math/Color.h"

namespace System
{
class Object;
}

void Light_INTERNAL_get_color(System::Object* self, ColorRGBA* value);
void Light_INTERNAL_set_color(System::Object* self, const ColorRGBA* value);
float Light_get_intensity(System::Object* self);
void Light_set_intensity(System::Object* self, float value);
void RenderSettings_INTERNAL_set_fogColor(const ColorRGBA* color);
void RenderSettings_set_fogDensity(float density);
System::Object* Skybox_get_material(System::Object* self);
void Skybox_set_material(System::Object* self, System::Object* material);
float Projector_get_orthographicSize(System::Object* self);
System::Object* Projector_get_material(System::Object* self);

// clang-format off
#define ZENTU_LIGHT_INTERNAL_CALLS(X) \
    X(Light_INTERNAL_get_color, "ZentuEngine.Light::INTERNAL_get_color(ZentuEngine.Color&)", void, (System::Object * self, ColorRGBA * value)) \
    X(Light_INTERNAL_set_color, "ZentuEngine.Light::INTERNAL_set_color(ZentuEngine.Color&)", void, (System::Object * self, const ColorRGBA* value)) \
    X(Light_get_intensity, "ZentuEngine.Light::get_intensity()", float, (System::Object * self)) \
    X(Light_set_intensity, "ZentuEngine.Light::set_intensity(System.Single)", void, (System::Object * self, float value))

#define ZENTU_SCENE_LOOK_INTERNAL_CALLS(X) \
    X(RenderSettings_INTERNAL_set_fogColor, "ZentuEngine.RenderSettings::INTERNAL_set_fogColor", void, (const ColorRGBA* color)) \
    X(RenderSettings_set_fogDensity, "ZentuEngine.RenderSettings::set_fogDensity", void, (float density)) \
    X(Skybox_get_material, "ZentuEngine.Skybox::get_material", System::Object*, (System::Object * self)) \
    X(Skybox_set_material, "ZentuEngine.Skybox::set_material", void, (System::Object * self, System::Object * material)) \
    X(Projector_get_orthographicSize, "ZentuEngine.Projector::get_orthographicSize", float, (System::Object * self)) \
    X(Projector_get_material, "ZentuEngine.Projector::get_material", System::Object*, (System::Object * self))
// clang-format on

void RegisterLightingNatives();

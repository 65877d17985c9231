#pragma once
// The natives of the managed Light: its colour and intensity. Keys in ZENTU_LIGHT_INTERNAL_CALLS;
// RegisterLightingNatives registers them.
//
// Main thread (scripts). Every native converts its receiver first (a null or destroyed light raises
// NullReferenceException). The setters go through Light, which clamps the intensity and refreshes
// the light's derived values.
#include "Runtime/Core/Math/Color.h"

namespace System
{
class Object;
}

void Light_INTERNAL_get_color(System::Object* self, ColorRGBA* value);
void Light_INTERNAL_set_color(System::Object* self, const ColorRGBA* value);
float Light_get_intensity(System::Object* self);
void Light_set_intensity(System::Object* self, float value);

// clang-format off
#define ZENTU_LIGHT_INTERNAL_CALLS(X) \
    X(Light_INTERNAL_get_color, "ZentuEngine.Light::INTERNAL_get_color(ZentuEngine.Color&)", void, (System::Object * self, ColorRGBA * value)) \
    X(Light_INTERNAL_set_color, "ZentuEngine.Light::INTERNAL_set_color(ZentuEngine.Color&)", void, (System::Object * self, const ColorRGBA* value)) \
    X(Light_get_intensity, "ZentuEngine.Light::get_intensity()", float, (System::Object * self)) \
    X(Light_set_intensity, "ZentuEngine.Light::set_intensity(System.Single)", void, (System::Object * self, float value))
// clang-format on

void RegisterLightingNatives();

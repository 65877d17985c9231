#pragma once
// The natives of the small rendering value classes of the managed API: a sorting layer's position from
// its unique ID, spherical-harmonics probes built by scripts (passed by address and changed in place),
// the native gradient record behind a managed Gradient, the disposal of a managed CullingGroup's native
// group, and the gizmo calls, which draw nothing in the
// player. Keys in ZENTU_RENDERING_VALUE_INTERNAL_CALLS;
// RegisterCameraNatives registers them.
//
// Main thread (scripts). Only Gradient.Init allocates (one record).
#include <cstdint>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/SphericalHarmonics.h"
#include "Runtime/Core/Math/Vector3.h"

// The layer's position relative to the "Default" sorting layer; 0 for ID 0 and for IDs of no layer.
int32_t SortingLayer_GetLayerValueFromID(int32_t id);
// Adds the colour's red, green and blue to the constant coefficient of each channel.
void SphericalHarmonicsL2_INTERNAL_CALL_AddAmbientLightInternal(const ColorRGBA* color, SphericalHarmonicsL2* sh);
void SphericalHarmonicsL2_INTERNAL_CALL_AddDirectionalLightInternal(const Vector3f* direction, const ColorRGBA* color,
                                                                     SphericalHarmonicsL2* sh);
void SphericalHarmonicsL2_INTERNAL_CALL_ClearInternal(SphericalHarmonicsL2* sh);
namespace System
{
class Object;
}

// A new default gradient record (white, opaque) stored in the holder.
void Gradient_Init(System::Object* self);
// Frees the holder's record and clears the field, so that a second call (the finalizer after an
// explicit one) frees nothing.
void Gradient_Cleanup(System::Object* self);
// Destroys the holder's culling group and clears the field; nothing for a null holder or field.
void CullingGroup_Dispose(System::Object* self);
// A group the finalizer found undisposed: logged as an error, then disposed.
void CullingGroup_FinalizerFailure(System::Object* self);
void Gizmos_INTERNAL_CALL_DrawWireCube(const Vector3f* center, const Vector3f* size);
void Gizmos_INTERNAL_set_color(const ColorRGBA* color);

// clang-format off
#define ZENTU_RENDERING_VALUE_INTERNAL_CALLS(X) \
    X(SortingLayer_GetLayerValueFromID, "ZentuEngine.SortingLayer::GetLayerValueFromID", int32_t, (int32_t id)) \
    X(SphericalHarmonicsL2_INTERNAL_CALL_AddAmbientLightInternal, "ZentuEngine.Rendering.SphericalHarmonicsL2::INTERNAL_CALL_AddAmbientLightInternal", void, (const ColorRGBA* color, SphericalHarmonicsL2* sh)) \
    X(SphericalHarmonicsL2_INTERNAL_CALL_AddDirectionalLightInternal, "ZentuEngine.Rendering.SphericalHarmonicsL2::INTERNAL_CALL_AddDirectionalLightInternal", void, (const Vector3f* direction, const ColorRGBA* color, SphericalHarmonicsL2* sh)) \
    X(SphericalHarmonicsL2_INTERNAL_CALL_ClearInternal, "ZentuEngine.Rendering.SphericalHarmonicsL2::INTERNAL_CALL_ClearInternal", void, (SphericalHarmonicsL2* sh)) \
    X(Gradient_Init, "ZentuEngine.Gradient::Init", void, (System::Object * self)) \
    X(Gradient_Cleanup, "ZentuEngine.Gradient::Cleanup", void, (System::Object * self)) \
    X(CullingGroup_Dispose, "ZentuEngine.CullingGroup::Dispose", void, (System::Object * self)) \
    X(CullingGroup_FinalizerFailure, "ZentuEngine.CullingGroup::FinalizerFailure", void, (System::Object * self)) \
    X(Gizmos_INTERNAL_CALL_DrawWireCube, "ZentuEngine.Gizmos::INTERNAL_CALL_DrawWireCube", void, (const Vector3f* center, const Vector3f* size)) \
    X(Gizmos_INTERNAL_set_color, "ZentuEngine.Gizmos::INTERNAL_set_color", void, (const ColorRGBA* color))
// clang-format on

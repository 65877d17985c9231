#pragma once
// The natives of the managed Renderer: the enabled flag, shadow flags, material slots, world bounds
// and sorting values. Keys in ZENTU_RENDERER_INTERNAL_CALLS (the bridge's list form);
// RegisterRendererModule registers them.
//
// Main thread (scripts). Every native converts its receiver first (a null or destroyed renderer
// raises NullReferenceException); material arguments and results follow the object-argument rules
// (null for a null wrapper or a material that is gone).
#include <cstdint>

#include "Runtime/Core/Math/AABB.h"

namespace System
{
class Array;
class Object;
} // namespace System

bool Renderer_get_enabled(System::Object* self);
void Renderer_set_enabled(System::Object* self, bool value);
void Renderer_set_castShadows(System::Object* self, bool value);
void Renderer_set_receiveShadows(System::Object* self, bool value);
void Renderer_set_material(System::Object* self, System::Object* material);
// The renderer's own copy of its first material, made (named with " (Instance)") and stored in slot 0
// on the first call, the same one afterwards; a renderer without slots gets one.
System::Object* Renderer_get_material(System::Object* self);
System::Object* Renderer_get_sharedMaterial(System::Object* self);
System::Array* Renderer_get_sharedMaterials(System::Object* self);
// The world box of the first renderer on the renderer's game object; all zero when its extents are.
void Renderer_INTERNAL_get_bounds(System::Object* self, AABB* bounds);
int32_t Renderer_get_sortingLayerID(System::Object* self);
int32_t Renderer_get_sortingOrder(System::Object* self);

// clang-format off
#define ZENTU_RENDERER_INTERNAL_CALLS(X) \
    X(Renderer_get_enabled, "ZentuEngine.Renderer::get_enabled", bool, (System::Object * self)) \
    X(Renderer_set_enabled, "ZentuEngine.Renderer::set_enabled", void, (System::Object * self, bool value)) \
    X(Renderer_set_castShadows, "ZentuEngine.Renderer::set_castShadows", void, (System::Object * self, bool value)) \
    X(Renderer_set_receiveShadows, "ZentuEngine.Renderer::set_receiveShadows", void, (System::Object * self, bool value)) \
    X(Renderer_set_material, "ZentuEngine.Renderer::set_material", void, (System::Object * self, System::Object * material)) \
    X(Renderer_get_material, "ZentuEngine.Renderer::get_material", System::Object*, (System::Object * self)) \
    X(Renderer_get_sharedMaterial, "ZentuEngine.Renderer::get_sharedMaterial", System::Object*, (System::Object * self)) \
    X(Renderer_get_sharedMaterials, "ZentuEngine.Renderer::get_sharedMaterials", System::Array*, (System::Object * self)) \
    X(Renderer_INTERNAL_get_bounds, "ZentuEngine.Renderer::INTERNAL_get_bounds", void, (System::Object * self, AABB * bounds)) \
    X(Renderer_get_sortingLayerID, "ZentuEngine.Renderer::get_sortingLayerID", int32_t, (System::Object * self)) \
    X(Renderer_get_sortingOrder, "ZentuEngine.Renderer::get_sortingOrder", int32_t, (System::Object * self))
// clang-format on

#pragma once
// The natives of the managed Sprite and Sprites.DataUtility: a sprite's rectangle, pixels per unit,
// border, texture and texture rectangle, and the padding, UV rectangles and minimum size that nine-slice
// drawing reads. Keys in ZENTU_SPRITE_INTERNAL_CALLS; RegisterTexturesNatives registers them.
//
// Main thread (scripts). Sprite arguments convert as receivers: a null or destroyed one raises
// NullReferenceException.
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Objects/Transform/Vector2.h"

namespace System
{
class Object;
} // namespace System

float Sprite_get_pixelsPerUnit(System::Object* self);
void Sprite_INTERNAL_get_rect(System::Object* self, Rectf* value);
void Sprite_INTERNAL_get_border(System::Object* self, Vector4f* value);
// The texture's wrapper, or null without a texture.
System::Object* Sprite_get_texture(System::Object* self);
// Raises ZentuException for a tightly packed sprite, whose pixels are no rectangle of the texture.
void Sprite_INTERNAL_get_textureRect(System::Object* self, Rectf* value);
Vector4f DataUtility_GetInnerUV(System::Object* sprite);
Vector4f DataUtility_GetOuterUV(System::Object* sprite);
Vector4f DataUtility_GetPadding(System::Object* sprite);
void DataUtility_Internal_GetMinSize(System::Object* sprite, Vector2f* output);

// clang-format off
#define ZENTU_SPRITE_INTERNAL_CALLS(X) \
    X(Sprite_get_pixelsPerUnit, "ZentuEngine.Sprite::get_pixelsPerUnit", float, (System::Object * self)) \
    X(Sprite_INTERNAL_get_border, "ZentuEngine.Sprite::INTERNAL_get_border", void, (System::Object * self, Vector4f * value)) \
    X(Sprite_INTERNAL_get_rect, "ZentuEngine.Sprite::INTERNAL_get_rect", void, (System::Object * self, Rectf * value)) \
    X(Sprite_INTERNAL_get_textureRect, "ZentuEngine.Sprite::INTERNAL_get_textureRect", void, (System::Object * self, Rectf * value)) \
    X(Sprite_get_texture, "ZentuEngine.Sprite::get_texture", System::Object*, (System::Object * self)) \
    X(DataUtility_Internal_GetMinSize, "ZentuEngine.Sprites.DataUtility::Internal_GetMinSize", void, (System::Object * sprite, Vector2f * output)) \
    X(DataUtility_GetInnerUV, "ZentuEngine.Sprites.DataUtility::GetInnerUV", Vector4f, (System::Object * sprite)) \
    X(DataUtility_GetOuterUV, "ZentuEngine.Sprites.DataUtility::GetOuterUV", Vector4f, (System::Object * sprite)) \
    X(DataUtility_GetPadding, "ZentuEngine.Sprites.DataUtility::GetPadding", Vector4f, (System::Object * sprite))
// clang-format on

/*
 * Answers managed property reads for a sprite: each native turns its managed argument into a
 * Sprite through SpriteFrom, then copies a stored field or passes on what the Sprite computes, and
 * it keeps no state between calls.
 */
#include "Runtime/Textures/SpriteInternalCalls.h"

#include "Runtime/Mono/InternalCalls/InternalCallConventions.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Textures/Sprite.h"

namespace
{
Sprite& SpriteFrom(System::Object* object)
{
    return ScriptingObjectToNative<Sprite>(object);
}
} // namespace

float Sprite_get_pixelsPerUnit(System::Object* self)
{
    return SpriteFrom(self).m_PixelsToUnits;
}

void Sprite_INTERNAL_get_rect(System::Object* self, Rectf* value)
{
    *value = SpriteFrom(self).m_Rect;
}

void Sprite_INTERNAL_get_border(System::Object* self, Vector4f* value)
{
    *value = SpriteFrom(self).m_Border;
}

System::Object* Sprite_get_texture(System::Object* self)
{
    // The wrapper is looked up or made at each read, so no managed reference to the texture is
    // held here.
    return GetOrCreateScriptingWrapper(SpriteFrom(self).GetRenderData().texture.Dereference());
}

void Sprite_INTERNAL_get_textureRect(System::Object* self, Rectf* value)
{
    const SpriteRenderData& data = SpriteFrom(self).GetRenderData();
    // Packed, but tightly: its pixels follow its outline, not a rectangle.
    const uint32_t packing =
        data.settingsRaw & (SpriteRenderData::kSettingPacked | SpriteRenderData::kSettingRectanglePacking);
    // The mask drops the rotation bits, so only the packing mode counts: 0x11 (packed, axes
    // swapped) masks to 0x1 and raises, while 0x3 (packed as a rectangle) and 0x0 (not packed)
    // pass.
    if (packing == SpriteRenderData::kSettingPacked)
        RaiseZentuException("Sprite is not rectangle-packed. TextureRect is invalid.");
    *value = data.textureRect;
}

Vector4f DataUtility_GetInnerUV(System::Object* sprite)
{
    return SpriteFrom(sprite).GetInnerUV();
}

Vector4f DataUtility_GetOuterUV(System::Object* sprite)
{
    return SpriteFrom(sprite).GetOuterUV();
}

Vector4f DataUtility_GetPadding(System::Object* sprite)
{
    return SpriteFrom(sprite).GetPadding();
}

void DataUtility_Internal_GetMinSize(System::Object* sprite, Vector2f* output)
{
    *output = SpriteFrom(sprite).GetMinSize();
}

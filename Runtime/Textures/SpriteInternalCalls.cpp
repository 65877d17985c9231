#include "Runtime/Textures/SpriteInternalCalls.h"

#include "Runtime/Mono/InternalCalls/InternalCallConventions.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Textures/Sprite.h"

namespace
{
// settingsRaw bits 0-1 of a sprite packed tightly into an atlas.
constexpr uint32_t kSpriteTightlyPacked = 1;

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
    return GetOrCreateScriptingWrapper(SpriteFrom(self).GetRenderData().texture.Dereference());
}

void Sprite_INTERNAL_get_textureRect(System::Object* self, Rectf* value)
{
    const SpriteRenderData& data = SpriteFrom(self).GetRenderData();
    if ((data.settingsRaw & 3u) == kSpriteTightlyPacked)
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

/*
 * Answers the sprite queries by forwarding each one to the engine through an internal call and
 * keeps no copy of the result, so repeated reads ask the engine again. Structures come back in one
 * of two ways: the engine fills a zeroed local passed through Engine(), or it returns a value that
 * Managed() converts. The sprite pointer goes to the engine as given.
 */
#include "Managed/ZentuEngine/Sprite.h"

#include "Managed/ZentuEngine/EngineRenderingValues.h"
#include "Managed/ZentuEngine/RenderingApiKeys.h"
#include "Managed/ZentuEngine/Texture.h"
#include "Managed/ZentuEngine/ZentuEngineImage.h"
#include "Platform/ManagedRuntime/StackTrace.h"

namespace ZentuEngine
{
namespace
{
// One list declares the slots, so a call added below needs its entry in that list too.
ZENTU_SPRITE_INTERNAL_CALLS(ZM_DECLARE_SLOT)
} // namespace

Rect Sprite::get_rect()
{
    ZM_FRAME();
    Rect value{};
    ZM_INTERNAL_CALL(Sprite_INTERNAL_get_rect)(this, Engine(value));
    return value;
}

float Sprite::get_pixelsPerUnit()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(Sprite_get_pixelsPerUnit)(this);
}

Texture2D* Sprite::get_texture()
{
    ZM_FRAME();
    // static_cast makes no run-time check: the slot has to return a Texture2D or null.
    return static_cast<Texture2D*>(ZM_INTERNAL_CALL(Sprite_get_texture)(this));
}

Rect Sprite::get_textureRect()
{
    ZM_FRAME();
    Rect value{};
    ZM_INTERNAL_CALL(Sprite_INTERNAL_get_textureRect)(this, Engine(value));
    return value;
}

Vector4 Sprite::get_border()
{
    ZM_FRAME();
    Vector4 value{};
    ZM_INTERNAL_CALL(Sprite_INTERNAL_get_border)(this, Engine(value));
    return value;
}

Vector4 Sprites::DataUtility::GetInnerUV(Sprite* sprite)
{
    ZM_FRAME();
    return Managed(ZM_INTERNAL_CALL(DataUtility_GetInnerUV)(sprite));
}

Vector4 Sprites::DataUtility::GetOuterUV(Sprite* sprite)
{
    ZM_FRAME();
    return Managed(ZM_INTERNAL_CALL(DataUtility_GetOuterUV)(sprite));
}

Vector4 Sprites::DataUtility::GetPadding(Sprite* sprite)
{
    ZM_FRAME();
    return Managed(ZM_INTERNAL_CALL(DataUtility_GetPadding)(sprite));
}

Vector2 Sprites::DataUtility::GetMinSize(Sprite* sprite)
{
    ZM_FRAME();
    Vector2 value{};
    // Unlike the other three queries of this class, the size is written into the local, so the
    // call takes the sprite first and then the result.
    ZM_INTERNAL_CALL(DataUtility_Internal_GetMinSize)(sprite, Engine(value));
    return value;
}

ZM_BEGIN_CLASS(Sprite, ZentuEngineImage, "ZentuEngine", "Sprite")
    ZM_CTOR(ctor)
    ZM_PROPERTY_GET(rect, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(pixelsPerUnit, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(texture, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(textureRect, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(border, zm::MethodAttr::Public)
ZM_END_CLASS()
} // namespace ZentuEngine

namespace ZentuEngine::Sprites
{
ZM_BEGIN_CLASS(DataUtility, ZentuEngineImage, "ZentuEngine.Sprites", "DataUtility")
    ZM_METHOD(GetInnerUV, zm::MethodAttr::Public)
    ZM_METHOD(GetOuterUV, zm::MethodAttr::Public)
    ZM_METHOD(GetPadding, zm::MethodAttr::Public)
    ZM_METHOD(GetMinSize, zm::MethodAttr::Public)
ZM_END_CLASS()
} // namespace ZentuEngine::Sprites

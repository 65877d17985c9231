#pragma once
// ZentuEngine.Sprite, a rectangle of a texture drawn as a 2D image, and the sprite queries of
// ZentuEngine.Sprites.DataUtility that the UI library lays images out with.
//
// Main thread. Members through a null or destroyed sprite raise NullReferenceException.
#include "Managed/ZentuEngine/Object.h"

namespace ZentuEngine
{
class Texture2D;

class Sprite : public Object
{
    ZM_CLASS(Sprite, Object)
public:
    void ctor() { Object::ctor(); }
    // The sprite's rectangle in its texture, in pixels.
    Rect get_rect();
    float get_pixelsPerUnit();
    Texture2D* get_texture();
    // In the (possibly packed) texture; ZentuException "Sprite is not rectangle-packed. TextureRect is
    // invalid." for a tightly packed sprite.
    Rect get_textureRect();
    Vector4 get_border();
};
} // namespace ZentuEngine

namespace ZentuEngine::Sprites
{
class DataUtility : public System::Object
{
    ZM_CLASS(DataUtility, System::Object)
public:
    // (0, 0, 1, 1) without a texture.
    static Vector4 GetInnerUV(Sprite* sprite);
    static Vector4 GetOuterUV(Sprite* sprite);
    // (left, bottom, right, top) between the texture rectangle and the sprite rectangle.
    static Vector4 GetPadding(Sprite* sprite);
    // (border x + z, border y + w).
    static Vector2 GetMinSize(Sprite* sprite);
};
} // namespace ZentuEngine::Sprites

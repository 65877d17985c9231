#pragma once
// The legacy screen-space GUI components: ZentuEngine.GUIElement (hit-tested against the whole screen),
// GUITexture, GUIText, and GUILayer, the camera component that finds the topmost element under a point
// (what the mouse events use for their first slot).
//
// Main thread. Members through a null or destroyed component raise NullReferenceException.
#include "Managed/ZentuEngine/Component.h"

namespace ZentuEngine
{
class Texture;

class GUIElement : public Behaviour
{
    ZM_CLASS(GUIElement, Behaviour)
public:
    void ctor() { Behaviour::ctor(); }
    // Against the whole screen: no camera is passed.
    bool HitTest(Vector3 screenPosition);
};

class GUITexture : public GUIElement
{
    ZM_CLASS(GUITexture, GUIElement)
public:
    void ctor() { GUIElement::ctor(); }
    void set_texture(Texture* value);
};

class GUIText : public GUIElement
{
    ZM_CLASS(GUIText, GUIElement)
public:
    void ctor() { GUIElement::ctor(); }
    void set_text(System::String* value);
    void set_pixelOffset(Vector2 value);

private:
    void Internal_SetPixelOffset(Vector2 offset);
};

class GUILayer : public Behaviour
{
    ZM_CLASS(GUILayer, Behaviour)
public:
    void ctor() { Behaviour::ctor(); }
    // The topmost element of the camera's layers under the point, or null.
    GUIElement* HitTest(Vector3 screenPosition);
};
} // namespace ZentuEngine

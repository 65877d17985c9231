/*
 * Forwards the legacy GUI components' calls to the engine through internal call slots. Vectors
 * pass through Engine on the way in, and nothing is cached on this side, so each call acts
 * directly on the native component. The registrations at the end make the classes and their
 * methods known to the managed runtime.
 */
#include "Managed/ZentuEngine/GUIElements.h"

#include "Managed/ZentuEngine/EngineValues.h"
#include "Managed/ZentuEngine/RenderingApiKeys.h"
#include "Managed/ZentuEngine/Texture.h"
#include "Managed/ZentuEngine/ZentuEngineImage.h"
#include "Platform/ManagedRuntime/StackTrace.h"

namespace ZentuEngine
{
namespace
{
ZENTU_GUI_ELEMENT_INTERNAL_CALLS(ZM_DECLARE_SLOT)
} // namespace

bool GUIElement::HitTest(Vector3 screenPosition)
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(GUIElement_INTERNAL_CALL_HitTest)(this, Engine(screenPosition), nullptr);
}

void GUITexture::set_texture(Texture* value)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(GUITexture_set_texture)(this, value);
}

void GUIText::set_text(System::String* value)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(GUIText_set_text)(this, value);
}

void GUIText::set_pixelOffset(Vector2 value)
{
    // The public setter only forwards; the private method makes the native call, and both are
    // registered under their own names.
    Internal_SetPixelOffset(value);
}

void GUIText::Internal_SetPixelOffset(Vector2 offset)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(GUIText_INTERNAL_CALL_Internal_SetPixelOffset)(this, Engine(offset));
}

GUIElement* GUILayer::HitTest(Vector3 screenPosition)
{
    ZM_FRAME();
    // The slot's result has a more general type, so it is cast to GUIElement; a null result,
    // meaning no element was hit, stays null through the cast.
    return static_cast<GUIElement*>(ZM_INTERNAL_CALL(GUILayer_INTERNAL_CALL_HitTest)(this, Engine(screenPosition)));
}

ZM_BEGIN_CLASS(GUIElement, ZentuEngineImage, "ZentuEngine", "GUIElement")
    ZM_CTOR(ctor)
    ZM_METHOD(HitTest, zm::MethodAttr::Public)
ZM_END_CLASS()

ZM_BEGIN_CLASS(GUITexture, ZentuEngineImage, "ZentuEngine", "GUITexture")
    ZM_CTOR(ctor)
    ZM_METHOD(set_texture, zm::MethodAttr::Public)
ZM_END_CLASS()

ZM_BEGIN_CLASS(GUIText, ZentuEngineImage, "ZentuEngine", "GUIText")
    ZM_CTOR(ctor)
    ZM_METHOD(set_text, zm::MethodAttr::Public)
    ZM_METHOD(set_pixelOffset, zm::MethodAttr::Public)
    ZM_METHOD(Internal_SetPixelOffset, zm::MethodAttr::Private)
ZM_END_CLASS()

ZM_BEGIN_CLASS(GUILayer, ZentuEngineImage, "ZentuEngine", "GUILayer")
    ZM_CTOR(ctor)
    ZM_METHOD(HitTest, zm::MethodAttr::Public)
ZM_END_CLASS()
} // namespace ZentuEngine

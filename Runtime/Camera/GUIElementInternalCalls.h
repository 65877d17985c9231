#pragma once
// The natives of the managed GUIElement, GUILayer and GUITexture: the element and layer hit tests and
// the texture setter. Keys in ZENTU_GUI_ELEMENT_NATIVE_CALLS; RegisterCameraNatives registers them.
//
// Main thread (scripts). A null or destroyed receiver raises NullReferenceException.
#include "Runtime/Core/Math/Vector3.h"

namespace System
{
class Object;
}

// The point against the element's rectangle in the camera's pixel rectangle, or the whole screen
// without a camera.
bool GUIElement_INTERNAL_CALL_HitTest(System::Object* self, const Vector3f* screenPosition, System::Object* camera);
void GUITexture_set_texture(System::Object* self, System::Object* texture);
// The element under the point, or null.
System::Object* GUILayer_INTERNAL_CALL_HitTest(System::Object* self, const Vector3f* screenPosition);

// clang-format off
#define ZENTU_GUI_ELEMENT_NATIVE_CALLS(X) \
    X(GUIElement_INTERNAL_CALL_HitTest, "ZentuEngine.GUIElement::INTERNAL_CALL_HitTest", bool, \
      (System::Object * self, const Vector3f* screenPosition, System::Object* camera)) \
    X(GUITexture_set_texture, "ZentuEngine.GUITexture::set_texture", void, (System::Object * self, System::Object * texture)) \
    X(GUILayer_INTERNAL_CALL_HitTest, "ZentuEngine.GUILayer::INTERNAL_CALL_HitTest", System::Object*, \
      (System::Object * self, const Vector3f* screenPosition))
// clang-format on

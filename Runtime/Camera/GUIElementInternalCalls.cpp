/*
 * Carries script calls to the native GUI element, texture and layer: each function unwraps its
 * managed arguments, forwards the call and returns a plain result or a managed wrapper.
 */
#include "Runtime/Camera/GUIElementInternalCalls.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/GUIElement.h"
#include "Runtime/Camera/GUITexture.h"
#include "Runtime/Mono/InternalCalls/InternalCallConventions.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Player/ScreenManager.h"

bool GUIElement_INTERNAL_CALL_HitTest(System::Object* self, const Vector3f* screenPosition, System::Object* camera)
{
    // Resolved before anything else, so a bad receiver raises before the camera argument is looked
    // at.
    GUIElement& element = ScriptingObjectToNative<GUIElement>(self);
    Rectf cameraRect;
    // With neither a camera nor a screen manager the rectangle keeps its default value.
    if (Camera* native = ScriptingArgumentToNative<Camera>(camera))
        cameraRect = native->GetPixelRect();
    else if (ScreenManager* screen = GetScreenManagerPtr())
        cameraRect = Rectf{0, 0, float(screen->GetWidth()), float(screen->GetHeight())};
    return element.HitTest(screenPosition->x, screenPosition->y, cameraRect);
}

void GUITexture_set_texture(System::Object* self, System::Object* texture)
{
    ScriptingObjectToNative<GUITexture>(self).SetTexture(ScriptingArgumentToNative<Texture>(texture));
}

System::Object* GUILayer_INTERNAL_CALL_HitTest(System::Object* self, const Vector3f* screenPosition)
{
    // Only x and y take part; z of the screen position is ignored.
    GUIElement* hit = ScriptingObjectToNative<GUILayer>(self).HitTest(screenPosition->x, screenPosition->y);
    return GetOrCreateScriptingWrapper(hit);
}

#pragma once
// The natives of the managed RectTransformUtility: screen-point hits on rect transforms and pixel
// snapping. Keys in ZENTU_RECTTRANSFORMUTILITY_INTERNAL_CALLS; RegisterUINatives registers them.
//
// Main thread (scripts). Engine-object arguments may be null or destroyed: a missing rect transform
// contains no point and has an all-zero rectangle, a missing camera means screen space, and a missing
// element or canvas leaves points and rectangles as they are.
//
// No canvas component is bound to an engine object yet (the canvas system does not exist), so every
// canvas argument arrives as none and the pixel-adjust calls return their input; the snapping itself
// (RectTransformUtility.h) is in place for the canvas to supply its grid.
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Objects/Transform/Vector2.h"

namespace System
{
class Object;
}

bool RectTransformUtility_INTERNAL_CALL_RectangleContainsScreenPoint(System::Object* rect, const Vector2f* screenPoint,
                                                                     System::Object* camera);
void RectTransformUtility_INTERNAL_CALL_PixelAdjustPoint(const Vector2f* point, System::Object* elementTransform,
                                                         System::Object* canvas, Vector2f* output);
Rectf RectTransformUtility_PixelAdjustRect(System::Object* rectTransform, System::Object* canvas);

// clang-format off
#define ZENTU_RECTTRANSFORMUTILITY_INTERNAL_CALLS(X) \
    X(RectTransformUtility_INTERNAL_CALL_RectangleContainsScreenPoint, "ZentuEngine.RectTransformUtility::INTERNAL_CALL_RectangleContainsScreenPoint", bool, (System::Object * rect, const Vector2f* screenPoint, System::Object* camera)) \
    X(RectTransformUtility_INTERNAL_CALL_PixelAdjustPoint, "ZentuEngine.RectTransformUtility::INTERNAL_CALL_PixelAdjustPoint", void, (const Vector2f* point, System::Object* elementTransform, System::Object* canvas, Vector2f* output)) \
    X(RectTransformUtility_PixelAdjustRect, "ZentuEngine.RectTransformUtility::PixelAdjustRect", Rectf, (System::Object * rectTransform, System::Object* canvas))
// clang-format on

void RegisterUINatives();

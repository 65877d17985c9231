#pragma once
// The UI's geometry services on rect transforms: whether a screen point falls on an element's
// rectangle, and the snapping of an element's points and rectangle to whole pixels of its canvas.
//
// Snapping needs a PixelSnap: what the element's canvas says about its pixel grid (the canvas transform,
// its rectangle's origin and the root canvas's scale factor). Without one, points and rectangles come
// back unchanged. Main thread, like the transforms they read.
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Objects/Transform/Vector2.h"
#include "Runtime/Player/IRaycast.h"

class RectTransform;
class Transform;

namespace RectTransformUtility
{
// The pixel grid of an element's canvas, seen from the element.
struct PixelSnap
{
    Matrix4x4f elementToCanvas;
    Matrix4x4f canvasToElement;
    // The sub-pixel parts of the local positions between element and canvas, taken off before snapping
    // so that every level of the hierarchy stands on whole pixels.
    Vector3f offset;
    Vector2f canvasOrigin; // the x and y of the canvas's rectangle
    float scaleFactor;
};

// The grid of a canvas whose transform is canvasTransform, for an element below it (or beside it: the
// walk of parents stops at the top). False, and no grid, for a scale factor of 0.
bool MakePixelSnap(Transform& element, Transform& canvasTransform, const Vector2f& canvasOrigin, float scaleFactor,
                   PixelSnap& out);
// A point of the element's space moved to the nearest pixel of the grid, in the element's space.
Vector3f Snap(const PixelSnap& snap, const Vector3f& point);

// The point unchanged without a grid; otherwise snapped.
Vector2f PixelAdjustPoint(const Vector2f& point, const PixelSnap* snap);
// The element's rectangle (all zero without an element), its edges snapped when there is a grid.
Rectf PixelAdjustRect(RectTransform* rect, const PixelSnap* snap);

// Whether the screen point lies on the element's rectangle. Without a camera ray the point is compared
// with the corners' world x and y (a point on an edge is inside); with one, the ray must cross the
// rectangle from either side.
bool RectangleContainsScreenPoint(RectTransform& rect, const Vector2f& screenPoint, const Ray* cameraRay);
} // namespace RectTransformUtility

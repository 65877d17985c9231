/*
 * Snaps UI points and rectangles to whole canvas pixels and tests whether a screen point or camera
 * ray hits a rectangle. MakePixelSnap gathers the matrices, parent offset, origin and scale once;
 * Snap then carries a point from element space to canvas space, rounds it there and brings it
 * back. The point and rectangle adjusters are built on Snap and treat a null snap as no snapping.
 * The hit test works separately, on the rectangle's world corners.
 */
#include "Runtime/UI/RectTransformUtility.h"

#include <cmath>

#include "Runtime/Core/Math/Triangle.h"
#include "Runtime/Objects/Transform/RectTransform.h"

namespace RectTransformUtility
{
namespace
{
// The point through the full matrix with the perspective divide; 0 when w all but vanishes.
Vector3f ProjectPoint(const Matrix4x4f& m, const Vector3f& p)
{
    const float* d = m.m_Data;
    // The matrix is stored by columns, so elements 3, 7, 11 and 15 are its bottom row, which
    // yields w.
    float w = d[3] * p.x + d[7] * p.y + d[11] * p.z + d[15];
    if (std::fabs(w) <= 0.0000001f)
        return Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f q = m.MultiplyPoint3(p);
    return Vector3f(q.x / w, q.y / w, q.z / w);
}

// How far a local coordinate sits from the whole pixel it rounds to, in canvas units.
float SubPixel(float value, float scaleFactor)
{
    float scaled = value * scaleFactor;
    // With scale 2, 10.3 becomes 20.6, rounds to 21 and gives 0.4 / 2 = 0.2. Adding 0.4999 instead
    // of 0.5 makes an exact half round down: 10.5 at scale 1 gives -0.5.
    return (std::floor(scaled + 0.4999f) - scaled) / scaleFactor;
}

float SnapCoordinate(float value, float origin, float scaleFactor)
{
    // Rounds to a pixel grid shifted by origin, which is in scaled pixels. Value 10.3, origin 0.5
    // and scale 2 give floor(20.6) = 20, then 20.5 / 2 = 10.25.
    return (origin + std::floor(scaleFactor * value - origin + 0.5f)) / scaleFactor;
}

// Lower left, upper left, upper right, lower right, in world space.
void WorldCorners(RectTransform& rect, Vector3f corners[4])
{
    const Rectf r = rect.GetRect();
    const Matrix4x4f toWorld = rect.GetLocalToWorldMatrix();
    // The corners go round the perimeter; QuadContains' edge walk and the two triangles of the ray
    // test both depend on that order.
    corners[0] = toWorld.MultiplyPoint3(Vector3f(r.x, r.y, 0.0f));
    corners[1] = toWorld.MultiplyPoint3(Vector3f(r.x, r.y + r.height, 0.0f));
    corners[2] = toWorld.MultiplyPoint3(Vector3f(r.x + r.width, r.y + r.height, 0.0f));
    corners[3] = toWorld.MultiplyPoint3(Vector3f(r.x + r.width, r.y, 0.0f));
}

bool OnSegment(const Vector2f& p, const Vector3f& a, const Vector3f& b)
{
    float ex = b.x - a.x, ey = b.y - a.y, px = p.x - a.x, py = p.y - a.y;
    // The cross product is zero when the point lies on the edge's line; the comparison is exact,
    // with no tolerance.
    if (ex * py - ey * px != 0.0f)
        return false;
    // The dot product places the point between the ends: on an edge from (0, 0) to (4, 0), x = 2
    // gives 8, within 0 to 16, while x = 5 gives 20 and is outside.
    float along = ex * px + ey * py;
    return along >= 0.0f && along <= ex * ex + ey * ey;
}

// Crossing number over the four edges, with a point on an edge counted as inside.
bool QuadContains(const Vector3f corners[4], const Vector2f& p)
{
    bool inside = false;
    for (int i = 0, j = 3; i < 4; j = i++)
    {
        const Vector3f& a = corners[j];
        const Vector3f& b = corners[i];
        if (OnSegment(p, a, b))
            return true;
        // The strict comparison on both ends counts a shared corner once and skips horizontal
        // edges, so the division by b.y - a.y never meets zero.
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x)
            inside = !inside;
    }
    return inside;
}
} // namespace

bool MakePixelSnap(Transform& element, Transform& canvasTransform, const Vector2f& canvasOrigin, float scaleFactor,
                   PixelSnap& out)
{
    // Snapping divides by the scale, so zero is refused before anything is written to out.
    if (scaleFactor == 0.0f)
        return false;
    Matrix4x4f elementToWorld;
    element.GetLocalToWorldMatrix(elementToWorld);
    out.elementToCanvas = canvasTransform.GetWorldToLocalMatrix();
    // Element to world, then world to canvas: the order of the product matters.
    out.elementToCanvas.MultiplyInPlace(elementToWorld);
    InvertMatrixFull(out.elementToCanvas, out.canvasToElement);
    out.offset = Vector3f(0.0f, 0.0f, 0.0f);
    // Sums the rounding offsets of the transforms strictly between element and canvas; the
    // element's own position and the canvas's are left out. If the canvas is not an ancestor, the
    // walk ends at the root.
    for (Transform* between = element.GetParent(); between != nullptr && between != &canvasTransform;
         between = between->GetParent())
    {
        const Vector3f& local = between->GetLocalPosition();
        out.offset.x += SubPixel(local.x, scaleFactor);
        out.offset.y += SubPixel(local.y, scaleFactor);
    }
    out.canvasOrigin = canvasOrigin;
    out.scaleFactor = scaleFactor;
    return true;
}

Vector3f Snap(const PixelSnap& snap, const Vector3f& point)
{
    Vector3f shifted(point.x + snap.offset.x, point.y + snap.offset.y, point.z + snap.offset.z);
    Vector3f onCanvas = ProjectPoint(snap.elementToCanvas, shifted);
    // Only x and y are rounded; depth passes through unchanged so the way back lands on the same
    // canvas plane.
    Vector3f snapped(SnapCoordinate(onCanvas.x, snap.canvasOrigin.x, snap.scaleFactor),
                     SnapCoordinate(onCanvas.y, snap.canvasOrigin.y, snap.scaleFactor), onCanvas.z);
    return ProjectPoint(snap.canvasToElement, snapped);
}

Vector2f PixelAdjustPoint(const Vector2f& point, const PixelSnap* snap)
{
    if (snap == nullptr)
        return point;
    Vector3f snapped = Snap(*snap, Vector3f(point.x, point.y, 0.0f));
    return Vector2f(snapped.x, snapped.y);
}

Rectf PixelAdjustRect(RectTransform* rect, const PixelSnap* snap)
{
    Rectf r = rect != nullptr ? rect->GetRect() : Rectf{};
    if (snap == nullptr)
        return r;
    // Snaps the midpoints of the four edges and takes one coordinate from each, so opposite edges
    // round independently and the size may change. Without rotation, at scale 1 and origin 0, x
    // 0.3 with width 10.4 becomes 0 to 11, width 11.
    Vector3f left = Snap(*snap, Vector3f(r.x, r.y + r.height / 2, 0.0f));
    Vector3f bottom = Snap(*snap, Vector3f(r.x + r.width / 2, r.y, 0.0f));
    Vector3f right = Snap(*snap, Vector3f(r.x + r.width, r.y + r.height / 2, 0.0f));
    Vector3f top = Snap(*snap, Vector3f(r.x + r.width / 2, r.y + r.height, 0.0f));
    return Rectf{left.x, bottom.y, right.x - left.x, top.y - bottom.y};
}

bool RectangleContainsScreenPoint(RectTransform& rect, const Vector2f& screenPoint, const Ray* cameraRay)
{
    Vector3f corners[4];
    WorldCorners(rect, corners);
    // Without a ray the corners' world x and y are compared directly with the screen point, so
    // world units must be screen pixels here. With a ray, screenPoint is not used.
    if (cameraRay == nullptr)
        return QuadContains(corners, screenPoint);
    float distance = 0.0f;
    // The quad is split along the diagonal from corner 0 to corner 2, and hitting either half is
    // enough. The distance is required by the call but not used.
    return IntersectRayTriangle(cameraRay->origin, cameraRay->direction, corners[0], corners[1], corners[2],
                                &distance) ||
           IntersectRayTriangle(cameraRay->origin, cameraRay->direction, corners[0], corners[2], corners[3], &distance);
}
} // namespace RectTransformUtility

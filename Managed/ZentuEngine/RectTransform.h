#pragma once
// ZentuEngine.RectTransform: the transform of UI elements, whose rectangle sits in its parent's by two
// anchors, an anchored position, a size delta and a pivot. Those five and the rectangle are internal
// calls (ObjectInternalCalls.h); the corners, offsets and edge placements are computed here from them.
//
// The layout system declares what it drives through DrivenPropertiesTracker, which keeps nothing, and
// hears through reapplyDrivenProperties when the engine wants driven properties set again.
#include "Managed/ZentuEngine/Delegates.h"
#include "Managed/ZentuEngine/Geometry.h"
#include "Managed/ZentuEngine/Transform.h"

namespace ZentuEngine
{
class Camera;
class Canvas;
class RectTransform;

// The edges and axes of a rect transform's rectangle.
enum class Edge : int32_t
{
    Left = 0,
    Right = 1,
    Top = 2,
    Bottom = 3,
};
ZM_DECLARE_ENUM(Edge);

enum class Axis : int32_t
{
    Horizontal = 0,
    Vertical = 1,
};
ZM_DECLARE_ENUM(Axis);

// (driven), no result.
class ReapplyDrivenProperties : public System::MulticastDelegate
{
    ZM_CLASS(ReapplyDrivenProperties, System::MulticastDelegate)
public:
    // A rect transform has no native form to hand over: a native handler is refused on every call.
    static void NativeCall(System::Object* function, RectTransform* driven);
};

class RectTransform : public Transform
{
    ZM_CLASS(RectTransform, Transform)
public:
    static ReapplyDrivenProperties* reapplyDrivenProperties;

    void ctor() { Transform::ctor(); }
    static void add_reapplyDrivenProperties(ReapplyDrivenProperties* value);
    static void remove_reapplyDrivenProperties(ReapplyDrivenProperties* value);

    Rect get_rect();
    Vector2 get_anchorMin();
    void set_anchorMin(Vector2 value);
    Vector2 get_anchorMax();
    void set_anchorMax(Vector2 value);
    Vector2 get_anchoredPosition();
    void set_anchoredPosition(Vector2 value);
    Vector2 get_sizeDelta();
    void set_sizeDelta(Vector2 value);
    Vector2 get_pivot();
    void set_pivot(Vector2 value);

    // The engine's call, by name, for an element whose driven properties must be set again.
    static void SendReapplyDrivenProperties(RectTransform* driven);

    // Lower left, upper left, upper right, lower right, in the element's own space (z 0). A null or
    // short array is reported as an error and left as it is; elements past the fourth are left alone.
    void GetLocalCorners(zm::Array<Vector3>* corners);
    // The same corners in world space.
    void GetWorldCorners(zm::Array<Vector3>* corners);
    // The lower corner's offset from its anchor; setting it keeps the upper corner in place.
    void set_offsetMin(Vector2 value);
    // The upper corner's offset from its anchor; setting it keeps the lower corner in place.
    void set_offsetMax(Vector2 value);
    // Anchors the element to one edge of its parent, inset from it, with the size along that axis.
    void SetInsetAndSizeFromParentEdge(Edge edge, float inset, float size);
    // The size along the axis, whatever the distance between the anchors.
    void SetSizeWithCurrentAnchors(Axis axis, float size);

private:
    // The parent's rectangle size when the parent is a live rect transform, else (0, 0).
    Vector2 GetParentSize();
};

// What layout code drives on which element; the engine keeps no record of it.
struct DrivenPropertiesTracker
{
    ZM_VALUE_TYPE(DrivenPropertiesTracker, true)

    void Add(Object*, RectTransform*, int32_t) {}
    void Clear() {}
};

class RectTransformUtility : public System::Object
{
    ZM_CLASS(RectTransformUtility, System::Object)
public:
    // Whether the screen point falls on the element's rectangle: through the camera when it is alive,
    // else in screen space. False for a null or destroyed element.
    static bool RectangleContainsScreenPoint(RectTransform* rect, Vector2 screenPoint, Camera* camera);
    // The point moved onto whole pixels of the canvas; unchanged without element or canvas.
    static Vector2 PixelAdjustPoint(Vector2 point, Transform* elementTransform, Canvas* canvas);
    // The element's rectangle with its edges on whole pixels of the canvas; all zero without an element.
    static Rect PixelAdjustRect(RectTransform* rectTransform, Canvas* canvas);
    // The ray through the screen point: the camera's when it is alive, else one starting 100 units
    // behind the point and running along +z.
    static Ray ScreenPointToRay(Camera* camera, Vector2 screenPoint);
    // Where the ray through the screen point meets the element's plane; false (and zero) when it
    // misses.
    static bool ScreenPointToWorldPointInRectangle(RectTransform* rect, Vector2 screenPoint, Camera* camera,
                                                   Vector3& worldPoint);
    // That point in the element's own space (x and y).
    static bool ScreenPointToLocalPointInRectangle(RectTransform* rect, Vector2 screenPoint, Camera* camera,
                                                   Vector2& localPoint);
    // Mirrors the layout on the axis: children first (always moved), then the element's pivot and,
    // unless keepPositioning, its position and anchors. Null and destroyed elements are ignored.
    static void FlipLayoutOnAxis(RectTransform* rect, Axis axis, bool keepPositioning, bool recursive);
    // Swaps x and y of pivot and size and, unless keepPositioning, of position and anchors.
    static void FlipLayoutAxes(RectTransform* rect, bool keepPositioning, bool recursive);

private:
    static void PixelAdjustPoint(Vector2 point, Transform* elementTransform, Canvas* canvas, Vector2& output);
    static Vector2 GetTransposed(Vector2 v) { return {v.y, v.x}; }
};
} // namespace ZentuEngine

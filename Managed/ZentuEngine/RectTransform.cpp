/*
 * Turns the rectangle values the engine stores into the corners, offsets, edge placements and
 * screen hits that scripts ask for. The placement methods read the values they need afresh, work
 * out new ones and write them back through the setters, so no rectangle is cached here. The screen
 * tests build on each other: screen point to ray, ray to world point on the element's plane, world
 * point to local point. The flips go down through the children before changing the element itself.
 * The one state held here is the static handler chain reapplyDrivenProperties.
 */
#include "Managed/ZentuEngine/RectTransform.h"

#include "Managed/ZentuEngine/Camera.h"
#include "Managed/ZentuEngine/Canvas.h"
#include "Managed/ZentuEngine/Debug.h"
#include "Managed/ZentuEngine/EngineRenderingValues.h"
#include "Managed/ZentuEngine/QuaternionMatrix.h"
#include "Managed/ZentuEngine/ZentuEngineImage.h"
#include "Platform/ManagedRuntime/StackTrace.h"
#include "Runtime/Mono/InternalCalls/ObjectInternalCalls.h"
#include "Runtime/UI/UINatives.h"

namespace ZentuEngine
{
namespace
{
// Declares the slots for both classes of this file; each ZM_INTERNAL_CALL below names an entry of
// one of these two lists.
ZENTU_RECTTRANSFORM_INTERNAL_CALLS(ZM_DECLARE_SLOT)
ZENTU_RECTTRANSFORMUTILITY_INTERNAL_CALLS(ZM_DECLARE_SLOT)

// Exactly the rect-transform class and alive: what the layout walks descend into.
RectTransform* AsLiveRectTransform(Transform* transform)
{
    // The null test must come first, since GetClass is called on the pointer. The class is
    // compared for identity, so an object of a derived class is turned down as well.
    if (transform == nullptr || transform->GetClass() != RectTransform::StaticClass() || !ZentuEngine::Object::IsAlive(transform))
        return nullptr;
    // The class comparison has already proved the type, so an unchecked cast is enough.
    return static_cast<RectTransform*>(transform);
}

// Calls flip on the direct children only; going deeper is left to flip itself. A child that
// AsLiveRectTransform turns down is skipped together with everything below it.
template <class Flip> void FlipChildren(RectTransform* rect, Flip flip)
{
    // The count is read again on every pass, so the loop follows the hierarchy if flip changes it.
    for (int32_t i = 0; i < rect->get_childCount(); ++i)
    {
        if (RectTransform* child = AsLiveRectTransform(rect->GetChild(i)))
            flip(child);
    }
}
} // namespace

ReapplyDrivenProperties* RectTransform::reapplyDrivenProperties;

// Raises on every call, whatever the arguments, so the delegate can only run managed handlers.
void ReapplyDrivenProperties::NativeCall(System::Object*, RectTransform*)
{
    zm::RaiseException("System", "NotSupportedException", "Cannot marshal type 'ZentuEngine.RectTransform'.");
}

void RectTransform::add_reapplyDrivenProperties(ReapplyDrivenProperties* value)
{
    AddEventHandler<RectTransform>(reapplyDrivenProperties, value);
}

void RectTransform::remove_reapplyDrivenProperties(ReapplyDrivenProperties* value)
{
    RemoveEventHandler<RectTransform>(reapplyDrivenProperties, value);
}

Rect RectTransform::get_rect()
{
    ZM_FRAME();
    Rect value{};
    // The native fills the rectangle through the pointer; the local starts zeroed.
    ZM_INTERNAL_CALL(RectTransform_INTERNAL_get_rect)(this, Engine(value));
    return value;
}

// Writes one getter and setter pair. The property name is pasted into the internal call names, so
// anchorMin needs RectTransform_INTERNAL_get_anchorMin and RectTransform_INTERNAL_set_anchorMin in
// the engine's list, and a misspelt name fails to compile.
#define ZENTU_RECT_VECTOR_PROPERTY(name)                                                                      \
    Vector2 RectTransform::get_##name()                                                                       \
    {                                                                                                         \
        ZM_FRAME();                                                                                           \
        Vector2 value{};                                                                                      \
        ZM_INTERNAL_CALL(RectTransform_INTERNAL_get_##name)(this, Engine(value));                             \
        return value;                                                                                         \
    }                                                                                                         \
    void RectTransform::set_##name(Vector2 value)                                                             \
    {                                                                                                         \
        ZM_FRAME();                                                                                           \
        ZM_INTERNAL_CALL(RectTransform_INTERNAL_set_##name)(this, Engine(value));                             \
    }
ZENTU_RECT_VECTOR_PROPERTY(anchorMin)
ZENTU_RECT_VECTOR_PROPERTY(anchorMax)
ZENTU_RECT_VECTOR_PROPERTY(anchoredPosition)
ZENTU_RECT_VECTOR_PROPERTY(sizeDelta)
ZENTU_RECT_VECTOR_PROPERTY(pivot)
#undef ZENTU_RECT_VECTOR_PROPERTY

void RectTransform::SendReapplyDrivenProperties(RectTransform* driven)
{
    ZM_FRAME();
    // The engine can call this before any script has touched the class, so the class is set up
    // before its static field is read.
    zm::EnsureClassConstructed(StaticClass());
    // The chain is read once into a local, so the null test and the invocation see the same
    // handlers. Without handlers the call does nothing.
    if (ReapplyDrivenProperties* handler = reapplyDrivenProperties)
        InvokeDelegateChain<void>(handler, driven);
}

void RectTransform::GetLocalCorners(zm::Array<Vector3>* corners)
{
    ZM_FRAME();
    if (corners == nullptr || corners->Length() < 4)
    {
        Debug::LogError(zm::NewString("GetLocalCorners takes an array of at least four corners."));
        return;
    }
    // The rectangle is relative to the pivot. With minimum (-50, -20), width 100 and height 40 the
    // corners become (-50, -20), (-50, 20), (50, 20) and (50, -20).
    Rect r = get_rect();
    Vector3* corner = corners->Data();
    corner[0] = {r.m_XMin, r.m_YMin, 0.0f};
    corner[1] = {r.m_XMin, r.m_YMin + r.m_Height, 0.0f};
    corner[2] = {r.m_XMin + r.m_Width, r.m_YMin + r.m_Height, 0.0f};
    corner[3] = {r.m_XMin + r.m_Width, r.m_YMin, 0.0f};
}

void RectTransform::GetWorldCorners(zm::Array<Vector3>* corners)
{
    ZM_FRAME();
    // Tested here as well as in GetLocalCorners, so that the error names this method and the loop
    // below never runs on a null or short array.
    if (corners == nullptr || corners->Length() < 4)
    {
        Debug::LogError(zm::NewString("GetWorldCorners takes an array of at least four corners."));
        return;
    }
    // The caller's array doubles as the work space: it holds local corners first, then each entry
    // is replaced by its world position.
    GetLocalCorners(corners);
    for (int32_t i = 0; i < 4; ++i)
        corners->Data()[i] = TransformPoint(corners->Data()[i]);
}

void RectTransform::set_offsetMin(Vector2 value)
{
    ZM_FRAME();
    Vector2 sizeDelta = get_sizeDelta();
    Vector2 anchoredPosition = get_anchoredPosition();
    Vector2 pivot = get_pivot();
    // The lower corner lies at position minus size times pivot, and offset is how far it has to
    // move. With size 100, pivot 0.5 and position 0 it lies at -50; a value of -30 gives an offset
    // of 20.
    Vector2 offset = Vector2::Subtract(value, Vector2::Subtract(anchoredPosition, Vector2::Scale(sizeDelta, pivot)));
    // Moving the lower corner up shrinks the element by the same amount, and the position moves by
    // the share above the pivot. In the example size becomes 80 and position 10, so the lower
    // corner is at -30 and the upper one still at 50.
    set_sizeDelta(Vector2::Subtract(sizeDelta, offset));
    set_anchoredPosition(
        Vector2::Add(anchoredPosition, Vector2::Scale(offset, Vector2::Subtract(Vector2::One(), pivot))));
}

void RectTransform::set_offsetMax(Vector2 value)
{
    ZM_FRAME();
    Vector2 sizeDelta = get_sizeDelta();
    Vector2 anchoredPosition = get_anchoredPosition();
    Vector2 pivot = get_pivot();
    // The upper corner lies at position plus the part of the size above the pivot: with size 100,
    // pivot 0.5 and position 0, at 50.
    Vector2 upper = Vector2::Add(anchoredPosition, Vector2::Scale(sizeDelta, Vector2::Subtract(Vector2::One(), pivot)));
    Vector2 offset = Vector2::Subtract(value, upper);
    // Here the element grows by the offset and the position moves by the share below the pivot.
    // For a value of 70 the offset is 20, size becomes 120 and position 10, which leaves the lower
    // corner at -50.
    set_sizeDelta(Vector2::Add(sizeDelta, offset));
    set_anchoredPosition(Vector2::Add(anchoredPosition, Vector2::Scale(offset, pivot)));
}

void RectTransform::SetInsetAndSizeFromParentEdge(Edge edge, float inset, float size)
{
    ZM_FRAME();
    // Top and Bottom work on y (1), Left and Right on x (0). The other axis keeps its anchors,
    // size and position.
    int32_t axis = edge == Edge::Top || edge == Edge::Bottom ? 1 : 0;
    bool far = edge == Edge::Right || edge == Edge::Top;
    // Both anchors get this value on the axis. With no distance between them the size delta is the
    // size itself, which is why size can be stored unchanged below.
    float anchor = far ? 1.0f : 0.0f;
    Vector2 anchorMin = get_anchorMin();
    anchorMin.SetComponent(axis, anchor);
    set_anchorMin(anchorMin);
    Vector2 anchorMax = get_anchorMax();
    anchorMax.SetComponent(axis, anchor);
    set_anchorMax(anchorMax);
    Vector2 sizeDelta = get_sizeDelta();
    sizeDelta.SetComponent(axis, size);
    set_sizeDelta(sizeDelta);
    Vector2 anchoredPosition = get_anchoredPosition();
    float pivot = get_pivot().GetComponent(axis);
    // The position is that of the pivot, so the part of the size between pivot and edge is added
    // to the inset. With inset 10, size 100 and pivot 0.25, Left gives 10 + 25 = 35, while Right
    // gives -10 - 75 = -85, which puts the right side 10 inside the parent's edge.
    anchoredPosition.SetComponent(axis, far ? -inset - (1.0f - pivot) * size : inset + size * pivot);
    set_anchoredPosition(anchoredPosition);
}

void RectTransform::SetSizeWithCurrentAnchors(Axis axis, float size)
{
    ZM_FRAME();
    int32_t index = static_cast<int32_t>(axis);
    Vector2 sizeDelta = get_sizeDelta();
    // The size delta is what the element adds to the stretch between its anchors, so that stretch
    // is taken off. In a parent 800 wide with anchors 0.25 and 0.75 the stretch is 400, and a size
    // of 300 is stored as -100.
    float anchorSpan = get_anchorMax().GetComponent(index) - get_anchorMin().GetComponent(index);
    sizeDelta.SetComponent(index, size - GetParentSize().GetComponent(index) * anchorSpan);
    set_sizeDelta(sizeDelta);
}

// With a zero result SetSizeWithCurrentAnchors stores the wanted size as the size delta unchanged.
// That also happens under a parent of a class derived from RectTransform, as the class must match
// exactly.
Vector2 RectTransform::GetParentSize()
{
    ZM_FRAME();
    if (RectTransform* parent = AsLiveRectTransform(get_parent()))
        return parent->get_rect().GetSize();
    return Vector2::Zero();
}

bool RectTransformUtility::RectangleContainsScreenPoint(RectTransform* rect, Vector2 screenPoint, Camera* camera)
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(RectTransformUtility_INTERNAL_CALL_RectangleContainsScreenPoint)(rect, Engine(screenPoint), camera);
}

Vector2 RectTransformUtility::PixelAdjustPoint(Vector2 point, Transform* elementTransform, Canvas* canvas)
{
    ZM_FRAME();
    Vector2 output{};
    // The fourth argument selects the private overload, which makes the internal call and writes
    // into output.
    PixelAdjustPoint(point, elementTransform, canvas, output);
    return output;
}

void RectTransformUtility::PixelAdjustPoint(Vector2 point, Transform* elementTransform, Canvas* canvas, Vector2& output)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(RectTransformUtility_INTERNAL_CALL_PixelAdjustPoint)(Engine(point), elementTransform, canvas,
                                                                           Engine(output));
}

Rect RectTransformUtility::PixelAdjustRect(RectTransform* rectTransform, Canvas* canvas)
{
    ZM_FRAME();
    // This native returns the engine's rectangle by value instead of filling a managed one, so its
    // four fields are carried over through Construct.
    Rectf r = ZM_INTERNAL_CALL(RectTransformUtility_PixelAdjustRect)(rectTransform, canvas);
    Rect value;
    value.Construct(r.x, r.y, r.width, r.height);
    return value;
}

Ray RectTransformUtility::ScreenPointToRay(Camera* camera, Vector2 screenPoint)
{
    ZM_FRAME();
    Vector3 point{screenPoint.x, screenPoint.y, 0.0f};
    if (ZentuEngine::Object::IsAlive(camera))
        return camera->ScreenPointToRay(point);
    Ray ray;
    // Screen point (320, 240) gives a ray from (320, 240, -100) along +z, which reaches z 0 after
    // 100 units.
    ray.Construct({point.x, point.y, point.z - 100.0f}, {0.0f, 0.0f, 1.0f});
    return ray;
}

bool RectTransformUtility::ScreenPointToWorldPointInRectangle(RectTransform* rect, Vector2 screenPoint, Camera* camera,
                                                              Vector3& worldPoint)
{
    ZM_FRAME();
    // Cleared before anything can fail, so a miss leaves zero rather than the caller's old value.
    worldPoint = Vector3::Zero();
    Ray ray = ScreenPointToRay(camera, screenPoint);
    zm::NotNull(rect);
    Plane plane;
    // The plane goes through the element's position and faces along its own -z axis, turned by its
    // world rotation. It has no borders: a point beside the rectangle still counts as a hit, and
    // RectangleContainsScreenPoint is the test that respects the edges.
    plane.Construct(rect->get_rotation() * Vector3{0.0f, 0.0f, -1.0f}, rect->get_position());
    float enter = 0.0f;
    if (!plane.Raycast(ray, enter))
        return false;
    // enter is the distance along the ray. Without a camera, an unrotated element at z 0 is met at
    // 100, so the world point has the screen point's x and y.
    worldPoint = ray.GetPoint(enter);
    return true;
}

bool RectTransformUtility::ScreenPointToLocalPointInRectangle(RectTransform* rect, Vector2 screenPoint, Camera* camera,
                                                              Vector2& localPoint)
{
    ZM_FRAME();
    localPoint = Vector2::Zero();
    Vector3 worldPoint{};
    if (!ScreenPointToWorldPointInRectangle(rect, screenPoint, camera, worldPoint))
        return false;
    // rect needs no null check of its own here, as the world point call has made it. The hit lies
    // on the element's plane, so dropping z loses nothing.
    Vector3 local = rect->InverseTransformPoint(worldPoint);
    localPoint = {local.x, local.y};
    return true;
}

void RectTransformUtility::FlipLayoutOnAxis(RectTransform* rect, Axis axis, bool keepPositioning, bool recursive)
{
    ZM_FRAME();
    if (!ZentuEngine::Object::IsAlive(rect))
        return;
    // Children are always flipped with keepPositioning false, whatever the caller passed; the flag
    // spares only the element the call started on.
    if (recursive)
        FlipChildren(rect, [axis](RectTransform* child) { FlipLayoutOnAxis(child, axis, false, true); });
    int32_t index = static_cast<int32_t>(axis);
    Vector2 pivot = rect->get_pivot();
    // The pivot is mirrored even when the position is kept: 0.25 becomes 0.75.
    pivot.SetComponent(index, 1.0f - pivot.GetComponent(index));
    rect->set_pivot(pivot);
    if (keepPositioning)
        return;
    Vector2 anchoredPosition = rect->get_anchoredPosition();
    anchoredPosition.SetComponent(index, -anchoredPosition.GetComponent(index));
    rect->set_anchoredPosition(anchoredPosition);
    Vector2 anchorMin = rect->get_anchorMin();
    Vector2 anchorMax = rect->get_anchorMax();
    // The old lower anchor is saved because anchorMin is overwritten before anchorMax needs it.
    // Each new anchor comes from the opposite old one, which keeps the minimum below the maximum:
    // 0.2 and 0.5 become 0.5 and 0.8.
    float lower = anchorMin.GetComponent(index);
    anchorMin.SetComponent(index, 1.0f - anchorMax.GetComponent(index));
    anchorMax.SetComponent(index, 1.0f - lower);
    rect->set_anchorMin(anchorMin);
    rect->set_anchorMax(anchorMax);
}

void RectTransformUtility::FlipLayoutAxes(RectTransform* rect, bool keepPositioning, bool recursive)
{
    ZM_FRAME();
    if (!ZentuEngine::Object::IsAlive(rect))
        return;
    // As in FlipLayoutOnAxis, the children also swap position and anchors, even if this element
    // keeps its own.
    if (recursive)
        FlipChildren(rect, [](RectTransform* child) { FlipLayoutAxes(child, false, true); });
    rect->set_pivot(GetTransposed(rect->get_pivot()));
    // The size swaps whether or not the position is kept, so (200, 50) becomes (50, 200).
    rect->set_sizeDelta(GetTransposed(rect->get_sizeDelta()));
    if (keepPositioning)
        return;
    rect->set_anchoredPosition(GetTransposed(rect->get_anchoredPosition()));
    rect->set_anchorMin(GetTransposed(rect->get_anchorMin()));
    rect->set_anchorMax(GetTransposed(rect->get_anchorMax()));
}

// The enums and classes are registered under their script names from here on.
ZM_DEFINE_ENUM(Edge, ZentuEngineImage, "ZentuEngine", "Edge")
ZM_DEFINE_ENUM(Axis, ZentuEngineImage, "ZentuEngine", "Axis")

ZM_BEGIN_CLASS(ReapplyDrivenProperties, ZentuEngineImage, "ZentuEngine", "ReapplyDrivenProperties")
    ZM_NESTED_IN(RectTransform)
    ZM_METHOD(NativeCall, zm::MethodAttr::Assembly)
ZM_END_CLASS()

ZM_BEGIN_CLASS(RectTransform, ZentuEngineImage, "ZentuEngine", "RectTransform")
    ZM_STATIC_FIELD(reapplyDrivenProperties, zm::FieldAttr::Private)
    ZM_CTOR(ctor)
    ZM_METHOD(add_reapplyDrivenProperties, zm::MethodAttr::Public | zm::MethodAttr::SpecialName)
    ZM_METHOD(remove_reapplyDrivenProperties, zm::MethodAttr::Public | zm::MethodAttr::SpecialName)
    ZM_PROPERTY_GET(rect, zm::MethodAttr::Public)
    ZM_PROPERTY(anchorMin, zm::MethodAttr::Public)
    ZM_PROPERTY(anchorMax, zm::MethodAttr::Public)
    ZM_PROPERTY(anchoredPosition, zm::MethodAttr::Public)
    ZM_PROPERTY(sizeDelta, zm::MethodAttr::Public)
    ZM_PROPERTY(pivot, zm::MethodAttr::Public)
    ZM_METHOD(SendReapplyDrivenProperties, zm::MethodAttr::Assembly)
    ZM_METHOD(GetLocalCorners, zm::MethodAttr::Public)
    ZM_METHOD(GetWorldCorners, zm::MethodAttr::Public)
    ZM_METHOD(set_offsetMin, zm::MethodAttr::Public | zm::MethodAttr::SpecialName)
    ZM_METHOD(set_offsetMax, zm::MethodAttr::Public | zm::MethodAttr::SpecialName)
    ZM_METHOD(SetInsetAndSizeFromParentEdge, zm::MethodAttr::Public)
    ZM_METHOD(SetSizeWithCurrentAnchors, zm::MethodAttr::Public)
    ZM_METHOD(GetParentSize, zm::MethodAttr::Private)
ZM_END_CLASS()

ZM_BEGIN_VALUE_TYPE(DrivenPropertiesTracker, ZentuEngineImage, "ZentuEngine", "DrivenPropertiesTracker")
ZM_END_CLASS()

using PixelAdjustPointResult = Vector2(Vector2, Transform*, Canvas*);
using PixelAdjustPointOutput = void(Vector2, Transform*, Canvas*, Vector2&);

// Both PixelAdjustPoint overloads are registered, told apart by the two function types above;
// those must follow any change to the declarations.
ZM_BEGIN_CLASS(RectTransformUtility, ZentuEngineImage, "ZentuEngine", "RectTransformUtility")
    ZM_METHOD(RectangleContainsScreenPoint, zm::MethodAttr::Public)
    ZM_STATIC_METHOD_OVERLOAD(PixelAdjustPoint, PixelAdjustPointResult, zm::MethodAttr::Public)
    ZM_STATIC_METHOD_OVERLOAD(PixelAdjustPoint, PixelAdjustPointOutput, zm::MethodAttr::Private)
    ZM_METHOD(PixelAdjustRect, zm::MethodAttr::Public)
    ZM_METHOD(ScreenPointToRay, zm::MethodAttr::Public)
    ZM_METHOD(ScreenPointToWorldPointInRectangle, zm::MethodAttr::Public)
    ZM_METHOD(ScreenPointToLocalPointInRectangle, zm::MethodAttr::Public)
    ZM_METHOD(FlipLayoutOnAxis, zm::MethodAttr::Public)
    ZM_METHOD(FlipLayoutAxes, zm::MethodAttr::Public)
    ZM_METHOD(GetTransposed, zm::MethodAttr::Private)
ZM_END_CLASS()
} // namespace ZentuEngine

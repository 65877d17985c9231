/*
 * Computes a rectangle and a local position from anchors, anchored position, size delta and pivot,
 * and keeps them in step in both directions. A setter stores its value and runs UpdateAndNotify,
 * which lays out this element first and then its descendants, since each child reads its parent's
 * cached rectangle. Dimension messages go out in the opposite order, deepest element first. A
 * position change from outside arrives in OnTransformChanged and is turned into an anchored
 * position, while moves made by the layout itself carry an internal mark that stops them from
 * coming back.
 */
#include "Runtime/Objects/Transform/RectTransform.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Objects/Messages.h"
#include "Runtime/Objects/ScriptComponentHooks.h"
#include "Runtime/Objects/Transform/MathSerializeTraits.h"
#include "Runtime/Serialization/FieldRenameTable.h"

namespace
{
const Vector2f kDefaultAnchor(0.5f, 0.5f);
const Vector2f kDefaultSizeDelta(100.0f, 100.0f);
const Vector2f kDefaultPivot(0.5f, 0.5f);

// While this is null, ResetAfterAdd falls back to a size of 1 by 1.
SpriteRendererSpriteQuery s_SpriteQuery = nullptr;

// The setters' tolerance: relative for large values, absolute near zero.
bool ApproximatelyEqual(float a, float b)
{
    // The two limits meet at a magnitude of 80: at 10 the tolerance is 8e-5, at 1000 it is 0.001.
    float tolerance = std::max(1e-6f * std::max(std::fabs(a), std::fabs(b)), 8e-5f);
    return std::fabs(a - b) < tolerance;
}

void SendDimensionsChanged(RectTransform& rect)
{
    MessageData data;
    rect.SendMessageToGameObject(kOnRectTransformDimensionsChange, data);
}

void HandleTransformChanged(void* receiver, int, MessageData& data)
{
    // The cast relies on the handler being registered for the RectTransform class.
    static_cast<RectTransform*>(receiver)->OnTransformChanged(data.GetInt());
}

void InitializeRectTransformClass()
{
    RegisterRenamedField("RectTransform", "m_Position", "m_AnchoredPosition");
    RegisterRectTransformMessageHandlers();
}
} // namespace

RectTransform::RectTransform(MemoryLabel label, ObjectCreationMode mode)
    : Transform(label, mode), m_AnchorMin(kDefaultAnchor), m_AnchorMax(kDefaultAnchor), m_SizeDelta(kDefaultSizeDelta),
      m_Pivot(kDefaultPivot)
{
    m_HasChangedInterest = true;
}

void RectTransform::Awake(AwakeMode mode)
{
    Transform::Awake(mode);
    UpdateAndNotify();
    SendReapplyDrivenProperties();
}

void RectTransform::Reset()
{
    Transform::Reset();
    // Assigned directly rather than through the setters, so no layout runs and no message is sent
    // here.
    m_AnchorMin = kDefaultAnchor;
    m_AnchorMax = kDefaultAnchor;
    m_AnchoredPosition = Vector2f();
    m_SizeDelta = kDefaultSizeDelta;
    m_Pivot = kDefaultPivot;
}

void RectTransform::ResetAfterAdd()
{
    GameObject* gameObject = GetGameObjectPtr();
    Component* renderer = gameObject != nullptr ? gameObject->FindComponentByClassID(kClassSpriteRenderer) : nullptr;
    if (renderer == nullptr)
        return;
    SpriteGeometry sprite;
    if (s_SpriteQuery == nullptr || !s_SpriteQuery(*renderer, sprite))
    {
        SetSizeDelta(Vector2f(1.0f, 1.0f));
        return;
    }
    // Pixels to world units: 200 pixels at 100 per unit give a width of 2.
    float width = sprite.rectWidth / sprite.pixelsPerUnit;
    float height = sprite.rectHeight / sprite.pixelsPerUnit;
    SetSizeDelta(Vector2f(width, height));
    // A zero width or height would divide by zero below, so the pivot is then left alone. With
    // width 2, extent 1 and centre 0.5, the pivot x is (1 - 0.5) / 2 = 0.25.
    if (width != 0.0f && height != 0.0f)
    {
        // The sprite's origin inside its rectangle.
        SetPivot(Vector2f((sprite.boundsExtents.x - sprite.boundsCenter.x) / width,
                          (sprite.boundsExtents.y - sprite.boundsCenter.y) / height));
    }
}

void RectTransform::SetMessageInterest(uint32_t)
{
    m_HasChangedInterest = true;
}

void RectTransform::Deactivate(int mode)
{
    Transform::Deactivate(mode);
    if (mode == 1)
    {
        MessageData data;
        BroadcastMessageToHierarchy(kOnRectTransformRemoved, data);
    }
    SendReapplyDrivenProperties();
}

const Rectf& RectTransform::GetRect()
{
    // Four zeros stand for "not laid out yet", so a rectangle that really is all zero is computed
    // on each call. The layout can move the local position and send OnTransformChanged, even from
    // this getter.
    if (m_Rect.x == 0.0f && m_Rect.y == 0.0f && m_Rect.width == 0.0f && m_Rect.height == 0.0f)
        UpdateLayout();
    return m_Rect;
}

// The stored reference must be one of this element's layout fields, as the layout that follows
// reads the new value from there.
void RectTransform::SetValue(Vector2f& stored, const Vector2f& value)
{
    if (ApproximatelyEqual(value.x, stored.x) && ApproximatelyEqual(value.y, stored.y))
        return;
    stored = value;
    UpdateAndNotify();
}

void RectTransform::SetAnchorMin(const Vector2f& value)
{
    SetValue(m_AnchorMin, value);
}
void RectTransform::SetAnchorMax(const Vector2f& value)
{
    SetValue(m_AnchorMax, value);
}
void RectTransform::SetAnchoredPosition(const Vector2f& value)
{
    SetValue(m_AnchoredPosition, value);
}
void RectTransform::SetSizeDelta(const Vector2f& value)
{
    SetValue(m_SizeDelta, value);
}
void RectTransform::SetPivot(const Vector2f& value)
{
    SetValue(m_Pivot, value);
}

// Works in the parent's local space and asks the parent for its rectangle, which may lay out
// ancestors first. In x, with a parent from -100 to 100, anchors 0.25 and 0.75, anchored position
// 5, size delta 20 and pivot 0.5: the anchors fall at -50 and 50, the corner at -50 + 5 - 10 =
// -55, the size is 120 and the pivot point 5.
RectTransform::Layout RectTransform::ComputeLayout()
{
    Rectf parent;
    if (RectTransform* parentRect = AsRectTransform(GetParent()))
        parent = parentRect->GetRect();
    Vector2f origin(parent.x, parent.y);
    Vector2f extent(parent.width, parent.height);
    Vector2f anchor0 = origin + Scale(extent, m_AnchorMin);
    Vector2f anchor1 = origin + Scale(extent, m_AnchorMax);

    Layout layout;
    layout.corner = anchor0 + m_AnchoredPosition - Scale(m_SizeDelta, m_Pivot);
    layout.size = anchor1 - anchor0 + m_SizeDelta;
    layout.pivotPoint = layout.corner + Scale(layout.size, m_Pivot);
    return layout;
}

uint32_t RectTransform::UpdateLayout()
{
    Layout layout = ComputeLayout();
    uint32_t result = 0;
    if (m_LocalPosition.x != layout.pivotPoint.x || m_LocalPosition.y != layout.pivotPoint.y)
    {
        // Written straight into the field, so the pending change and the message have to be raised
        // by hand; z is left as it is.
        m_LocalPosition.x = layout.pivotPoint.x;
        m_LocalPosition.y = layout.pivotPoint.y;
        m_PendingChanges |= kPositionChanged;
        // Marked internal so that this element's own handler does not turn it back into anchors.
        SendTransformChanged(kPositionChanged | kInternalRefresh);
        result |= kLocalPositionMoved;
    }
    // Relative to the pivot, -55 - 5 = -60 in the example above. Rounding aside, a new anchored
    // position therefore moves the element without changing its rectangle.
    Vector2f corner = layout.corner - layout.pivotPoint;
    Rectf rect{corner.x, corner.y, layout.size.x, layout.size.y};
    if (rect != m_Rect)
    {
        m_Rect = rect;
        result |= kRectChanged;
    }
    return result;
}

void RectTransform::UpdateAndNotify()
{
    // Children depend only on this rectangle, so a mere move needs no layout below.
    if ((UpdateLayout() & kRectChanged) == 0)
        return;
    UpdateDescendants();
    SendDimensionsChanged(*this);
}

void RectTransform::UpdateDescendants()
{
    const TransformList& children = GetChildren();
    for (size_t i = 0; i < children.size(); ++i)
    {
        RectTransform* child = AsRectTransform(children[i]);
        // The walk stops at a child that is no RectTransform or whose rectangle stayed the same;
        // nothing beneath it is visited.
        if (child == nullptr || (child->UpdateLayout() & kRectChanged) == 0)
            continue;
        child->UpdateDescendants();
        SendDimensionsChanged(*child);
    }
}

void RectTransform::OnTransformChanged(int changeBits)
{
    // A new parent brings another rectangle to measure the anchors against, so the anchored values
    // stay and the layout is redone.
    if (changeBits & kParentChanged)
    {
        UpdateAndNotify();
        return;
    }
    if ((changeBits & (kPositionChanged | kInternalRefresh | kSiblingOrderChanged)) != kPositionChanged)
        return;
    Layout layout = ComputeLayout();
    Vector2f local(m_LocalPosition.x, m_LocalPosition.y);
    // Adds the distance between the actual and the computed position. If the layout gives x = 5
    // with anchored position 5 and a script moves x to 12, the result is 5 + 12 - 5 = 12.
    SetAnchoredPosition(m_AnchoredPosition + local - layout.pivotPoint);
}

void RectTransform::SendReapplyDrivenProperties()
{
    if (HasManagerInSlot(kMonoManagerSlot))
        SendReapplyDrivenPropertiesToScripts(this);
}

// Must run while the old parent is still set, since both values depend on it.
void RectTransform::RememberForReparent()
{
    m_RememberedRect = GetRect();
    m_RememberedWorldPosition = GetPosition();
}

void RectTransform::RestoreAfterReparent()
{
    // Brings the rectangle up to date under the new parent before sizes are compared: a remembered
    // width of 100 against 160 now lowers the size delta by 60.
    UpdateLayout();
    m_SizeDelta = m_SizeDelta + Vector2f(m_RememberedRect.width - m_Rect.width, m_RememberedRect.height - m_Rect.height);
    // The corrected size can shift the pivot point, so the position is measured only after this
    // second layout.
    UpdateLayout();
    Vector3f moved = m_RememberedWorldPosition - GetPosition();
    Transform* space = GetParent() != nullptr ? GetParent() : this;
    // Converted as a direction, without translation, because it is a displacement and not a point.
    Vector3f local = space->GetWorldToLocalMatrix().MultiplyVector3(moved);
    m_AnchoredPosition = m_AnchoredPosition + Vector2f(local.x, local.y);
    UpdateAndNotify();
}

RectTransform* AsRectTransform(Transform* transform)
{
    return CastObjectTo<RectTransform>(transform);
}

void SetSpriteRendererSpriteQuery(SpriteRendererSpriteQuery query)
{
    s_SpriteQuery = query;
}

void RegisterRectTransformMessageHandlers()
{
    // The int parameter declared here is what HandleTransformChanged reads as the change bits.
    RegisterMessageHandler(kClassRectTransform, kOnTransformChanged, &HandleTransformChanged,
                           MessageIdentifier::kParameterInt);
}

template <class TransferFunction>
void RectTransform::Transfer(TransferFunction& transfer)
{
    // Reading fills the fields without a layout; Awake runs it afterwards.
    Super::Transfer(transfer);
    transfer.Transfer(m_AnchorMin, "m_AnchorMin");
    transfer.Transfer(m_AnchorMax, "m_AnchorMax");
    transfer.Transfer(m_AnchoredPosition, "m_AnchoredPosition");
    transfer.Transfer(m_SizeDelta, "m_SizeDelta");
    transfer.Transfer(m_Pivot, "m_Pivot");
}
ZENTU_IMPLEMENT_OBJECT_TRANSFERS(RectTransform)

void AttachRectTransformClass()
{
    // The initialise callback is needed for the field rename and the message handler.
    AttachClassImplementation(kClassRectTransform, {&ProduceClassInstance<RectTransform>, int(sizeof(RectTransform)),
                                                    &InitializeRectTransformClass, nullptr, nullptr});
}

#pragma once
// RectTransform: the Transform of user-interface elements (class ID 224). Besides the local position,
// rotation and scale it lays out a rectangle inside its parent's rectangle: two anchors given as
// fractions of the parent's rectangle, the pivot's offset from the anchors (anchored position), a size
// difference (size delta) and a pivot given as fractions of its own size. From these it keeps its
// local x and y and its rectangle up to date, tells its game object and its descendants when their
// dimensions change (OnRectTransformDimensionsChange), and turns a move of its position from outside
// (a script, animation, physics) back into anchored values.
//
// Main thread only. The setters treat values within max(1e-6 x magnitude, 8e-5) of the stored ones as
// unchanged; a change costs a layout of this element and of its RectTransform descendants whose
// rectangles change.
#include <cstdint>

#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Transform/Vector2.h"

class RectTransform;
ZENTU_OBJECT_CLASS_TRAITS(RectTransform)

class RectTransform : public Transform
{
    // Serialized: Transform's fields, then m_AnchorMin, m_AnchorMax, m_AnchoredPosition, m_SizeDelta
    // and m_Pivot ("Vector2f"). The cached rectangle is not stored. Files that store the anchored
    // position as m_Position are read through a field rename.
    ZENTU_DECLARE_OBJECT_TRANSFERS(RectTransform, Transform)

public:
    // Bits UpdateLayout answers.
    enum LayoutChange : uint32_t
    {
        kLocalPositionMoved = 1,
        kRectChanged = 2
    };

    RectTransform(MemoryLabel label, ObjectCreationMode mode);

    int GetClassIDVirtual() const override { return kClassRectTransform; }
    // Transform's awake, then a layout with notification and the managed driven-properties call.
    void Awake(AwakeMode mode) override;
    // Transform's reset, then the default anchors, anchored position, size delta and pivot.
    void Reset() override;
    // Fits the rectangle to the sprite of a SpriteRenderer on the same game object.
    void ResetAfterAdd() override;
    // Always interested: the layout needs every OnTransformChanged.
    void SetMessageInterest(uint32_t mask) override;
    // Removal from an active game object (mode 1) broadcasts OnRectTransformRemoved to the hierarchy.
    void Deactivate(int mode) override;

    // The cached rectangle in the element's own space: (x, y) is the lower-left corner relative to the
    // pivot. Laid out first when all four values are 0.
    const Rectf& GetRect();

    const Vector2f& GetAnchorMin() const { return m_AnchorMin; }
    const Vector2f& GetAnchorMax() const { return m_AnchorMax; }
    const Vector2f& GetAnchoredPosition() const { return m_AnchoredPosition; }
    const Vector2f& GetSizeDelta() const { return m_SizeDelta; }
    const Vector2f& GetPivot() const { return m_Pivot; }
    void SetAnchorMin(const Vector2f& value);
    void SetAnchorMax(const Vector2f& value);
    void SetAnchoredPosition(const Vector2f& value);
    void SetSizeDelta(const Vector2f& value);
    void SetPivot(const Vector2f& value);

    // Recomputes the local x and y and the rectangle from the parent's rectangle; LayoutChange bits.
    uint32_t UpdateLayout();
    // UpdateLayout; when the rectangle changed, lays out the RectTransform descendants and sends
    // OnRectTransformDimensionsChange to this game object.
    void UpdateAndNotify();
    // The handler of OnTransformChanged.
    void OnTransformChanged(int changeBits);
    // Calls the managed RectTransform.SendReapplyDrivenProperties with this element, when scripting runs.
    void SendReapplyDrivenProperties();

    // Driven properties are kept nowhere in this system.
    void SetDrivenByObject(Object*) {}
    void SetDrivenProperties(uint32_t) {}
    Object* GetDrivenByObject() const { return nullptr; }

    // Around a re-parenting that keeps world values (Transform::SetParent): the element keeps its size
    // and its world position.
    void RememberForReparent();
    void RestoreAfterReparent();

private:
    struct Layout
    {
        Vector2f corner;
        Vector2f size;
        Vector2f pivotPoint;
    };
    Layout ComputeLayout();
    void SetValue(Vector2f& stored, const Vector2f& value);
    void UpdateDescendants();

    Rectf m_Rect;
    Vector2f m_AnchorMin;
    Vector2f m_AnchorMax;
    Vector2f m_AnchoredPosition;
    Vector2f m_SizeDelta;
    Vector2f m_Pivot;
    Rectf m_RememberedRect;
    Vector3f m_RememberedWorldPosition;
};

// The transform itself when its class is or derives from RectTransform, else null (also for null).
RectTransform* AsRectTransform(Transform* transform);

// What RectTransform reads of a SpriteRenderer's sprite, until the sprite classes exist: the sprite's
// rectangle in pixels, its pixels per unit and its bounds (centre and extents in world units).
struct SpriteGeometry
{
    float rectWidth;
    float rectHeight;
    float pixelsPerUnit;
    Vector3f boundsCenter;
    Vector3f boundsExtents;
};
// False when the renderer shows no sprite. Without a query installed no renderer shows one.
typedef bool (*SpriteRendererSpriteQuery)(Component& spriteRenderer, SpriteGeometry& out);
void SetSpriteRendererSpriteQuery(SpriteRendererSpriteQuery query);

// Registers the OnTransformChanged handler of class 224 (the class's initialise callback does it).
void RegisterRectTransformMessageHandlers();
void AttachRectTransformClass();

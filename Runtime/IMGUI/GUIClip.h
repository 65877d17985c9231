#pragma once
// GUIClip: the GUI's nested coordinate spaces. Each record is a rectangle that clips drawing and
// whose top-left corner, shifted by a scroll offset, is the local origin; the GUI matrix transforms
// all GUI drawing and mouse input. Every change of the top record converts the current event's mouse
// into local coordinates and, while repainting, sets the device's projection and the clip transform
// that masks drawing outside the visible rectangle.
//
// Lives inside the GUIState; main thread only. Push and pop do not allocate once the stack has
// grown to its deepest nesting.
#include <vector>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Objects/Transform/Vector2.h"

struct GUIState;
struct NativeInputEvent;

struct GUIClipRecord
{
    Rectf physicalRect; // absolute, already cut by the parent
    Rectf rect;         // as pushed, in the parent's local coordinates
    Vector2f scrollOffset;
    Vector2f accumulatedScroll;
    Vector2f renderOffset;
};

class GUIClip
{
public:
    explicit GUIClip(GUIState& owner);

    // The start of a GUI call: identity matrix, the mouse taken from the event, the root record.
    void Begin(NativeInputEvent& event);
    // The end of a GUI call: checks the balance and gives the event back its absolute mouse.
    void End(NativeInputEvent& event);
    void Push(const Rectf& screenRect, const Vector2f& scrollOffset, const Vector2f& renderOffset, bool resetOffset);
    void Pop();
    void SetMatrix(const Matrix4x4f& matrix);
    // An absolute point in the top record's local coordinates; (0, 0) with an empty stack.
    Vector2f Unclip(const Vector2f& absolute) const;
    // Narrows (or restores) the drawing clip to a rectangle in local coordinates.
    void SetClipRect(const Rectf& rect);
    // Drops every record (a GUI call that ended with an exception) and gives the event back its
    // absolute mouse.
    void Reset(NativeInputEvent& event);

    bool IsEmpty() const { return m_Stack.empty(); }
    size_t GetDepth() const { return m_Stack.size(); }
    const GUIClipRecord& GetTop() const { return m_Stack.back(); }
    const Matrix4x4f& GetMatrix() const { return m_Matrix; }
    const Rectf& GetVisibleRect() const { return m_VisibleRect; }
    bool IsMouseInsideClip() const { return m_MouseInsideClip != 0; }
    // Maps local points to clip-texture coordinates: the clip rectangle to 1/16..15/16.
    const Matrix4x4f& GetClipTransform() const { return m_ClipTransform; }
    const Rectf& GetClipRect() const { return m_ClipRect; }
    // False when the clip rectangle has no width or height: draws then have nothing to show.
    bool IsClipVisible() const { return m_ClipRect.width > 0.0f && m_ClipRect.height > 0.0f; }
    // Hands the clip transform to the device before a clipped draw; false when the clip shows nothing,
    // so the draw is skipped (its transform would hold infinities, and edge texels would sample at NaN).
    bool PrepareClippedDraw() const;

private:
    void Apply();
    void UpdateMouse(NativeInputEvent& event, const GUIClipRecord& top);
    void RestoreAbsoluteMouse(NativeInputEvent& event) const;
    void SetUpDrawing(const GUIClipRecord& top);
    // The matrix applied to (x, y, 0, 1), divided by w; (0, 0) when w is about 0.
    static Vector2f Project(const Matrix4x4f& matrix, const Vector2f& point);

    GUIState& m_Owner;
    std::vector<GUIClipRecord> m_Stack;
    Matrix4x4f m_Matrix;
    Matrix4x4f m_InverseMatrix;
    Vector2f m_AbsoluteMousePosition;
    Vector2f m_AbsoluteLastMousePosition;
    Rectf m_VisibleRect;
    int32_t m_MouseInsideClip = 0;
    Matrix4x4f m_ClipTransform;
    Rectf m_ClipRect;
};

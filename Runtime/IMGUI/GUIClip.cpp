/*
 * Keeps the stack of nested clip rectangles of a GUI pass and derives from its top the local mouse
 * position, the visible rectangle and, on repaint, the device matrices and clip transform. Begin
 * saves the absolute mouse and pushes the root record; after that Push, Pop and SetMatrix change
 * the state and call Apply, which rewrites the mouse fields of the owner's current event. End and
 * Reset write the absolute mouse back. Apply reads the top record and the current event without a
 * test, so both must exist.
 */
#include "Runtime/IMGUI/GUIClip.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/Camera/GUIElementList.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/Player/NativeInputEvent.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{
// Large enough to hold any screen: local coordinates equal absolute ones under it.
const GUIClipRecord kRootRecord = {
    {-10000, -10000, 40000, 40000}, {-10000, -10000, 40000, 40000}, {10000, 10000}, {0, 0}, {0, 0}};

// The clip texture is 16 texels wide with a border texel of 0 on each side: the visible rectangle
// maps onto the inner 14.
constexpr float kClipTextureInset = 1.0f / 16.0f;
constexpr float kClipTextureSpan = 14.0f / 16.0f;

Vector2f MousePosition(const NativeInputEvent& event)
{
    return Vector2f(event.mousePositionX, event.mousePositionY);
}
} // namespace

GUIClip::GUIClip(GUIState& owner) : m_Owner(owner)
{
    m_Matrix.SetIdentity();
    m_InverseMatrix.SetIdentity();
    m_ClipTransform.SetIdentity();
}

void GUIClip::Begin(NativeInputEvent& event)
{
    // Saved before Apply overwrites the event with local values; each later update starts from
    // these again, so conversions do not pile up.
    m_AbsoluteMousePosition = MousePosition(event);
    // With the mouse at x 100 and a delta of 5, the last position is 95.
    m_AbsoluteLastMousePosition = m_AbsoluteMousePosition - Vector2f(event.mouseDeltaX, event.mouseDeltaY);
    m_Matrix.SetIdentity();
    m_InverseMatrix.SetIdentity();
    m_Stack.clear();
    m_Stack.push_back(kRootRecord);
    Apply();
}

void GUIClip::End(NativeInputEvent& event)
{
    // For these two types an unbalanced stack is not reported, though the stack and mouse are
    // handled as usual.
    const bool ignored = event.type == NativeInputEvent::kDefaultType || event.type == kUsedEventType;
    if (m_Stack.empty())
    {
        if (!ignored)
            ErrorString("GUI Error: You are popping more GUIClips than you are pushing. Make sure they are balanced)");
        return;
    }
    if (!ignored && m_Stack.size() > 1)
        ErrorString("GUI Error: You are pushing more GUIClips than you are popping. Make sure they are balanced)");
    m_Stack.pop_back();
    RestoreAbsoluteMouse(event);
}

void GUIClip::Reset(NativeInputEvent& event)
{
    m_Stack.clear();
    RestoreAbsoluteMouse(event);
}

void GUIClip::RestoreAbsoluteMouse(NativeInputEvent& event) const
{
    event.mousePositionX = m_AbsoluteMousePosition.x;
    event.mousePositionY = m_AbsoluteMousePosition.y;
    event.mouseDeltaX = m_AbsoluteMousePosition.x - m_AbsoluteLastMousePosition.x;
    event.mouseDeltaY = m_AbsoluteMousePosition.y - m_AbsoluteLastMousePosition.y;
}

void GUIClip::Push(const Rectf& r, const Vector2f& scrollOffset, const Vector2f& renderOffset, bool resetOffset)
{
    if (m_Stack.empty())
    {
        ErrorString("GUIClip pushing empty stack not allowed.");
        return;
    }
    // Points into m_Stack, so it must not be used after push_back, which may move the records.
    const GUIClipRecord& parent = m_Stack.back();
    const Rectf& p = parent.physicalRect;
    // From parent-local to physical coordinates. With a parent at physical x 10, width 100 and
    // scroll 0, a rectangle at x -20 of width 50 gets ux = -10. It is cut to physical x 10, width
    // 30, and its scroll becomes -20, so its visible part starts at local x 20.
    const float ux = r.x + p.x + parent.scrollOffset.x;
    const float uy = r.y + p.y + parent.scrollOffset.y;

    GUIClipRecord record;
    record.rect = r;
    record.physicalRect.x = std::max(ux, p.x);
    record.physicalRect.y = std::max(uy, p.y);
    const float right = std::min(ux + r.width, p.x + p.width);
    const float bottom = std::min(uy + r.height, p.y + p.height);
    // The inner max keeps the width from going negative: a rectangle wholly to the right of its
    // parent gets width 0.
    record.physicalRect.width = std::max(record.physicalRect.x, right) - record.physicalRect.x;
    record.physicalRect.height = std::max(record.physicalRect.y, bottom) - record.physicalRect.y;
    // The part cut off by the parent moves into the scroll, so that local coordinates stay put.
    record.scrollOffset.x = ux < p.x ? scrollOffset.x + (ux - p.x) : scrollOffset.x;
    record.scrollOffset.y = uy < p.y ? scrollOffset.y + (uy - p.y) : scrollOffset.y;
    record.accumulatedScroll = record.scrollOffset + parent.accumulatedScroll;
    const Vector2f physicalPosition(record.physicalRect.x, record.physicalRect.y);
    // On a reset the cut cancels out: in the example above, scroll -20 plus physical x 10 gives
    // -10, the uncut position.
    record.renderOffset =
        resetOffset ? record.scrollOffset + physicalPosition + renderOffset : parent.renderOffset + renderOffset;
    m_Stack.push_back(record);
    Apply();
}

void GUIClip::Pop()
{
    // The root record may not be popped here; End removes it.
    if (m_Stack.size() < 2)
    {
        ErrorString("Invalid GUIClip stack popping");
        return;
    }
    m_Stack.pop_back();
    Apply();
}

void GUIClip::SetMatrix(const Matrix4x4f& matrix)
{
    // Inverted into a local first, so that a singular matrix leaves both members as they were and
    // still matching.
    Matrix4x4f inverse;
    if (!InvertMatrixFull(matrix, inverse))
    {
        ErrorString("Ignoring invalid matrix assinged to GUI.matrix - the matrix needs to be invertible. Did you "
                    "scale by 0 on Z-axis?");
        return;
    }
    m_Matrix = matrix;
    m_InverseMatrix = inverse;
    // With an empty stack there is no top record to apply; the matrix is only stored, and Begin
    // sets it back to identity.
    if (!m_Stack.empty())
        Apply();
}

Vector2f GUIClip::Project(const Matrix4x4f& m, const Vector2f& point)
{
    // Transforms the point as (x, y, 0, 1) and divides by w, which is why the third column is not
    // read. A w close to zero gives the origin instead of a huge or infinite result.
    const float x = m.Get(0, 0) * point.x + m.Get(0, 1) * point.y + m.Get(0, 3);
    const float y = m.Get(1, 0) * point.x + m.Get(1, 1) * point.y + m.Get(1, 3);
    const float w = m.Get(3, 0) * point.x + m.Get(3, 1) * point.y + m.Get(3, 3);
    if (std::fabs(w) <= 1e-7f)
        return Vector2f(0, 0);
    return Vector2f(x / w, y / w);
}

Vector2f GUIClip::Unclip(const Vector2f& absolute) const
{
    if (m_Stack.empty())
        return Vector2f(0, 0);
    const GUIClipRecord& top = m_Stack.back();
    // The GUI matrix is undone first, because scroll and physical position are measured before it
    // is applied. With an identity matrix, physical x 10 and scroll -20, absolute x 30 becomes
    // local 30 + 20 - 10 = 40.
    return Project(m_InverseMatrix, absolute) - top.scrollOffset - Vector2f(top.physicalRect.x, top.physicalRect.y);
}

void GUIClip::Apply()
{
    const GUIClipRecord& top = m_Stack.back();
    NativeInputEvent& event = *m_Owner.m_CurrentEvent;
    UpdateMouse(event, top);
    // In local coordinates the corner of the physical rectangle lies at minus the scroll.
    m_VisibleRect = Rectf{-top.scrollOffset.x, -top.scrollOffset.y, top.physicalRect.width, top.physicalRect.height};
    // The mouse follows the clip for every event type, but device state is set only when something
    // will be drawn.
    if (event.type == kRepaintEvent)
    {
        SetUpDrawing(top);
        SetClipRect(m_VisibleRect);
    }
}

void GUIClip::UpdateMouse(NativeInputEvent& event, const GUIClipRecord& top)
{
    const Vector2f local = Unclip(m_AbsoluteMousePosition);
    event.mousePositionX = local.x;
    event.mousePositionY = local.y;
    const Vector2f inverse = Project(m_InverseMatrix, m_AbsoluteMousePosition);
    // Tested with the matrix undone but the scroll left in, since physicalRect is in that space.
    m_MouseInsideClip = GUIRectContains(top.physicalRect, inverse.x, inverse.y) ? -1 : 0;
    // A scroll wheel event keeps the delta it came with. For others the delta is the difference of
    // two converted points, so under a matrix that scales by 2 an absolute move of 10 becomes 5.
    if (event.type != kScrollWheelEvent)
    {
        const Vector2f delta = local - Unclip(m_AbsoluteLastMousePosition);
        event.mouseDeltaX = delta.x;
        event.mouseDeltaY = delta.y;
    }
}

void GUIClip::SetUpDrawing(const GUIClipRecord& top)
{
    GfxDevice* device = GetGfxDevice();
    float targetWidth = 0, targetHeight = 0;
    // An active render texture takes precedence over the screen as the target size.
    if (RenderTexture* target = RenderTexture::GetActive())
        targetWidth = float(target->GetWidth()), targetHeight = float(target->GetHeight());
    else if (ScreenManager* screen = GetScreenManagerPtr())
        targetWidth = float(screen->GetWidth()), targetHeight = float(screen->GetHeight());
    // Without a device or a target there is nothing to draw into.
    if (device == nullptr || targetWidth <= 0 || targetHeight <= 0)
        return;

    const float w = std::max(top.physicalRect.width, 0.0f);
    const float h = std::max(top.physicalRect.height, 0.0f);
    // The projection below spreads the clip's size over the whole viewport, and this scale undoes
    // that. For w 200 on a target 800 wide, the projection enlarges 4 times and the scale is 0.25,
    // so one unit stays one pixel at one pixel per point.
    const Vector3f scale(w / targetWidth, h / targetHeight, 1);
    const Vector2f d =
        Project(m_Matrix, Vector2f(top.physicalRect.x - top.renderOffset.x, top.physicalRect.y - top.renderOffset.y));
    Matrix4x4f toTarget;
    toTarget.SetTRS(Vector3f(scale.x * d.x, scale.y * d.y, 0), Quaternionf::identity(), scale);
    // The GUI matrix acts on a point first, then the scale and offset to the target.
    toTarget.MultiplyInPlace(m_Matrix);
    const Vector2f e = Project(m_Matrix, Vector2f(-top.scrollOffset.x, -top.scrollOffset.y));
    const float left = scale.x * e.x, topEdge = scale.y * e.y;
    const float pixelsPerPoint = m_Owner.m_PixelsPerPoint;

    SetViewportFromRect(*device, Rectf{0, 0, targetWidth, targetHeight});
    Matrix4x4f projection;
    // The larger y is given as the bottom edge, so y grows downwards. Dividing by pixelsPerPoint
    // narrows the range: at 2, each point covers two pixels.
    projection.SetOrtho(left, left + w / pixelsPerPoint, topEdge + h / pixelsPerPoint, topEdge, -1, 100);
    projection.MultiplyInPlace(toTarget);
    ApplyHalfTexelOffset(*device, false, projection);
    device->SetProjectionMatrix(projection);
    // The projection already holds the whole transform, so the view adds nothing.
    device->SetViewMatrix(Matrix4x4f::identity);
}

bool GUIClip::PrepareClippedDraw() const
{
    if (!IsClipVisible())
        return false;
    // A built-in matrix: shaders read it from the device, not from the global properties.
    if (GfxDevice* device = GetGfxDevice())
        device->GetBuiltinParamValues().GetMatrix(kShaderMatGUIClip) = m_ClipTransform;
    return true;
}

void GUIClip::SetClipRect(const Rectf& rect)
{
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    const float sx = rect.width > 0 ? kClipTextureSpan / rect.width : kInfinity;
    const float sy = rect.height > 0 ? kClipTextureSpan / rect.height : kInfinity;
    m_ClipRect = rect;
    m_ClipTransform.SetZero();
    m_ClipTransform.Get(0, 0) = sx;
    // Puts the rectangle's left edge at 1/16 and its right edge at 15/16. For x 20 and width 28,
    // sx is 0.03125 and this offset -0.5625, so 20 maps to 0.0625 and 48 to 0.9375.
    m_ClipTransform.Get(0, 3) = kClipTextureInset - rect.x * sx;
    m_ClipTransform.Get(1, 1) = sy;
    m_ClipTransform.Get(1, 3) = kClipTextureInset - rect.y * sy;
    m_ClipTransform.Get(2, 3) = 1;
    m_ClipTransform.Get(3, 3) = 1;
}

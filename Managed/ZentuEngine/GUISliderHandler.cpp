/*
 * Runs one slider or scrollbar for one GUI event: Handle picks the step for the event and returns
 * the value the control should now have. A mouse press either grabs the thumb, pages towards the
 * mouse or jumps to it; drags then move the value, and repaints draw the control and repeat the
 * paging while the button is held. The handler holds only its inputs, so what must last between
 * events lives in the GUISliderState kept under the control id, in the hot control and in GUI's
 * scroll step time and trough side.
 */
#include "Managed/ZentuEngine/GUISliderHandler.h"

#include "Managed/ZentuEngine/GUI.h"
#include "Managed/ZentuEngine/GUIContent.h"
#include "Managed/ZentuEngine/GUIEvent.h"
#include "Managed/ZentuEngine/GUIStyle.h"
#include "Managed/ZentuEngine/GUIUtility.h"
#include "Managed/ZentuEngine/Mathf.h"
#include "Managed/ZentuEngine/ZentuEngineImage.h"
#include "Platform/ManagedRuntime/StackTrace.h"

namespace ZentuEngine
{
namespace
{
// The least thumb extent, in GUI units, that a press accepts on either axis.
constexpr float kMinimumGrabSize = 12.0f;
// A page moves by less than the visible size, so a tenth of the old view stays in sight.
constexpr float kPageFraction = 0.9f;
// Both times are in the unit of GUIClockNow: the longer wait comes before the first repeat, the
// shorter one between later repeats.
constexpr int64_t kFirstPageDelay = 250;
constexpr int64_t kPageInterval = 30;

Event* Current()
{
    return zm::NotNull(Event::GetCurrent());
}
} // namespace

void GUISliderHandler::Construct(Rect newPosition, float newCurrentValue, float newSize, float newStart,
                                 float newEnd, GUIStyle* newSlider, GUIStyle* newThumb, bool newHoriz,
                                 int32_t newID)
{
    position = newPosition;
    currentValue = newCurrentValue;
    size = newSize;
    start = newStart;
    end = newEnd;
    slider = newSlider;
    thumb = newThumb;
    horiz = newHoriz;
    id = newID;
}

// Without both styles nothing can be measured or drawn, so the value passes through unchanged.
float GUISliderHandler::Handle()
{
    ZM_FRAME();
    if (slider == nullptr || thumb == nullptr)
        return currentValue;
    switch (Current()->GetTypeForControl(id))
    {
    case EventType::MouseDown: return OnMouseDown();
    case EventType::MouseDrag: return OnMouseDrag();
    case EventType::MouseUp: return OnMouseUp();
    case EventType::Repaint: return OnRepaint();
    default: return currentValue;
    }
}

float GUISliderHandler::OnMouseDown()
{
    Event* current = Current();
    if (!position.ContainsPoint(current->get_mousePosition()) || IsEmptySlider())
        return currentValue;
    // Zero means no paging is under way. OnRepaint relies on it to keep the hot control while a
    // thumb is dragged under the mouse.
    GUI::SetScrollTroughSide(0);
    GUIUtility::SetHotControl(id);
    current->Use();
    if (ThumbSelectionRect().ContainsPoint(current->get_mousePosition()))
    {
        // Grabbing the thumb changes nothing yet, so changed is not set. The drag starts from the
        // clamped value, where the thumb is drawn, even if currentValue lies outside the range.
        StartDraggingWithValue(ClampedCurrentValue());
        return currentValue;
    }
    GUI::set_changed(true);
    if (SupportsPageMovements())
    {
        // Clears a flag left by an earlier drag, so mouse moves during paging are ignored by
        // OnMouseDrag.
        SliderState()->isDragging = false;
        GUI::SetNextScrollStepTime(GUIClockNow() + kFirstPageDelay);
        GUI::SetScrollTroughSide(CurrentScrollTroughSide());
        return PageMovementValue();
    }
    // The drag starts from the unclamped value, whereas the returned one is clamped.
    const float value = ValueForCurrentMousePosition();
    StartDraggingWithValue(value);
    return Clamp(value);
}

float GUISliderHandler::OnMouseDrag()
{
    if (GUIUtility::GetHotControl() != id)
        return currentValue;
    GUISliderState* state = SliderState();
    if (!state->isDragging)
        return currentValue;
    GUI::set_changed(true);
    Current()->Use();
    // Measured from the start of the drag, not from the last event, so rounding does not add up
    // and an overshoot is taken back as the mouse returns. At 2 pixels per unit, 30 pixels add 15.
    return Clamp(state->dragStartValue + (MousePosition() - state->dragStartPos) / ValuesPerPixel());
}

float GUISliderHandler::OnMouseUp()
{
    // Only the control that took the press may release it; the value was already delivered by the
    // press and drag events.
    if (GUIUtility::GetHotControl() == id)
    {
        Current()->Use();
        GUIUtility::SetHotControl(0);
    }
    return currentValue;
}

float GUISliderHandler::OnRepaint()
{
    slider->Draw(position, GUIContent::None(), id);
    if (!IsEmptySlider())
        thumb->Draw(ThumbRect(), GUIContent::None(), id);
    if (GUIUtility::GetHotControl() != id || !position.ContainsPoint(Current()->get_mousePosition()) ||
        IsEmptySlider())
        return currentValue;
    // When paging has brought the thumb under the mouse, letting go of the hot control ends the
    // repeat. In a drag the side is 0 and the hold stays.
    if (ThumbRect().ContainsPoint(Current()->get_mousePosition()))
    {
        if (GUI::GetScrollTroughSide() != 0)
            GUIUtility::SetHotControl(0);
        return currentValue;
    }
    // The repeat is driven by repaints, so another one is requested before the time is checked.
    GUI::InternalRepaintEditorWindow();
    const int64_t now = GUIClockNow();
    // The side is compared with the one noted at the press, so paging does not turn back once the
    // thumb has passed the mouse.
    if (now < GUI::GetNextScrollStepTime() || CurrentScrollTroughSide() != GUI::GetScrollTroughSide())
        return currentValue;
    GUI::SetNextScrollStepTime(now + kPageInterval);
    if (SupportsPageMovements())
    {
        SliderState()->isDragging = false;
        GUI::set_changed(true);
        return PageMovementValue();
    }
    return ClampedCurrentValue();
}

// The value is the low end of the visible span, so size is taken off the top: a range of 0 to 100
// with size 10 allows 0 to 90, also when start is 100 and end is 0.
float GUISliderHandler::Clamp(float value) const
{
    return Mathf::Clamp(value, Mathf::Min(start, end), Mathf::Max(start, end) - size);
}

// Measured from the slider's outer edge, with padding not subtracted; PageUpMovementBound uses the
// same origin.
float GUISliderHandler::MousePosition() const
{
    const Vector2 mouse = Current()->get_mousePosition();
    return horiz ? mouse.x - position.m_XMin : mouse.y - position.m_YMin;
}

// The thumb's length at size 0; a fixed style size wins over the padding sum.
float GUISliderHandler::ThumbSize() const
{
    if (horiz)
        return thumb->get_fixedWidth() != 0.0f ? thumb->get_fixedWidth() : float(thumb->GetPadding()->get_horizontal());
    return thumb->get_fixedHeight() != 0.0f ? thumb->get_fixedHeight() : float(thumb->GetPadding()->get_vertical());
}

// The result is pixels per unit of value: values are multiplied by it and pixels divided. A track
// 210 wide without padding and a thumb of 10 over 0 to 100 gives 2. It is negative when start is
// above end.
float GUISliderHandler::ValuesPerPixel() const
{
    if (horiz)
        return (position.m_Width - float(slider->GetPadding()->get_horizontal()) - ThumbSize()) / (end - start);
    return (position.m_Height - float(slider->GetPadding()->get_vertical()) - ThumbSize()) / (end - start);
}

// With 2 pixels per unit, thumb size 10, size 10 and value 40, the thumb starts at 80 and is 30
// long. For a range of 100 to 0 the factor is -2, so the near edge comes from value plus size, (50
// - 100) * -2 = 100, and subtracting size * -2 keeps the length at 30.
Rect GUISliderHandler::ThumbRect() const
{
    RectOffset* padding = slider->GetPadding();
    const float perPixel = ValuesPerPixel();
    const float value = ClampedCurrentValue();
    const float thumbSize = ThumbSize();
    if (horiz)
    {
        if (start < end)
            return {(value - start) * perPixel + position.m_XMin + float(padding->get_left()),
                    position.m_YMin + float(padding->get_top()), size * perPixel + thumbSize,
                    position.m_Height - float(padding->get_vertical())};
        return {(value + size - start) * perPixel + position.m_XMin + float(padding->get_left()), position.m_YMin,
                thumbSize - size * perPixel, position.m_Height};
    }
    if (start < end)
        return {position.m_XMin + float(padding->get_left()),
                (value - start) * perPixel + position.m_YMin + float(padding->get_top()),
                position.m_Width - float(padding->get_horizontal()), size * perPixel + thumbSize};
    return {position.m_XMin + float(padding->get_left()),
            (value + size - start) * perPixel + position.m_YMin + float(padding->get_top()),
            position.m_Width - float(padding->get_horizontal()), thumbSize - size * perPixel};
}

// Widens a thin thumb evenly about its centre for pressing only; drawing keeps ThumbRect. A thumb
// at 50 that is 4 wide is accepted from 46 to 58.
Rect GUISliderHandler::ThumbSelectionRect() const
{
    Rect rect = ThumbRect();
    if (rect.m_Width < kMinimumGrabSize)
    {
        rect.m_XMin -= (kMinimumGrabSize - rect.m_Width) / 2.0f;
        rect.m_Width = kMinimumGrabSize;
    }
    if (rect.m_Height < kMinimumGrabSize)
    {
        rect.m_YMin -= (kMinimumGrabSize - rect.m_Height) / 2.0f;
        rect.m_Height = kMinimumGrabSize;
    }
    return rect;
}

// With size 0, a thumb of 10 and 2 pixels per unit, a press at 105 gives 50, which centres the
// thumb on the mouse. The result may lie outside the range, so the caller clamps it.
float GUISliderHandler::ValueForCurrentMousePosition() const
{
    const Rect rect = ThumbRect();
    const float extent = horiz ? rect.m_Width : rect.m_Height;
    return (MousePosition() - extent / 2.0f) / ValuesPerPixel() + start - size / 2.0f;
}

float GUISliderHandler::PageUpMovementBound() const
{
    const Rect rect = ThumbRect();
    return horiz ? rect.GetXMax() - position.m_XMin : rect.GetYMax() - position.m_YMin;
}

// The near edge is enough to tell the sides apart, because both callers have already ruled out a
// mouse on the thumb.
int32_t GUISliderHandler::CurrentScrollTroughSide() const
{
    const Vector2 mouse = Current()->get_mousePosition();
    const Rect rect = ThumbRect();
    const float along = horiz ? mouse.x : mouse.y;
    const float thumbStart = horiz ? rect.m_XMin : rect.m_YMin;
    return along > thumbStart ? 1 : -1;
}

// The sign makes a press beyond the thumb move towards end in either direction. With size 10 and
// value 40 the step is 9: 49 for a range of 0 to 100, 31 for 100 to 0.
float GUISliderHandler::PageMovementValue() const
{
    const float sign = start > end ? -1.0f : 1.0f;
    const float step = size * sign * kPageFraction;
    return MousePosition() > PageUpMovementBound() ? Clamp(currentValue + step) : Clamp(currentValue - step);
}

// A size of 0 would make a page step of nothing, so such sliders jump to the mouse instead.
bool GUISliderHandler::SupportsPageMovements() const
{
    return size != 0.0f && GUI::get_usePageScrollbars();
}

// Position and value are noted together, as OnMouseDrag needs both from the same moment.
void GUISliderHandler::StartDraggingWithValue(float dragStartValue) const
{
    GUISliderState* state = SliderState();
    state->dragStartPos = MousePosition();
    state->dragStartValue = dragStartValue;
    state->isDragging = true;
}

GUISliderState* GUISliderHandler::SliderState() const
{
    return GUIUtility::GetControlStateObject<GUISliderState>(id);
}

// The state is registered as a class and the handler as a value type, whose only listed method is
// Handle.
ZM_BEGIN_CLASS(GUISliderState, ZentuEngineImage, "ZentuEngine", "GUISliderState")
    ZM_FIELD(dragStartPos, zm::FieldAttr::Public)
    ZM_FIELD(dragStartValue, zm::FieldAttr::Public)
    ZM_FIELD(isDragging, zm::FieldAttr::Public)
    ZM_CTOR(ctor)
ZM_END_CLASS()

ZM_BEGIN_VALUE_TYPE(GUISliderHandler, ZentuEngineImage, "ZentuEngine", "GUISliderHandler")
    ZM_FIELD(position, zm::FieldAttr::Private)
    ZM_FIELD(currentValue, zm::FieldAttr::Private)
    ZM_FIELD(size, zm::FieldAttr::Private)
    ZM_FIELD(start, zm::FieldAttr::Private)
    ZM_FIELD(end, zm::FieldAttr::Private)
    ZM_FIELD(slider, zm::FieldAttr::Private)
    ZM_FIELD(thumb, zm::FieldAttr::Private)
    ZM_FIELD(horiz, zm::FieldAttr::Private)
    ZM_FIELD(id, zm::FieldAttr::Private)
    ZM_METHOD(Handle, zm::MethodAttr::Public)
ZM_END_CLASS()
} // namespace ZentuEngine

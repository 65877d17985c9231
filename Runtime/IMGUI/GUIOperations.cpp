/*
 * Carries out the GUI calls on top of GUIState and GUIStyle. Event, id, window and clip calls go
 * straight to the GUIState passed in. Buttons and toggles draw on repaint and otherwise run
 * DoButtonEvents, which remembers a press for later events through the shared hot control. Drawing
 * and measuring first convert the managed content and then call the style.
 */
#include "Runtime/IMGUI/GUIOperations.h"
#include "Runtime/Camera/GUIElementList.h"

#include "Runtime/IMGUI/GUIContent.h"
#include "Runtime/IMGUI/GUIManager.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/Text/Font.h"

namespace
{
// The button's control-id hint: buttons and toggles match their stored ids by it.
constexpr int32_t kButtonHint = 2001146706;
constexpr uint16_t kSpaceCharacter = 32;

// The event handling that buttons and toggles share; true when the control was clicked.
bool DoButtonEvents(GUIState& state, const Rectf& rect, int32_t id)
{
    // A mouse click spans two events. For id 7, a press inside the rectangle sets hotControl to 7
    // and returns false; the release sets it back to 0 and returns true if the pointer is still
    // inside. A release outside returns false, yet the event is used all the same.
    NativeInputEvent& event = *state.m_CurrentEvent;
    // A reference, so the assignments below reach the shared state that GetEventTypeForControl
    // reads.
    int32_t& hotControl = state.m_Shared->hotControl;
    // The type is masked for this control: with no hot control, a press outside the clip or on a
    // disabled control arrives as ignored and ends in the default case.
    switch (state.GetEventTypeForControl(event, id))
    {
    case kMouseDownEvent:
        if (GUIRectContains(rect, event.mousePositionX, event.mousePositionY))
        {
            hotControl = id;
            event.type = kUsedEventType;
        }
        return false;
    case kMouseUpEvent:
        // Only the control that took the press answers the release; another one under the pointer
        // leaves the event alone.
        if (hotControl != id)
            return false;
        // Let go before the hit test, so a release outside the rectangle also frees the hot
        // control.
        hotControl = 0;
        event.type = kUsedEventType;
        return GUIRectContains(rect, event.mousePositionX, event.mousePositionY);
    case kMouseDragEvent:
        // The holder uses up drags, so receivers further back do not get them.
        if (hotControl == id)
            event.type = kUsedEventType;
        return false;
    case kKeyDownEvent:
        // Space clicks at once on key down, without passing through the hot control, but only for
        // the control with keyboard focus.
        if (event.character != kSpaceCharacter || state.m_KeyboardControl != id)
            return false;
        event.type = kUsedEventType;
        return true;
    default:
        return false;
    }
}
} // namespace

int32_t GUIOperations::GetEventType(GUIState& state, const NativeInputEvent& event)
{
    return state.GetEventType(event);
}

int32_t GUIOperations::GetEventTypeForControl(GUIState& state, const NativeInputEvent& event, int32_t controlID)
{
    return state.GetEventTypeForControl(event, controlID);
}

int32_t GUIOperations::GetControlID(GUIState& state, int32_t hint, int32_t focus)
{
    return state.GetControlID(hint, focus);
}

int32_t GUIOperations::GetControlIDForRect(GUIState& state, int32_t hint, int32_t focus, const Rectf& rect)
{
    return state.GetControlIDForRect(hint, focus, rect);
}

Rectf GUIOperations::GetLayoutWindowRect(GUIState& state, int32_t windowID)
{
    return state.GetLayoutWindowRect(windowID);
}

void GUIOperations::MoveLayoutWindow(GUIState& state, int32_t windowID, const Rectf& rect)
{
    state.MoveLayoutWindow(windowID, rect);
}

void GUIOperations::PushClip(GUIState& state, const Rectf& screenRect, const Vector2f& renderOffset, bool resetOffset,
                             const Vector2f& scrollOffset)
{
    // The clip takes the scroll offset before the render offset, the reverse of this signature.
    // Both are Vector2f, so a mix-up would compile.
    state.m_Clip.Push(screenRect, scrollOffset, renderOffset, resetOffset);
}

void GUIOperations::PopClip(GUIState& state)
{
    state.m_Clip.Pop();
}

void GUIOperations::SetClipMatrix(GUIState& state, const Matrix4x4f& matrix)
{
    state.m_Clip.SetMatrix(matrix);
}

void GUIOperations::DoLabel(GUIState& state, const Rectf& rect, System::Object* content, GUIStyle* style)
{
    // A label asks for no control id, so adding or removing one does not shift the id matching of
    // the controls around it.
    if (state.m_CurrentEvent->type == kRepaintEvent && style != nullptr)
        Draw(*style, state, rect, content, GUIStyleDrawFlags{false, false, false, false});
}

bool GUIOperations::DoButton(GUIState& state, const Rectf& rect, System::Object* content, GUIStyle* style)
{
    // Requested before the event is examined, in each kind of pass, because GUIState matches
    // stored ids by the order of requests; leaving it out in some passes could change the ids of
    // later controls.
    const int32_t id = state.GetControlIDForRect(kButtonHint, kFocusPassive, rect);
    // Repaint gets through the masking for a disabled button too, so it is still drawn while its
    // mouse and key events are ignored.
    if (state.GetEventTypeForControl(*state.m_CurrentEvent, id) == kRepaintEvent)
    {
        if (style != nullptr)
            DrawWithControlID(*style, state, rect, content, id, false);
        return false;
    }
    if (!DoButtonEvents(state, rect, id))
        return false;
    // Reached only on a completed click; BeginGUICall clears the flag again for the next GUI call.
    state.m_Changed = true;
    return true;
}

bool GUIOperations::DoToggle(GUIState& state, const Rectf& rect, bool value, System::Object* content, GUIStyle* style,
                             int32_t controlID)
{
    // The caller supplies the id and keeps the value; nothing is stored here. A click on a toggle
    // whose value is true returns false, while any other event returns true unchanged.
    if (state.GetEventTypeForControl(*state.m_CurrentEvent, controlID) == kRepaintEvent)
    {
        if (style != nullptr)
            DrawWithControlID(*style, state, rect, content, controlID, value);
        return value;
    }
    if (!DoButtonEvents(state, rect, controlID))
        return value;
    state.m_Changed = true;
    return !value;
}

float GUIOperations::GetCursorFlashOffset()
{
    // Without a manager the reference time is 0, the same value a manager reports before its first
    // click or key press.
    GUIManager* manager = GetGUIManagerPtr();
    return manager != nullptr ? manager->GetCursorFlashReferenceTime() : 0.0f;
}

float GUIOperations::GetLineHeight(GUIStyle& style)
{
    return style.GetLineHeight();
}

void GUIOperations::Draw(GUIStyle& style, GUIState& state, const Rectf& rect, System::Object* content,
                         const GUIStyleDrawFlags& flags)
{
    // The style takes hover, active, on and keyboard focus as four separate bools in this order,
    // which the compiler cannot check.
    style.Draw(state, rect, ConvertManagedGUIContentToTemp(content), flags.isHover, flags.isActive, flags.on,
               flags.hasKeyboardFocus);
}

void GUIOperations::DrawWithControlID(GUIStyle& style, GUIState& state, const Rectf& rect, System::Object* content,
                                      int32_t controlID, bool on)
{
    // Passes the id in place of the hover, active and focus flags that Draw hands over; only the
    // on state comes from the caller.
    style.DrawWithControlID(state, rect, ConvertManagedGUIContentToTemp(content), controlID, on);
}

void GUIOperations::DrawCursor(GUIStyle& style, GUIState& state, const Rectf& rect, System::Object* content,
                               int32_t index, const ColorRGBA& color)
{
    style.DrawCursor(state, rect, ConvertManagedGUIContentToTemp(content), index, color);
}

void GUIOperations::DrawWithTextSelection(GUIStyle& style, GUIState& state, const Rectf& rect, System::Object* content,
                                          const GUIStyleDrawFlags& flags, bool drawSelectionAsComposition,
                                          int32_t firstPos, int32_t lastPos, const ColorRGBA& cursorColor,
                                          const ColorRGBA& selectionColor)
{
    // Five bools follow one another here, the four flags and then the composition switch, so their
    // order matters.
    style.DrawWithTextSelection(state, rect, ConvertManagedGUIContentToTemp(content), flags.isHover, flags.isActive,
                                flags.on, flags.hasKeyboardFocus, drawSelectionAsComposition, firstPos, lastPos,
                                cursorColor, selectionColor);
}

void GUIOperations::SetDefaultFont(Object* font)
{
    // The cast yields null for a null object or one that is not a Font, and that null is passed on
    // as the default font.
    GUIStyle::SetDefaultFont(dynamic_cast<Font*>(font));
}

Vector2f GUIOperations::GetCursorPixelPosition(GUIStyle& style, const Rectf& rect, System::Object* content,
                                               int32_t index)
{
    // This call and the measuring ones below get no GUIState from their caller and work with the
    // global one.
    return style.GetCursorPixelPosition(GetGUIState(), rect, ConvertManagedGUIContentToTemp(content), index);
}

int32_t GUIOperations::GetCursorStringIndex(GUIStyle& style, const Rectf& rect, System::Object* content,
                                            const Vector2f& point)
{
    return style.GetCursorStringIndex(GetGUIState(), rect, ConvertManagedGUIContentToTemp(content), point);
}

Vector2f GUIOperations::CalcSize(GUIStyle& style, System::Object* content)
{
    return style.CalcSize(GetGUIState(), ConvertManagedGUIContentToTemp(content));
}

float GUIOperations::CalcHeight(GUIStyle& style, System::Object* content, float width)
{
    return style.CalcHeight(GetGUIState(), ConvertManagedGUIContentToTemp(content), width);
}

void GUIOperations::CalcMinMaxWidth(GUIStyle& style, System::Object* content, float& minWidth, float& maxWidth)
{
    style.CalcMinMaxWidth(GetGUIState(), ConvertManagedGUIContentToTemp(content), minWidth, maxWidth);
}

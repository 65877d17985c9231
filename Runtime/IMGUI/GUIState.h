#pragma once
// GUIState: the immediate-mode GUI's global state for the current GUI pass: keyboard and hot
// controls, colours, enabled and changed flags, the current input event, the clip stack, the windows,
// depth and pixels per point, the control ids of the receiver being called and the rules that mask event types
// for controls. The managed GUI reads and writes it through its natives; the GUI's passes set it up.
//
// One instance (GetGUIState), main thread only.
#include <cstdint>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/IMGUI/GUIClip.h"
#include "Runtime/IMGUI/GUIWindows.h"
#include "Runtime/Player/NativeInputEvent.h"

struct GUIIDList;

// Event types the GUI reads, sets or masks.
enum GUIEventType : int32_t
{
    kMouseDownEvent = 0,
    kMouseUpEvent = 1,
    kMouseMoveEvent = 2,
    kMouseDragEvent = 3,
    kKeyDownEvent = 4,
    kKeyUpEvent = 5,
    kScrollWheelEvent = 6,
    kRepaintEvent = 7,
    kLayoutEvent = 8,
    kIgnoreEvent = 11,
};
// The type of an event a control has consumed: the rest of the pass ignores it.
constexpr int32_t kUsedEventType = 12;

// How a control takes keyboard focus: 0 and 2 never do.
enum GUIFocusType : int32_t
{
    kFocusPassive = 0,
    kFocusKeyboard = 1,
    kFocusNative = 2,
};

// The control-id counter and the hot control belong to the whole process, not to one pass.
struct GUISharedState
{
    int32_t nextControlID = 1;
    int32_t hotControl = 0;
};

struct GUIState
{
    GUIState();
    GUIState(const GUIState&) = delete;
    GUIState& operator=(const GUIState&) = delete;

    // The start of one receiver's GUI call: its ids, white colours, enabled, unchanged, depth 1.
    void BeginGUICall(GUIIDList& ids);
    void EndGUICall();

    int32_t GetControlID(int32_t hint, int32_t focus);
    int32_t GetControlIDForRect(int32_t hint, int32_t focus, const Rectf& rect);
    // The type GUI code sees: masked to ignore (11) while the GUI is disabled or for mouse events
    // outside the current clip.
    int32_t GetEventType(const NativeInputEvent& event) const;
    // GetEventType, except that while a control is hot mouse and key events reach only the hot control
    // (and key events the keyboard control) unless the mouse is inside the current clip.
    int32_t GetEventTypeForControl(const NativeInputEvent& event, int32_t controlID) const;
    // The record stays the caller's; null goes back to the state's own event.
    void SetCurrentEvent(NativeInputEvent* event);

    // A zero rectangle for an id no window has; moving such an id does nothing.
    Rectf GetLayoutWindowRect(int32_t windowID) const { return m_Windows.GetWindowRect(windowID); }
    void MoveLayoutWindow(int32_t windowID, const Rectf& rect) { m_Windows.MoveWindow(windowID, rect); }

    int32_t m_KeyboardControl = 0;
    ColorRGBA m_Color = ColorRGBA(1, 1, 1, 1);
    ColorRGBA m_BackgroundColor = ColorRGBA(1, 1, 1, 1);
    ColorRGBA m_ContentColor = ColorRGBA(1, 1, 1, 1);
    bool m_Enabled = true;
    bool m_Changed = false;
    bool m_MouseUsed = false;
    int32_t m_Depth = 1;
    // GUI calls under way; GUI functions refuse to run outside one.
    int32_t m_GUINesting = 0;
    float m_PixelsPerPoint = 1.0f;
    GUISharedState* m_Shared;
    // The receiver being called; null outside a GUI call.
    GUIIDList* m_IDList = nullptr;
    NativeInputEvent* m_CurrentEvent;
    GUIClip m_Clip;
    GUIWindowList m_Windows;

private:
    int32_t GetControlIDImpl(int32_t hint, int32_t focus, const Rectf* rect);
    void UpdateTabState(GUIIDList& ids, int32_t id);

    NativeInputEvent m_OwnEvent;
};

GUIState& GetGUIState();

#pragma once
// GUIState: the immediate-mode GUI's global state for the current GUI pass: keyboard and hot
// controls, colour, enabled and changed flags, the current input event, the clip stack, depth and
// pixels per point. The managed GUI reads and writes it through its natives; the GUI's own passes
// set it up.
//
// One instance (GetGUIState), main thread only.
#include <cstdint>

#include "Runtime/Core/Math/Color.h"

struct NativeInputEvent;

// The type of an event a control has consumed: the rest of the pass ignores it.
constexpr int32_t kUsedEventType = 12;
class GUIClipStack; // the GUI's clip stack; only the GUI itself looks inside

// State that several GUI states share (the hot control belongs to the whole process, not to one
// pass).
struct GUISharedState
{
    int32_t hotControl = 0;
};

struct GUIState
{
    GUIState();

    int32_t m_KeyboardControl = 0;
    ColorRGBA m_Color = ColorRGBA(1, 1, 1, 1);
    bool m_Enabled = true;
    bool m_Changed = false;
    bool m_MouseUsed = false;
    GUISharedState* m_Shared;
    // Borrowed: the event queue's, the managed side's or a pass's own record.
    NativeInputEvent* m_CurrentEvent = nullptr;
    GUIClipStack* m_ClipStack = nullptr;
    int32_t m_Depth = 0;
    float m_PixelsPerPoint = 1.0f;
};

GUIState& GetGUIState();

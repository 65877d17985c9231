/*
 * Drives the GUI receivers for input and for drawing. DoInput feeds each queued event other than
 * mouse moves to DoGUIEvent, and Repaint feeds it a single repaint event. With receivers present,
 * a pass starts with DoLayout, which rebuilds m_DepthList for the calling walk and the tab search
 * that follow. The pass works on the GUIState's current event and hands only the resulting type
 * back to its caller. Between passes the keyboard focus rests in m_SavedKeyboardControl; it is
 * swapped into the GUIState while receivers run.
 */
#include "Runtime/IMGUI/GUIManager.h"

#include <algorithm>

#include "Runtime/IMGUI/GUIManagedCalls.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Player/GUIEventManager.h"
#include "Runtime/Player/IIMGUI.h"
#include "Runtime/Player/InputManager.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Player/TimeManager.h"

namespace
{
GUIManager* s_GUIManager;

// The receivers' GUI code runs with layout kind 1 and the game skin.
constexpr int32_t kLayoutKind = 1;
constexpr int32_t kSkinMode = 0;
// Tab and the character some platforms send for shift-tab.
constexpr uint16_t kTabCharacter = 9;
constexpr uint16_t kBackTabCharacter = 25;
constexpr int32_t kShiftModifier = 1;

float RealTimeNow()
{
    const auto* time = static_cast<const TimeManager*>(GetManagerInSlotOrNull(kTimeManagerSlot));
    return time != nullptr ? float(time->GetRealtime()) : 0.0f;
}

bool RestartsCursorFlash(int32_t type)
{
    return type == kMouseDownEvent || type == kMouseUpEvent || type == kKeyDownEvent;
}
} // namespace

GUIManager* GetGUIManagerPtr()
{
    return s_GUIManager;
}

void SetGUIManager(GUIManager* manager)
{
    // Stores the pointer only: an earlier manager is neither deleted nor told that it was
    // replaced.
    s_GUIManager = manager;
}

void GUIManager::DoInput()
{
    GUIEventManager& queue = GetGUIEventManager();
    const int32_t count = queue.GetEventCount();
    if (count == 0)
        return;
    // Taken from the newest event whatever its type, so Repaint gets the latest mouse position
    // even when the queue holds nothing but mouse moves.
    m_LastInputEvent = queue.GetEvent(count - 1);
    m_UsedEvents.clear();
    for (int32_t i = 0; i < count; ++i)
    {
        // Works on a copy whose type the pass may change; the queue itself is left alone until the
        // loop is over, so positions match i throughout.
        NativeInputEvent event = queue.GetEvent(i);
        if (event.type == kMouseMoveEvent)
            continue;
        if (RestartsCursorFlash(event.type))
            m_CursorFlashReferenceTime = RealTimeNow();
        DoGUIEvent(event, true);
        if (event.type == kUsedEventType)
            m_UsedEvents.push_back(i);
    }
    // From the last to the first, so that the positions still to remove stay valid.
    for (auto used = m_UsedEvents.rbegin(); used != m_UsedEvents.rend(); ++used)
        queue.RemoveEvent(*used);
}

void GUIManager::Repaint()
{
    // Cleared before the receivers run, so a value set during this pass outlasts it.
    if (auto* input = static_cast<InputManager*>(GetManagerInSlotOrNull(kInputManagerSlot)))
        input->SetTextFieldInput(false);
    NativeInputEvent event = m_LastInputEvent;
    event.type = kRepaintEvent;
    DoGUIEvent(event, false);
}

void GUIManager::DoGUIEvent(NativeInputEvent& event, bool frontToBack)
{
    GUIState& state = GetGUIState();
    CallMakeMasterEventCurrent(event);
    // Read after CallMakeMasterEventCurrent, so the reference follows whichever event that call
    // leaves current.
    NativeInputEvent& current = *state.m_CurrentEvent;
    current = event;
    // Each way out below has to swap again, as the early return for an empty receiver list does,
    // or the two focus values stay exchanged.
    std::swap(state.m_KeyboardControl, m_SavedKeyboardControl);
    state.m_PixelsPerPoint = 1.0f;
    if (m_Receivers.IsEmpty())
    {
        std::swap(state.m_KeyboardControl, m_SavedKeyboardControl);
        m_MouseUsed = false;
        state.m_Windows.Clear();
        return;
    }
    // With the cursor locked the pointer goes to -10000 on both axes, so rectangles at ordinary
    // screen positions do not contain it.
    ScreenManager* screen = GetScreenManagerPtr();
    if (screen != nullptr && screen->GetCursorLock())
        current.mousePositionX = current.mousePositionY = -10000.0f;

    // Noted before the layout pass, which overwrites the current type for each receiver; the type
    // is put back right after it.
    const int32_t type = current.type;
    const bool cyclesFocus =
        type == kKeyDownEvent && (current.character == kTabCharacter || current.character == kBackTabCharacter);
    const bool backwards = (current.modifiers & kShiftModifier) != 0;

    DoLayout();
    current.type = type;

    bool used = false;
    if (frontToBack)
    {
        state.m_MouseUsed = m_MouseUsed;
        used = CallFrontToBack();
        if (type == kMouseDownEvent && !used)
            state.m_KeyboardControl = 0;
        // The flag accumulates: a used press keeps it true through later input events until a
        // repaint or a pass without receivers clears it.
        if (type == kMouseDownEvent || type == kMouseUpEvent)
            state.m_MouseUsed = state.m_MouseUsed || used;
    }
    else
    {
        state.m_MouseUsed = m_MouseUsed = false;
        CallBackToFront();
    }

    // The key-down calls have just filled the id lists, so the search has to come after them, and
    // it is skipped when a receiver used the tab itself.
    if (cyclesFocus && !used && !m_DepthList.empty())
        state.m_KeyboardControl = FindNextKeyboardControl(backwards);

    std::swap(state.m_KeyboardControl, m_SavedKeyboardControl);
    m_MouseUsed = state.m_MouseUsed;
    if (m_MouseUsed)
        CallSetMouseMoved();
    event.type = current.type;
}

void GUIManager::DoLayout()
{
    // Receivers may add or remove themselves while they run: the walk reads a copy of the list.
    m_Collected.clear();
    m_Receivers.ForEach([this](GUIReceiver& receiver) { m_Collected.push_back(&receiver); });
    GetGUIState().m_Windows.DropUnowned(m_Collected);

    NativeInputEvent& current = *GetGUIState().m_CurrentEvent;
    m_DepthList.clear();
    for (GUIReceiver* receiver : m_Collected)
    {
        // Set again for each receiver, as the GUI code of the one before may have changed the
        // type.
        current.type = kLayoutEvent;
        if (!CallReceiver(*receiver))
            continue;
        // m_Depth holds what this receiver left there, so it is read before the next one runs.
        m_DepthList.push_back(DepthEntry{GetGUIState().m_Depth, receiver});
    }
    // Lower depths come first and count as the front; equal depths keep registration order.
    // Receivers A, B, C with depths 1, 0, 1 become B, A, C: B sees input first and, as the repaint
    // walks backwards, is drawn last, on top.
    std::stable_sort(m_DepthList.begin(), m_DepthList.end(),
                     [](const DepthEntry& a, const DepthEntry& b) { return a.depth < b.depth; });
}

bool GUIManager::CallReceiver(GUIReceiver& receiver)
{
    // A receiver disabled or destroyed by an earlier one in this pass gets no further calls.
    if (!receiver.m_GUIReceiverNode.IsInList())
        return false;
    m_Module.DoGUI(receiver, kLayoutKind, kSkinMode);
    return true;
}

bool GUIManager::CallFrontToBack()
{
    for (const DepthEntry& entry : m_DepthList)
        if (CallReceiver(*entry.receiver) && GetGUIState().m_CurrentEvent->type == kUsedEventType)
            return true;
    return false;
}

void GUIManager::CallBackToFront()
{
    for (auto entry = m_DepthList.rbegin(); entry != m_DepthList.rend(); ++entry)
        CallReceiver(*entry->receiver);
}

int32_t GUIManager::FindNextKeyboardControl(bool backwards) const
{
    // A receiver's windows keep control ids of their own; they follow its controls in the cycle.
    std::vector<const GUIIDList*> lists;
    const GUIWindowList& windows = GetGUIState().m_Windows;
    for (const DepthEntry& entry : m_DepthList)
    {
        lists.push_back(&entry.receiver->GetGUIIDList());
        windows.AppendIDLists(entry.receiver->GetGUIOwnerInstanceID(), lists);
    }
    const int32_t count = int32_t(lists.size());
    int32_t flagged = -1;
    for (int32_t i = 0; i < count && flagged < 0; ++i)
        if (lists[size_t(i)]->hasKeyboardControl)
            flagged = i;
    auto ids = [&lists](int32_t i) -> const GUIIDList& { return *lists[size_t(i)]; };

    if (!backwards)
    {
        // A value of -1 means that no focusable control followed the focused one in its list, so
        // the search moves on to the other lists.
        if (flagged >= 0 && ids(flagged).nextKeyboardControl != -1)
            return ids(flagged).nextKeyboardControl;
        // With three lists and the focus in list 2, start is 3 and the walk visits 0, 1, 2. The
        // focused list comes last, so the focus can wrap round within it.
        const int32_t start = flagged >= 0 ? flagged + 1 : 0;
        for (int32_t step = 0; step < count; ++step)
            if (const int32_t first = ids((start + step) % count).firstKeyboardControl; first != -1)
                return first;
        return 0;
    }
    if (flagged >= 0 && ids(flagged).previousKeyboardControl != -1)
        return ids(flagged).previousKeyboardControl;
    // Adding count keeps the dividend from going negative: with three lists and the focus in list
    // 0, start is 2 and the walk visits 2, 1, 0.
    const int32_t start = flagged >= 0 ? flagged - 1 + count : count - 1;
    for (int32_t step = 0; step < count; ++step)
        if (const int32_t last = ids((start - step + count) % count).lastKeyboardControl; last != -1)
            return last;
    return 0;
}

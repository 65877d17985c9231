/*
 * Keeps the state that GUI code sees during a call: the current event, colours, control ids and
 * focus. BeginGUICall attaches a receiver's id list, GetControlIDImpl then matches requests
 * against it in order, and EndGUICall detaches it. On key-down events the same requests record the
 * neighbours of the focused control, which GUIManager reads when tab is pressed.
 */
#include "Runtime/IMGUI/GUIState.h"

#include "Runtime/Player/GUIReceiver.h"

namespace
{
GUISharedState s_GUISharedState;

bool IsMouseEvent(int32_t type)
{
    // Relies on the mouse types having adjacent values, as the test below does for key and wheel
    // types.
    return type >= kMouseDownEvent && type <= kMouseDragEvent;
}

bool IsKeyOrWheelEvent(int32_t type)
{
    return type >= kKeyDownEvent && type <= kScrollWheelEvent;
}

// Clicks and the unnamed pointer types 9, 10 and 16 only count inside the clip they land in.
bool IsMaskedOutsideClip(int32_t type)
{
    return type == kMouseDownEvent || type == kMouseUpEvent || type == 9 || type == 10 || type == 16;
}
} // namespace

GUIState::GUIState() : m_Shared(&s_GUISharedState), m_CurrentEvent(&m_OwnEvent), m_Clip(*this) {}

void GUIState::BeginGUICall(GUIIDList& ids)
{
    // Only the address is kept, so the list has to stay alive until EndGUICall.
    m_IDList = &ids;
    m_Color = m_BackgroundColor = m_ContentColor = ColorRGBA(1, 1, 1, 1);
    m_Enabled = true;
    m_Changed = false;
    // The depth a receiver is sorted by when its GUI code sets none.
    m_Depth = 1;
    ids.BeginGUICall();
    ++m_GUINesting;
}

void GUIState::EndGUICall()
{
    m_IDList = nullptr;
    --m_GUINesting;
}

int32_t GUIState::GetControlID(int32_t hint, int32_t focus)
{
    return GetControlIDImpl(hint, focus, nullptr);
}

int32_t GUIState::GetControlIDForRect(int32_t hint, int32_t focus, const Rectf& rect)
{
    return GetControlIDImpl(hint, focus, &rect);
}

int32_t GUIState::GetControlIDImpl(int32_t hint, int32_t focus, const Rectf* rect)
{
    if (m_IDList == nullptr)
        return m_Shared->nextControlID++;
    const int32_t type = m_CurrentEvent->type;
    // Returns before the cursor moves, so requests made after the event was used neither consume
    // nor add entries.
    if (type == kUsedEventType)
        return -1;
    const bool focusable = focus != kFocusPassive && focus != kFocusNative;

    // The search runs forward from the cursor. With stored hints A, B and the cursor at 0, a
    // request for B takes the second entry and moves the cursor to 2; a later request for A finds
    // nothing ahead and appends a new entry.
    GUIIDList& ids = *m_IDList;
    GUIIDListEntry* entry = nullptr;
    for (size_t i = ids.cursor; i < ids.entries.size(); ++i)
        if (ids.entries[i].hint == hint)
        {
            ids.cursor = i + 1;
            // An entry with id 0 is passed over for good: the cursor moves beyond it and a new
            // entry is appended.
            if (ids.entries[i].id != 0)
                entry = &ids.entries[i];
            break;
        }
    if (entry == nullptr)
    {
        ids.entries.push_back(GUIIDListEntry{hint, m_Shared->nextControlID++, focusable, Rectf{-1, -1, -1, -1}});
        ids.cursor = ids.entries.size();
        entry = &ids.entries.back();
    }
    if (rect != nullptr && type != kLayoutEvent && focusable)
        entry->rect = *rect;
    const int32_t id = entry->id;
    if (type == kKeyDownEvent && m_Enabled && focusable)
        UpdateTabState(ids, id);
    return id;
}

void GUIState::UpdateTabState(GUIIDList& ids, int32_t id)
{
    // With controls 4, 5, 6 and the focus on 5: 4 becomes first and previous, 5 sets
    // hasKeyboardControl, 6 becomes next and last. Later controls only move last.
    if (ids.tabState == GUIIDList::kFoundKeyboardControl)
    {
        ids.nextKeyboardControl = id;
        ids.tabState = GUIIDList::kPastKeyboardControl;
    }
    else if (ids.tabState == GUIIDList::kSearchingKeyboardControl)
    {
        if (ids.firstKeyboardControl == -1)
            ids.firstKeyboardControl = id;
        if (id == m_KeyboardControl)
        {
            ids.tabState = GUIIDList::kFoundKeyboardControl;
            ids.hasKeyboardControl = 1;
        }
        else
            ids.previousKeyboardControl = id;
    }
    ids.lastKeyboardControl = id;
}

int32_t GUIState::GetEventType(const NativeInputEvent& event) const
{
    const int32_t type = event.type;
    if (!m_Enabled)
        return type == kRepaintEvent || type == kLayoutEvent || type == kUsedEventType ? type : kIgnoreEvent;
    return IsMaskedOutsideClip(type) && !m_Clip.IsMouseInsideClip() ? kIgnoreEvent : type;
}

int32_t GUIState::GetEventTypeForControl(const NativeInputEvent& event, int32_t controlID) const
{
    const int32_t hotControl = m_Shared->hotControl;
    if (hotControl == 0)
        return GetEventType(event);
    const int32_t type = event.type;
    if (!IsMouseEvent(type) && !IsKeyOrWheelEvent(type))
        return type;
    if (!m_Enabled)
        return kIgnoreEvent;
    // With control 7 hot and the pointer outside the clip, 7 still gets its drags and its release,
    // while control 8 sees them as ignored.
    if (m_Clip.IsMouseInsideClip() || controlID == hotControl)
        return type;
    // Outside the clip, the control with keyboard focus still receives keys and the wheel.
    return IsKeyOrWheelEvent(type) && controlID == m_KeyboardControl ? type : kIgnoreEvent;
}

void GUIState::SetCurrentEvent(NativeInputEvent* event)
{
    // The event is not copied, so it must outlive its use here; null switches back to the state's
    // own event.
    m_CurrentEvent = event != nullptr ? event : &m_OwnEvent;
}

GUIState& GetGUIState()
{
    static GUIState state;
    return state;
}

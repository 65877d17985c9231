#pragma once
// GUIReceiver: a component whose script draws immediate-mode GUI. The GUI module keeps the enabled
// receivers in its receiver list (IIMGUI::AddGUIReceiver links the node; unlinking it or destroying
// the receiver takes it out, even during a GUI pass) and calls each one's GUI method once per pass
// through IIMGUI::DoGUI. Each receiver keeps the control ids its GUI code asked for (GUIIDList), so that
// a control keeps its id from pass to pass.
//
// Main thread only.
#include <cstdint>
#include <vector>

#include "Runtime/Core/Utilities/IntrusiveList.h"
#include "Runtime/Objects/Transform/Vector2.h"

namespace System
{
class Exception;
}

struct GUIIDListEntry
{
    int32_t hint;
    int32_t id;
    bool keyboardFocusable;
    Rectf rect;
};

// The control ids of one receiver, in the order its GUI code asks for them, and the keyboard-focus
// bookkeeping of the last key-down pass (ids -1 when none).
struct GUIIDList
{
    enum TabState : int32_t
    {
        kSearchingKeyboardControl = 1,
        kFoundKeyboardControl = 2,
        kPastKeyboardControl = 3,
    };

    int32_t tabState = kSearchingKeyboardControl;
    int32_t firstKeyboardControl = -1;
    int32_t lastKeyboardControl = -1;
    int32_t previousKeyboardControl = -1;
    int32_t nextKeyboardControl = -1;
    int32_t hasKeyboardControl = 0;
    std::vector<GUIIDListEntry> entries;
    // The next entry a control may match.
    size_t cursor = 0;

    // The start of a GUI call: matching restarts at the first entry, the tab bookkeeping is cleared.
    void BeginGUICall()
    {
        cursor = 0;
        tabState = kSearchingKeyboardControl;
        firstKeyboardControl = lastKeyboardControl = previousKeyboardControl = nextKeyboardControl = -1;
        hasKeyboardControl = 0;
    }
};

class GUIReceiver
{
public:
    GUIReceiver() : m_GUIReceiverNode(this) {}
    virtual ~GUIReceiver() = default;

    // Calls the script's GUI method; the managed exception it threw, or null.
    virtual System::Exception* CallGUIMethod() = 0;
    // The instance ID that GUI errors of this receiver are logged against.
    virtual int32_t GetGUIOwnerInstanceID() const = 0;

    GUIIDList& GetGUIIDList() { return m_GUIIDList; }

    IntrusiveListNode<GUIReceiver> m_GUIReceiverNode;

private:
    GUIIDList m_GUIIDList;
};

#pragma once
// GUIWindowList: the GUI's windows. A window is a rectangle with a title, a style and a managed
// function that draws its contents in the window's own coordinates; scripts declare their windows
// on every event (GUI.Window), and the list remembers them between events with their rectangle,
// their order (front first) and which one has the focus.
//
// Each receiver's GUI call runs its windows around its own GUI code: input reaches the focused
// window first, then the others front to back, all before the receiver's own controls, and stops
// when one uses it (a press on a window brings it to the front and never reaches what lies under
// it); the layout event and the repaint run the windows after the receiver's GUI, the repaint back
// to front so the front window is drawn last. Each window keeps its own control ids, so its controls
// keep their ids whatever runs before them.
//
// Lives inside the GUIState; main thread only.
#include <cstdint>
#include <memory>
#include <vector>

#include "Runtime/Objects/Transform/Vector2.h"
#include "Runtime/Player/GUIReceiver.h"

namespace System
{
class Exception;
class Object;
} // namespace System
struct GUIState;

struct GUIWindow
{
    GUIWindow() = default;
    GUIWindow(const GUIWindow&) = delete;
    GUIWindow& operator=(const GUIWindow&) = delete;
    ~GUIWindow();

    int32_t id = 0;
    int32_t ownerInstanceID = 0;
    Rectf rect;
    // What the last declaration was answered: a script that hands back another rectangle moves the
    // window there.
    Rectf answered;
    // Strong GC handles of the managed function, title content, style and skin.
    uint32_t function = 0;
    uint32_t title = 0;
    uint32_t style = 0;
    uint32_t skin = 0;
    // The window's size is its rectangle's (GUI.Window), not its laid-out contents' (GUILayout.Window).
    bool forceRect = true;
    // Declared during its owner's last layout event; windows not declared there are dropped.
    bool declared = false;
    GUIIDList ids;
};

class GUIWindowList
{
public:
    // A window declaration from the owner's GUI code: the window is created or updated; the answer
    // is its rectangle, which a drag or its layout may have changed.
    Rectf DoWindow(GUIState& state, int32_t id, const Rectf& rect, System::Object* function, System::Object* title,
                   System::Object* style, System::Object* skin, bool forceRect);
    // Before the owner's GUI code: on the layout event every window of the owner becomes undeclared;
    // on input events the owner's windows run (focused first, then front to back) until one uses the
    // event. The exception a window function threw, or null.
    System::Exception* BeginWindows(GUIState& state, int32_t owner);
    // After the owner's GUI code: on the layout event the undeclared windows of the owner go and the
    // rest run; on the repaint they run back to front.
    System::Exception* EndWindows(GUIState& state, int32_t owner);

    // Inside a window function: a press in the area (window coordinates) starts dragging the window.
    // False outside a window function.
    bool DragWindow(GUIState& state, const Rectf& area);
    // Drops the windows whose owner is none of the receivers (disabled or destroyed since): their
    // functions would keep the owners' script objects alive.
    void DropUnowned(const std::vector<GUIReceiver*>& receivers);
    // Focus brings the window to the front; unknown ids do nothing.
    void FocusWindow(int32_t id);
    void BringWindowToFront(int32_t id);
    void BringWindowToBack(int32_t id);

    // Zero rectangle for an unknown id; moving an unknown id does nothing.
    Rectf GetWindowRect(int32_t id) const;
    void MoveWindow(int32_t id, const Rectf& rect);

    // Appends the control ids of the owner's windows, front first (the keyboard focus cycle).
    void AppendIDLists(int32_t owner, std::vector<const GUIIDList*>& lists) const;
    // Front first.
    std::vector<int32_t> GetOrder() const;
    int32_t GetFocusedWindow() const { return m_Focused; }
    // The window whose function runs now; null outside one.
    const GUIWindow* GetCurrentWindow() const { return m_Current; }
    void Clear();

private:
    GUIWindow* Find(int32_t id) const;
    size_t IndexOf(int32_t id) const;
    // Runs one window for the current event: frame, clip, control ids, function; a press inside it
    // focuses it and is used.
    System::Exception* CallWindow(GUIState& state, GUIWindow& window);
    // The owner's windows in calling order, as ids (windows may be refocused or dropped meanwhile).
    std::vector<int32_t> OwnerWindows(int32_t owner, bool focusedFirst, bool backToFront) const;
    System::Exception* CallWindows(GUIState& state, const std::vector<int32_t>& ids, bool untilUsed);

    std::vector<std::unique_ptr<GUIWindow>> m_Windows; // front first
    int32_t m_Focused = -1;
    // The receiver whose GUI call runs now: it owns the windows its GUI code declares.
    int32_t m_Owner = 0;
    GUIWindow* m_Current = nullptr;
    // Where the window being dragged was grabbed, in its coordinates.
    Vector2f m_DragGrab;
};

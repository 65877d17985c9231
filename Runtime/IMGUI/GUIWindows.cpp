/*
 * Runs the windows that GUI scripts open: their order, focus, rectangles and calls. m_Windows is
 * kept front to back. For a layout event BeginWindows clears the owner's declared marks, DoWindow
 * sets them again, and EndWindows removes the windows left unmarked before calling the rest. Other
 * input goes to the windows in BeginWindows, front first, until one uses it; repaint waits for
 * EndWindows and runs back to front, so that nearer windows cover farther ones.
 */
#include "Runtime/IMGUI/GUIWindows.h"

#include <algorithm>

#include "Platform/ManagedRuntime/GCHandle.h"
#include "Runtime/Camera/GUIElementList.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Core/Utilities/StringUtilities.h"
#include "Runtime/IMGUI/GUIManagedCalls.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/IMGUIHolders.h"
#include "Runtime/IMGUI/IMGUIOperations.h"

namespace
{
// The drag area's control-id hint.
constexpr int32_t kDragWindowHint = 0x44726167;

// Keeps the handle's target when it is already the object; otherwise a strong handle of the object.
void HoldObject(uint32_t& handle, System::Object* object)
{
    if (handle != 0 && zm::GCHandleTarget(handle) == object)
        return;
    zm::FreeGCHandle(handle);
    handle = object != nullptr ? zm::NewGCHandle(object, zm::GCHandleKind::Strong) : 0;
}

// The frame in the style's "on" look while the window has the focus. The title sits in the top
// padding, above the contents, so it is drawn shifted up by that padding.
void DrawFrame(GUIState& state, IMGUIOperations& gui, GUIStyle& style, const GUIWindow& window, bool focused)
{
    const Vector2f contentOffset = style.m_ContentOffset;
    // With a top padding of 20 and an offset of 0, the title is drawn at -20. The style belongs to
    // the script, so its offset is put back right after the draw.
    style.m_ContentOffset.y -= float(style.m_Offsets[GUIStyle::kPadding].top);
    gui.Draw(style, state, window.rect, zm::GCHandleTarget(window.title), GUIStyleDrawFlags{false, false, focused, false});
    style.m_ContentOffset = contentOffset;
}

bool IsUsed(const GUIState& state)
{
    return state.m_CurrentEvent->type == kUsedEventType;
}

// A window starts with the colours and flags of a fresh GUI call, whatever the script's GUI left.
struct WindowCallScope
{
    // In the initialiser list, ids(state.m_IDList) fills the member with the outer list, while ids
    // in the body is the parameter, the window's own list. The destructor has no parameter, so ids
    // there is the outer list again.
    explicit WindowCallScope(GUIState& state, GUIIDList& ids)
        : state(state), ids(state.m_IDList), color(state.m_Color), background(state.m_BackgroundColor),
          content(state.m_ContentColor), enabled(state.m_Enabled)
    {
        state.m_IDList = &ids;
        ids.BeginGUICall();
        state.m_Color = state.m_BackgroundColor = state.m_ContentColor = ColorRGBA(1, 1, 1, 1);
        state.m_Enabled = true;
    }
    ~WindowCallScope()
    {
        state.m_IDList = ids;
        state.m_Color = color;
        state.m_BackgroundColor = background;
        state.m_ContentColor = content;
        state.m_Enabled = enabled;
    }

    GUIState& state;
    GUIIDList* ids;
    ColorRGBA color, background, content;
    bool enabled;
};
} // namespace

// Strong handles keep their targets alive until freed, so erasing a window is what lets its
// function, title, style and skin go.
GUIWindow::~GUIWindow()
{
    for (uint32_t handle : {function, title, style, skin})
        zm::FreeGCHandle(handle);
}

GUIWindow* GUIWindowList::Find(int32_t id) const
{
    const size_t index = IndexOf(id);
    return index < m_Windows.size() ? m_Windows[index].get() : nullptr;
}

size_t GUIWindowList::IndexOf(int32_t id) const
{
    // The position is also the depth, with 0 in front; a result of m_Windows.size() means not
    // found.
    for (size_t i = 0; i < m_Windows.size(); ++i)
        if (m_Windows[i]->id == id)
            return i;
    return m_Windows.size();
}

Rectf GUIWindowList::DoWindow(GUIState& state, int32_t id, const Rectf& rect, System::Object* function,
                              System::Object* title, System::Object* style, System::Object* skin, bool forceRect)
{
    const bool layout = state.m_CurrentEvent->type == kLayoutEvent;
    GUIWindow* window = Find(id);
    if (window == nullptr)
    {
        // A new window opens in front of the others.
        m_Windows.insert(m_Windows.begin(), std::make_unique<GUIWindow>());
        window = m_Windows.front().get();
        window->id = id;
        window->rect = window->answered = rect;
    }
    else
    {
        // BeginWindows clears declared for the layout event, so finding it set here means that
        // this owner has already used the id in the same pass.
        if (layout && window->declared && window->ownerInstanceID == m_Owner)
            ErrorString(FormatString("Two windows use the id %d in one GUI pass; the later one replaces the earlier.",
                                     id)
                            .c_str());
        // A script normally passes back the rectangle it was given last. If that had x 10 and a
        // drag has since moved the window to 15, passing 10 matches answered and 15 stays; passing
        // 40 differs and moves the window to 40.
        if (rect != window->answered)
            window->rect = rect;
    }
    window->ownerInstanceID = m_Owner;
    window->forceRect = forceRect;
    if (layout)
        window->declared = true;
    HoldObject(window->function, function);
    HoldObject(window->title, title);
    HoldObject(window->style, style);
    HoldObject(window->skin, skin);
    window->answered = window->rect;
    return window->rect;
}

std::vector<int32_t> GUIWindowList::OwnerWindows(int32_t owner, bool focusedFirst, bool backToFront) const
{
    std::vector<int32_t> ids;
    for (const std::unique_ptr<GUIWindow>& window : m_Windows)
        if (window->ownerInstanceID == owner)
            ids.push_back(window->id);
    if (backToFront)
        std::reverse(ids.begin(), ids.end());
    if (focusedFirst)
    {
        auto focused = std::find(ids.begin(), ids.end(), m_Focused);
        // Moves the focused window to the start and keeps the others in order: 3, 5, 7 with 7
        // focused becomes 7, 3, 5.
        if (focused != ids.end())
            std::rotate(ids.begin(), focused, focused + 1);
    }
    return ids;
}

System::Exception* GUIWindowList::BeginWindows(GUIState& state, int32_t owner)
{
    // Set ahead of the early returns, since DoWindow stamps its windows with this owner for every
    // type of event.
    m_Owner = owner;
    const int32_t type = state.m_CurrentEvent->type;
    if (type == kLayoutEvent)
    {
        for (const std::unique_ptr<GUIWindow>& window : m_Windows)
            if (window->ownerInstanceID == owner)
                window->declared = false;
        return nullptr;
    }
    if (type == kRepaintEvent || type == kUsedEventType)
        return nullptr;
    return CallWindows(state, OwnerWindows(owner, true, false), true);
}

System::Exception* GUIWindowList::EndWindows(GUIState& state, int32_t owner)
{
    const int32_t type = state.m_CurrentEvent->type;
    if (type == kLayoutEvent)
    {
        // Done before the calls below, so that a window the script no longer declares is not
        // called once more.
        std::erase_if(m_Windows, [owner](const std::unique_ptr<GUIWindow>& window)
                      { return window->ownerInstanceID == owner && !window->declared; });
        if (Find(m_Focused) == nullptr)
            m_Focused = -1;
    }
    else if (type != kRepaintEvent)
        return nullptr;
    return CallWindows(state, OwnerWindows(owner, false, true), false);
}

System::Exception* GUIWindowList::CallWindows(GUIState& state, const std::vector<int32_t>& ids, bool untilUsed)
{
    for (int32_t id : ids)
    {
        // Ids are looked up afresh each time because an earlier window's function may have
        // reordered or removed windows.
        GUIWindow* window = Find(id);
        if (window == nullptr)
            continue;
        if (System::Exception* exception = CallWindow(state, *window))
            return exception;
        if (untilUsed && IsUsed(state))
            break;
    }
    return nullptr;
}

System::Exception* GUIWindowList::CallWindow(GUIState& state, GUIWindow& window)
{
    NativeInputEvent& event = *state.m_CurrentEvent;
    // Tested before the clip is pushed, while the mouse position and window.rect are still in the
    // same coordinates.
    const bool pressInside = state.GetEventType(event) == kMouseDownEvent &&
                             GUIRectContains(window.rect, event.mousePositionX, event.mousePositionY);
    if (pressInside)
        FocusWindow(window.id);
    System::Object* style = zm::GCHandleTarget(window.style);
    auto* nativeStyle = static_cast<GUIStyle*>(GetGUIHolderRecord(style));
    IMGUIOperations* gui = GetIMGUIOperations();
    // The frame goes first so that the contents land on top of it, and it comes before the scope
    // below resets the colours, so it is drawn with those set outside.
    if (event.type == kRepaintEvent && nativeStyle != nullptr && gui != nullptr)
        DrawFrame(state, *gui, *nativeStyle, window, window.id == m_Focused);

    System::Exception* exception = nullptr;
    {
        WindowCallScope scope(state, window.ids);
        const size_t depth = state.m_Clip.GetDepth();
        state.m_Clip.Push(window.rect, Vector2f(0, 0), Vector2f(0, 0), false);
        GUIWindow* outer = m_Current;
        m_Current = &window;
        exception = CallWindowDelegate(zm::GCHandleTarget(window.function), window.id, zm::GCHandleTarget(window.skin),
                                       window.forceRect, window.rect.width, window.rect.height, style);
        m_Current = outer;
        // After an exception the GUI call's clean-up drops the whole clip stack.
        while (exception == nullptr && state.m_Clip.GetDepth() > depth)
            state.m_Clip.Pop();
    }
    // A press that no control took is marked as used, so it does not fall through to a window
    // behind or to the GUI underneath.
    if (exception == nullptr && pressInside && !IsUsed(state))
        event.type = kUsedEventType;
    return exception;
}

bool GUIWindowList::DragWindow(GUIState& state, const Rectf& area)
{
    if (m_Current == nullptr)
        return false;
    // Asked for on every event, whatever its type, so that controls after it in the window keep
    // the same place in the id sequence.
    const int32_t id = state.GetControlID(kDragWindowHint, kFocusPassive);
    NativeInputEvent& event = *state.m_CurrentEvent;
    int32_t& hotControl = state.m_Shared->hotControl;
    switch (state.GetEventTypeForControl(event, id))
    {
    case kMouseDownEvent:
        if (GUIRectContains(area, event.mousePositionX, event.mousePositionY))
        {
            hotControl = id;
            m_DragGrab = Vector2f(event.mousePositionX, event.mousePositionY);
            event.type = kUsedEventType;
        }
        break;
    case kMouseDragEvent:
        // The point grabbed stays under the pointer; the mouse is in the window's coordinates.
        if (hotControl == id)
        {
            // m_DragGrab stays fixed: grabbed at 30 with the mouse now at 42, the window moves by
            // 12, which brings the same pointer back to local 30 and makes the next step 0.
            m_Current->rect.x += event.mousePositionX - m_DragGrab.x;
            m_Current->rect.y += event.mousePositionY - m_DragGrab.y;
            event.type = kUsedEventType;
        }
        break;
    case kMouseUpEvent:
        if (hotControl == id)
        {
            hotControl = 0;
            event.type = kUsedEventType;
        }
        break;
    default:
        break;
    }
    return true;
}

void GUIWindowList::DropUnowned(const std::vector<GUIReceiver*>& receivers)
{
    std::erase_if(m_Windows,
                  [&receivers](const std::unique_ptr<GUIWindow>& window)
                  {
                      // With an empty receiver list none_of is true for every window, so all of
                      // them are dropped.
                      return std::none_of(receivers.begin(), receivers.end(), [&window](const GUIReceiver* receiver)
                                          { return receiver->GetGUIOwnerInstanceID() == window->ownerInstanceID; });
                  });
    if (Find(m_Focused) == nullptr)
        m_Focused = -1;
}

void GUIWindowList::FocusWindow(int32_t id)
{
    if (Find(id) == nullptr)
        return;
    m_Focused = id;
    BringWindowToFront(id);
}

void GUIWindowList::BringWindowToFront(int32_t id)
{
    const size_t index = IndexOf(id);
    // A rotation by one place: A, B, C, D with C chosen becomes C, A, B, D. An unknown id gives an
    // index equal to the size and changes nothing.
    if (index < m_Windows.size())
        std::rotate(m_Windows.begin(), m_Windows.begin() + index, m_Windows.begin() + index + 1);
}

void GUIWindowList::BringWindowToBack(int32_t id)
{
    const size_t index = IndexOf(id);
    // The opposite rotation: A, B, C, D with B chosen becomes A, C, D, B.
    if (index < m_Windows.size())
        std::rotate(m_Windows.begin() + index, m_Windows.begin() + index + 1, m_Windows.end());
}

Rectf GUIWindowList::GetWindowRect(int32_t id) const
{
    const GUIWindow* window = Find(id);
    return window != nullptr ? window->rect : Rectf{};
}

void GUIWindowList::MoveWindow(int32_t id, const Rectf& rect)
{
    // answered is left alone, so a script that passes back its last rectangle does not undo the
    // move and gets the new one from DoWindow.
    if (GUIWindow* window = Find(id))
        window->rect = rect;
}

// The pointers lead into the windows themselves, so the filled list must not be used after one of
// those windows is erased.
void GUIWindowList::AppendIDLists(int32_t owner, std::vector<const GUIIDList*>& lists) const
{
    for (const std::unique_ptr<GUIWindow>& window : m_Windows)
        if (window->ownerInstanceID == owner)
            lists.push_back(&window->ids);
}

std::vector<int32_t> GUIWindowList::GetOrder() const
{
    std::vector<int32_t> ids;
    for (const std::unique_ptr<GUIWindow>& window : m_Windows)
        ids.push_back(window->id);
    return ids;
}

void GUIWindowList::Clear()
{
    m_Windows.clear();
    m_Focused = -1;
    // Any window it pointed to has just been destroyed with the list.
    m_Current = nullptr;
}

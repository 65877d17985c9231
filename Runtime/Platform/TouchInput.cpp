/*
 * Turns platform touch events into a table of finger slots, a per-frame snapshot for scripts and a
 * simulated mouse. ProcessTouchEvent updates slots as events arrive; AgeTouchTable then closes the
 * frame: it settles untouched slots, copies those in use to the snapshot, advances the frame
 * counter, frees ended slots and drives the mouse from the snapshot. Comparing a slot's frame
 * stamp with the counter tells its first update in a frame from later ones. InitTouchInput comes
 * first, as it gives the slots their finger ids and starts the counter above a cleared slot's
 * stamp.
 */
#include "Runtime/Platform/TouchInput.h"

#include <algorithm>
#include <cfloat>
#include <set>

#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Player/GUIEventManager.h"
#include "Runtime/Player/InputManager.h"
#include "Runtime/Player/KeyCodes.h"
#include "Runtime/Player/NativeInputEvent.h"
#include "Runtime/Player/ScreenManager.h"

namespace
{
// One finger's entry. Its index is the finger id, so it stays in place until the ageing after the
// finger's end has copied it out.
struct TouchSlot
{
    Touch touch;
    int64_t platformTouch; // identifier of the held touch, valid while inUse
    bool inUse;
    // The frame of the last event or ageing that wrote the slot; equal to s_TouchFrame, it means
    // the slot is already settled for this frame.
    uint32_t lastUpdateFrame;
    float lastTimestamp;
    // An end phase held back for a later ageing, 0 when none waits.
    int32_t deferredPhase;
};

TouchSlot s_TouchSlots[kMaxTouches];
int s_LiveTouchCount = 0; // one more than the highest slot in use
// The slots in use, packed without gaps, so an index here is not a finger id.
Touch s_FrameTouches[kMaxTouches];
int s_FrameTouchCount = 0;
uint32_t s_TouchFrame = 0;

// Read for each touch of a view in s_EngineMeasuredTouchViews, so the view has to stay alive while
// it is set.
const TouchView* s_EngineTouchView = nullptr;
std::set<const TouchView*> s_IgnoredTouchViews;
std::set<const TouchView*> s_EngineMeasuredTouchViews;
void (*s_AgeingTailHook)() = nullptr;

// The mouse simulation's memory.
int s_PreviousActiveTouches = 0;
float s_PreviousMeanX = 0.0f;
float s_PreviousMeanY = 0.0f;
bool s_GuiButtonWasDown[2] = {false, false};

bool IsEndPhase(int32_t phase)
{
    return phase == kTouchEnded || phase == kTouchCancelled;
}

InputManager* TouchInputManager()
{
    return static_cast<InputManager*>(GetManagerInSlotOrNull(kInputManagerSlot));
}

void TouchScreenPixels(float& width, float& height)
{
    // Without a screen manager the size is 0 by 0 and converted positions come out as 0.
    ScreenManager* screen = GetScreenManagerPtr();
    width = screen ? float(screen->GetWidth()) : 0.0f;
    height = screen ? float(screen->GetHeight()) : 0.0f;
}

int FindTouchSlot(const PlatformTouch& touch, uint32_t frame)
{
    for (int i = 0; i < s_LiveTouchCount; ++i)
    {
        const TouchSlot& slot = s_TouchSlots[i];
        // A slot with an end waiting no longer matches, so a new finger under the same identifier
        // gets a slot of its own.
        if (!slot.inUse || slot.platformTouch != touch.identifier || IsEndPhase(slot.deferredPhase))
            continue;
        // A finger that already ended in this frame is never matched again.
        if (slot.lastUpdateFrame < frame || !IsEndPhase(slot.touch.phase))
            return i;
    }
    return -1;
}

int AllocateTouchSlot(const PlatformTouch& touch)
{
    // Takes the lowest free slot, so finger ids are reused from 0 upwards.
    for (int i = 0; i < kMaxTouches; ++i)
    {
        if (s_TouchSlots[i].inUse)
            continue;
        s_TouchSlots[i].inUse = true;
        s_TouchSlots[i].platformTouch = touch.identifier;
        s_LiveTouchCount = std::max(s_LiveTouchCount, i + 1);
        return i;
    }
    return -1;
}

// Restarts what adds up within a frame. The position and the last timestamp stay, so the next time
// delta still counts from the finger's previous event.
void ResetSlotForFrame(TouchSlot& slot, int32_t phase)
{
    slot.touch.positionDeltaX = 0.0f;
    slot.touch.positionDeltaY = 0.0f;
    slot.touch.timeDelta = 0.0f;
    slot.touch.tapCount = 0;
    slot.touch.phase = phase;
    slot.deferredPhase = 0;
}

// A slot's first event in a frame sets the phase outright. Later ones change it only in part: a
// move replaces stationary but not began, and an end replaces anything but began. The caller
// stamps lastUpdateFrame afterwards, as this test needs the old stamp.
void SettleTouchPhase(TouchSlot& slot, const PlatformTouch& touch, uint32_t frame)
{
    const int32_t phase = touch.phase;
    if (phase == kTouchBegan)
    {
        // Starting the clock at the touch's own time makes the time delta of a beginning 0.
        slot.lastTimestamp = float(touch.timestamp);
        ResetSlotForFrame(slot, phase);
    }
    else if (slot.lastUpdateFrame < frame)
        ResetSlotForFrame(slot, phase);
    else if (phase == kTouchMoved)
    {
        if (slot.touch.phase == kTouchStationary)
            slot.touch.phase = kTouchMoved;
    }
    else if (IsEndPhase(phase))
    {
        // An end in the frame the finger began in waits for the next ageing, so that scripts see
        // the beginning.
        if (slot.touch.phase == kTouchBegan)
            slot.deferredPhase = phase;
        else
            slot.touch.phase = phase;
    }
}

// The identifiers of one event's touches, for the stale check: an open-addressing set in a fixed
// array, rebuilt per event, so that checking every live finger costs one probe each instead of a
// scan of the event's list. Events listing more touches than it holds fall back to the scan.
class ListedTouchSet
{
public:
    void Build(const PlatformTouch* all, size_t allCount)
    {
        // The list is kept by pointer for the fallback scan, so it has to outlive the Contains
        // calls.
        m_All = all;
        m_AllCount = allCount;
        // At most 256 of the 512 places are filled, so a probe always meets an empty one and both
        // probing loops end.
        m_Hashed = allCount <= kCapacity / 2;
        if (!m_Hashed)
            return;
        // A new stamp empties the set without clearing the array: places written for earlier
        // events carry another number and count as free.
        if (++m_Stamp == 0)
        {
            // After 2^32 events the stamps start again from a clean array.
            std::fill(std::begin(m_Stamps), std::end(m_Stamps), 0u);
            m_Stamp = 1;
        }
        for (size_t i = 0; i < allCount; ++i)
        {
            size_t at = Hash(all[i].identifier);
            // Steps to the next place on a collision, from 511 back to 0. A repeated identifier
            // finds its own place again.
            while (m_Stamps[at] == m_Stamp && m_Keys[at] != all[i].identifier)
                at = (at + 1) & (kCapacity - 1);
            m_Keys[at] = all[i].identifier;
            m_Stamps[at] = m_Stamp;
        }
    }
    bool Contains(int64_t identifier) const
    {
        if (!m_Hashed)
        {
            for (size_t i = 0; i < m_AllCount; ++i)
                if (m_All[i].identifier == identifier)
                    return true;
            return false;
        }
        for (size_t at = Hash(identifier); m_Stamps[at] == m_Stamp; at = (at + 1) & (kCapacity - 1))
            if (m_Keys[at] == identifier)
                return true;
        return false;
    }

private:
    // Has to be a power of two, as wrapping masks with kCapacity - 1. The shift by 55 in Hash
    // leaves 9 bits, 0 to 511, so a larger capacity needs a smaller shift to reach its new places.
    static constexpr size_t kCapacity = 512;
    static size_t Hash(int64_t identifier)
    {
        return size_t((uint64_t(identifier) * 0x9E3779B97F4A7C15ull) >> 55) & (kCapacity - 1);
    }

    int64_t m_Keys[kCapacity] = {};
    uint32_t m_Stamps[kCapacity] = {};
    // Build never leaves it at 0, the mark of a place not yet written.
    uint32_t m_Stamp = 0;
    const PlatformTouch* m_All = nullptr;
    size_t m_AllCount = 0;
    bool m_Hashed = false;
};
ListedTouchSet s_ListedTouches;

void SimulateMouseFromTouches();
} // namespace

void SetTouchEngineView(const TouchView* view)
{
    s_EngineTouchView = view;
}

void ConvertViewPointToScreen(const TouchView& view, float x, float y, float screenWidth, float screenHeight,
                              float& outX, float& outY)
{
    outX = screenWidth * (x / view.width);
    // Views count y down from the top, the screen up from the bottom. In a 320 by 480 view on a
    // 640 by 960 screen, the point (80, 120) becomes (160, 720). The view's width and height must
    // not be 0.
    outY = screenHeight * (1.0f - y / view.height);
}

// Applies the changed touches, then compares the table with the full list. A touch that changed
// without ending has to be in both lists, or the comparison cancels it in the same call.
void ProcessTouchEvent(const PlatformTouch* changed, size_t changedCount, const PlatformTouch* all, size_t allCount)
{
    const uint32_t frame = s_TouchFrame;
    float screenWidth, screenHeight;
    TouchScreenPixels(screenWidth, screenHeight);
    for (size_t t = 0; t < changedCount; ++t)
    {
        const PlatformTouch& touch = changed[t];
        if (s_IgnoredTouchViews.count(touch.view) != 0)
            continue;
        int index = FindTouchSlot(touch, frame);
        if (index < 0)
            index = AllocateTouchSlot(touch);
        if (index < 0)
        {
            // The finger is dropped for this event only; its next event looks for a slot again.
            ErrorString("Out of free touches!");
            continue;
        }
        TouchSlot& slot = s_TouchSlots[index];
        // Has to run before the sums below, because a reset clears the deltas they add to.
        SettleTouchPhase(slot, touch, frame);

        const TouchView* measuring = touch.view;
        // Such a view's touches are measured from the engine view's origin and size, so they land
        // on the screen as if they had hit that view.
        if (s_EngineTouchView != nullptr && s_EngineMeasuredTouchViews.count(touch.view) != 0)
            measuring = s_EngineTouchView;
        // Stands in for a missing view: origin 0 and size 1 leave window coordinates as they are
        // and keep the conversion from dividing by 0.
        static const TouchView kNoView{0.0f, 0.0f, 1.0f, 1.0f};
        const TouchView& view = measuring ? *measuring : kNoView;
        const float x = touch.windowX - view.originX, y = touch.windowY - view.originY;
        const float px = touch.previousWindowX - view.originX, py = touch.previousWindowY - view.originY;
        float sx, sy, psx, psy;
        ConvertViewPointToScreen(view, x, y, screenWidth, screenHeight, sx, sy);
        ConvertViewPointToScreen(view, px, py, screenWidth, screenHeight, psx, psy);
        slot.touch.positionX = sx;
        slot.touch.positionY = sy;
        slot.touch.rawPositionX = x;
        slot.touch.rawPositionY = y;
        // Several events in one frame add up: moves of 3 and 4 pixels give a delta of 7.
        slot.touch.positionDeltaX += sx - psx;
        slot.touch.positionDeltaY += sy - psy;
        slot.touch.tapCount = touch.tapCount;

        const float timestamp = float(touch.timestamp);
        // A timestamp earlier than the last one adds 0 instead of a negative time.
        slot.touch.timeDelta += std::max(0.0f, timestamp - slot.lastTimestamp);
        slot.lastTimestamp = std::max(0.0f, timestamp);
        slot.touch.timeDelta = std::max(0.0f, slot.touch.timeDelta);
        slot.lastUpdateFrame = frame;
    }

    s_ListedTouches.Build(all, allCount);
    for (int i = 0; i < s_LiveTouchCount; ++i)
    {
        TouchSlot& slot = s_TouchSlots[i];
        // For a slot whose end has already arrived, absence from the list is expected and not
        // stale.
        if (!slot.inUse || IsEndPhase(slot.touch.phase) || IsEndPhase(slot.deferredPhase))
            continue;
        if (s_ListedTouches.Contains(slot.platformTouch))
            continue;
        // Without this, a finger whose end never arrived would hold its slot for good. Cancelled,
        // it appears in the next snapshot and is then freed.
        slot.touch.phase = kTouchCancelled;
        ErrorString("Stale touch detected!");
    }
}

void AddTouchForwardingView(const TouchView* view, int mode)
{
    // Removing first keeps a view in at most one of the two sets. A mode other than 0 or 1 leaves
    // it in neither.
    RemoveTouchForwardingView(view);
    if (mode == 0)
        s_IgnoredTouchViews.insert(view);
    else if (mode == 1)
        s_EngineMeasuredTouchViews.insert(view);
}

void RemoveTouchForwardingView(const TouchView* view)
{
    s_IgnoredTouchViews.erase(view);
    s_EngineMeasuredTouchViews.erase(view);
}

void SetTouchAgeingTailHook(void (*hook)())
{
    s_AgeingTailHook = hook;
}

void AgeTouchTable()
{
    const uint32_t frame = s_TouchFrame;
    // With no live slot the counter still advances, and the mouse simulation below still runs to
    // release buttons held in the last frame.
    if (s_LiveTouchCount == 0)
    {
        s_FrameTouchCount = 0;
        s_TouchFrame = frame + 1;
    }
    else
    {
        for (int i = 0; i < s_LiveTouchCount; ++i)
        {
            TouchSlot& slot = s_TouchSlots[i];
            if (!slot.inUse || slot.lastUpdateFrame >= frame || IsEndPhase(slot.touch.phase))
                continue;
            // A finger that begins and ends in frame 5 is skipped by that frame's ageing, as its
            // stamp is 5, and shows as began. The ageing of frame 6 finds the older stamp and
            // turns the waiting end into the phase.
            if (IsEndPhase(slot.deferredPhase))
            {
                slot.touch.phase = slot.deferredPhase;
                slot.deferredPhase = 0;
                slot.touch.positionDeltaX = slot.touch.positionDeltaY = 0.0f;
                slot.lastUpdateFrame = frame;
            }
        }
        for (int i = 0; i < s_LiveTouchCount; ++i)
        {
            TouchSlot& slot = s_TouchSlots[i];
            if (!slot.inUse || slot.lastUpdateFrame >= frame || IsEndPhase(slot.touch.phase))
                continue;
            // Untouched this frame: stationary, keeping the time delta of its last active frame.
            slot.touch.phase = kTouchStationary;
            slot.touch.positionDeltaX = slot.touch.positionDeltaY = 0.0f;
            slot.lastUpdateFrame = frame;
        }
        int count = 0;
        for (int i = 0; i < s_LiveTouchCount; ++i)
            if (s_TouchSlots[i].inUse)
                s_FrameTouches[count++] = s_TouchSlots[i].touch;
        s_FrameTouchCount = count;
        s_TouchFrame = frame + 1;
        // Follows the copy, so an ended finger is seen in one snapshot before its slot becomes
        // free.
        for (int i = 0; i < s_LiveTouchCount; ++i)
            if (s_TouchSlots[i].inUse && IsEndPhase(s_TouchSlots[i].touch.phase))
                s_TouchSlots[i].inUse = false;
        // Trims free slots from the top only: with 0 and 2 in use, the end of 2 brings the count
        // from 3 to 1, while the end of 0 leaves it at 3.
        while (s_LiveTouchCount > 0 && !s_TouchSlots[s_LiveTouchCount - 1].inUse)
            --s_LiveTouchCount;
    }
    // Reads the snapshot and its count, so it has to follow their update.
    SimulateMouseFromTouches();
    if (s_AgeingTailHook != nullptr)
        s_AgeingTailHook();
}

int GetFrameTouchCount()
{
    return s_FrameTouchCount;
}

bool GetFrameTouch(int index, Touch& out)
{
    // The index must lie from 0 to GetFrameTouchCount() - 1.
    out = s_FrameTouches[index];
    return true;
}

// Leaves out fingers in their last frame, which are still in the snapshot but no longer hold a
// simulated button.
int GetActiveTouchCount()
{
    int count = 0;
    for (int i = 0; i < s_FrameTouchCount; ++i)
        if (!IsEndPhase(s_FrameTouches[i].phase))
            ++count;
    return count;
}

namespace
{
NativeInputEvent InitMouseEventFromInput(const InputManager& input, float screenHeight)
{
    NativeInputEvent event;
    event.mousePositionX = input.m_MousePos.x;
    // Turns y back to counting from the top: 720 on a screen 960 high becomes 240.
    event.mousePositionY = screenHeight - input.m_MousePos.y;
    event.mouseDeltaX = input.m_MouseDelta.x;
    event.mouseDeltaY = input.m_MouseDelta.y;
    event.pressure = 1.0f;
    int clicks = 1;
    const int active = GetActiveTouchCount();
    for (int i = 0; i < active; ++i)
        clicks = std::max(clicks, int(s_FrameTouches[i].tapCount));
    event.clickCount = clicks;
    return event;
}

void QueueMouseButtonEvent(const InputManager& input, float screenHeight, int button, bool down)
{
    NativeInputEvent event = InitMouseEventFromInput(input, screenHeight);
    event.button = button;
    event.type = down ? 0 : 1;
    GetGUIEventManager().QueueEvent(event);
    if (!down)
    {
        // A release far outside the screen ends whatever hover state the GUI keeps.
        NativeInputEvent away;
        away.type = 1;
        away.extra = 0;
        away.mousePositionX = away.mousePositionY = FLT_MAX;
        away.mouseDeltaX = away.mouseDeltaY = 0.0f;
        away.button = 0;
        away.modifiers = 0;
        away.pressure = 0.0f;
        away.clickCount = 0;
        GetGUIEventManager().QueueEvent(away);
    }
}

void QueueTouchGUIEvents(const InputManager& input, bool down0, bool down1)
{
    float screenWidth, screenHeight;
    TouchScreenPixels(screenWidth, screenHeight);
    const float moved = input.m_MouseDelta.x * input.m_MouseDelta.x + input.m_MouseDelta.y * input.m_MouseDelta.y +
                        input.m_ScrollDelta.x * input.m_ScrollDelta.x + input.m_ScrollDelta.y * input.m_ScrollDelta.y;
    // A sum of squares, so with one delta alone the limit is a movement of 0.001.
    if (double(moved) > 1e-6)
    {
        NativeInputEvent event = InitMouseEventFromInput(input, screenHeight);
        event.button = 0;
        // 2 is a move and 3 a drag, which needs the button down both now and in the last frame.
        // With both buttons held, the event names button 1.
        event.type = 2;
        if (down0 && s_GuiButtonWasDown[0])
            event.type = 3;
        if (down1 && s_GuiButtonWasDown[1])
        {
            event.type = 3;
            event.button = 1;
        }
        GetGUIEventManager().QueueEvent(event);
    }
    // Queues only changes. This follows the move event, whose drag test needs the last frame's
    // buttons, so the GUI gets the new position before a press there.
    const bool down[2] = {down0, down1};
    for (int b = 0; b < 2; ++b)
    {
        if (down[b] == s_GuiButtonWasDown[b])
            continue;
        QueueMouseButtonEvent(input, screenHeight, b, down[b]);
        s_GuiButtonWasDown[b] = down[b];
    }
}

void SimulateMouseFromTouches()
{
    InputManager* input = TouchInputManager();
    // Leaving here keeps the remembered touches and buttons, so changes are still noticed once the
    // manager exists.
    if (input == nullptr)
        return;
    const int active = GetActiveTouchCount();
    bool down[3];
    for (int b = 0; b < 3; ++b)
    {
        // The number of fingers chooses the buttons: one finger holds button 0, two hold 0 and 1,
        // three or more hold all three.
        down[b] = b < active;
        // The setting governs the key states only; the mouse position and the GUI events below are
        // produced either way.
        if (!input->GetSimulateMouseWithTouches())
            continue;
        if (down[b])
            input->SetKeyState(KeyCode(kKeyMouse0 + b), true);
        else if (b < s_PreviousActiveTouches)
            input->SetKeyState(KeyCode(kKeyMouse0 + b), false);
    }
    // Kept for the release test above: going from two fingers to one releases button 1 alone, and
    // buttons the touches did not hold are left as they are.
    s_PreviousActiveTouches = active;

    if (s_FrameTouchCount > 0)
    {
        float sumX = 0.0f, sumY = 0.0f;
        for (int i = 0; i < s_FrameTouchCount; ++i)
        {
            sumX += s_FrameTouches[i].positionX;
            sumY += s_FrameTouches[i].positionY;
        }
        // The mouse sits at the mean of the snapshot's touches: (100, 200) and (300, 400) give
        // (200, 300). Ending touches count too, so a release happens where the finger lifted.
        const float meanX = sumX / float(s_FrameTouchCount), meanY = sumY / float(s_FrameTouchCount);
        input->m_MousePos = {meanX, meanY};
        input->m_MouseDelta = {meanX - s_PreviousMeanX, meanY - s_PreviousMeanY};
        input->m_ScrollDelta = {0.0f, 0.0f};
        s_PreviousMeanX = meanX;
        s_PreviousMeanY = meanY;
    }
    QueueTouchGUIEvents(*input, down[0], down[1]);
}
} // namespace

void ClearTouchTable()
{
    s_LiveTouchCount = 0;
    s_FrameTouchCount = 0;
    for (int i = 0; i < kMaxTouches; ++i)
    {
        TouchSlot& slot = s_TouchSlots[i];
        slot = TouchSlot{};
        // Set here alone; the resets during play leave it, so the id always equals the slot's
        // index.
        slot.touch.fingerId = i;
        slot.touch.phase = kTouchCancelled;
    }
}

void InitTouchInput()
{
    // Cleared slots carry stamp 0, so a counter of 1 makes the first event of each slot count as
    // new in its frame.
    s_TouchFrame = 1;
    ClearTouchTable();
}

// Goes further than InitTouchInput: it also forgets the views, the hook and the mouse memory, and
// leaves the counter at 0 until InitTouchInput runs.
void ResetTouchInputForTests()
{
    ClearTouchTable();
    s_TouchFrame = 0;
    s_IgnoredTouchViews.clear();
    s_EngineMeasuredTouchViews.clear();
    s_EngineTouchView = nullptr;
    s_AgeingTailHook = nullptr;
    s_PreviousActiveTouches = 0;
    s_PreviousMeanX = s_PreviousMeanY = 0.0f;
    s_GuiButtonWasDown[0] = s_GuiButtonWasDown[1] = false;
}

uint32_t GetTouchFrameCounter()
{
    return s_TouchFrame;
}

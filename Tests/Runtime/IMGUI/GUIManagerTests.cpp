// The GUI passes: a layout pass before each event, input front to back by depth until used, repaint
// back to front, used events leaving the queue, the keyboard control cleared by an unused click and
// cycled by tab, and receivers that throw or unregister during a pass.
#include <string>
#include <vector>

#include "Platform/ManagedRuntime/CoreLibrary.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Tests/Runtime/IMGUI/GUITestSupport.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
using GUIManagerTest = GUITest;

// Appends "name:type" for every call; uses the events of useType; sets its depth in layout.
struct RecordingReceiver : LambdaGUIReceiver
{
    // The log is captured by reference and must outlive the receiver, while the name and both
    // numbers are copied. The default useType of -1 equals none of the event types these tests
    // send, so such a receiver uses nothing.
    RecordingReceiver(std::vector<std::string>& log, std::string name, int32_t depth, int32_t useType = -1)
    {
        onGUI = [&log, name, depth, useType](GUIState& state)
        {
            NativeInputEvent& event = *state.m_CurrentEvent;
            log.push_back(name + ":" + std::to_string(event.type));
            // Depth is reported only during layout, so the order of the following event rests on
            // that pass. Because the use check sits in the else branch, a layout event is never
            // marked used.
            if (event.type == kLayoutEvent)
                state.m_Depth = depth;
            else if (event.type == useType)
                event.type = kUsedEventType;
        };
    }
};

TEST_F(GUIManagerTest, InputGoesFrontToBackByDepthUntilUsedAfterALayoutPass)
{
    std::vector<std::string> log;
    // For the mouse-down, d at depth 0 comes first and b uses the event. That stops c, which ties
    // with b at depth 1 but registered later, and a at depth 2, so neither has a ":0" entry.
    RecordingReceiver a(log, "a", 2), b(log, "b", 1, kMouseDownEvent), c(log, "c", 1), d(log, "d", 0);
    for (RecordingReceiver* receiver : {&a, &b, &c, &d})
        Manager().AddGUIReceiver(*receiver);
    EXPECT_EQ(kUsedEventType, Pass(MakeEvent(kMouseDownEvent)));
    // Layout in registration order, then depth 0, then the tied depth 1 in registration order.
    EXPECT_EQ((std::vector<std::string>{"a:8", "b:8", "c:8", "d:8", "d:0", "b:0"}), log);
}

TEST_F(GUIManagerTest, RepaintGoesBackToFrontThroughEveryReceiver)
{
    std::vector<std::string> log;
    // Depths 0, 3 and 1 give the repaint order b, c, a, the highest depth being drawn first. The
    // layout entries keep registration order.
    RecordingReceiver a(log, "a", 0, kRepaintEvent), b(log, "b", 3), c(log, "c", 1);
    for (RecordingReceiver* receiver : {&a, &b, &c})
        Manager().AddGUIReceiver(*receiver);
    Pass(MakeEvent(kRepaintEvent), false);
    EXPECT_EQ((std::vector<std::string>{"a:8", "b:8", "c:8", "b:7", "c:7", "a:7"}), log);
}

TEST_F(GUIManagerTest, UsedEventsLeaveTheQueueAndMouseMovesAreNotDelivered)
{
    std::vector<std::string> log;
    RecordingReceiver a(log, "a", 0, kMouseUpEvent);
    Manager().AddGUIReceiver(a);
    GUIEventManager& queue = GetGUIEventManager();
    // The mouse move adds neither a layout nor an event entry, so five queued events give four
    // pairs in the log. Both mouse-ups are used and removed, and the other three stay in their
    // queued order.
    for (int32_t type : {kMouseUpEvent, kMouseMoveEvent, kKeyDownEvent, kMouseUpEvent, kMouseDownEvent})
        queue.QueueEvent(MakeEvent(type));
    Manager().DoInput();
    EXPECT_EQ((std::vector<std::string>{"a:8", "a:1", "a:8", "a:4", "a:8", "a:1", "a:8", "a:0"}), log);
    ASSERT_EQ(3, queue.GetEventCount());
    EXPECT_EQ(kMouseMoveEvent, queue.GetEvent(0).type);
    EXPECT_EQ(kKeyDownEvent, queue.GetEvent(1).type);
    EXPECT_EQ(kMouseDownEvent, queue.GetEvent(2).type);
}

TEST_F(GUIManagerTest, RepaintUsesTheNewestQueuedEventsMouse)
{
    Vector2f seen;
    // Each call overwrites seen, so the check reads the value from the last call, which comes from
    // Repaint.
    LambdaGUIReceiver receiver(
        [&](GUIState& state)
        { seen = Vector2f(state.m_CurrentEvent->mousePositionX, state.m_CurrentEvent->mousePositionY); });
    Manager().AddGUIReceiver(receiver);
    GetGUIEventManager().QueueEvent(MakeEvent(kMouseDownEvent, 1, 2));
    // A mouse move is not delivered by DoInput, so the receiver can get (30, 40) only through the
    // event that Repaint builds.
    GetGUIEventManager().QueueEvent(MakeEvent(kMouseMoveEvent, 30, 40));
    Manager().DoInput();
    Manager().Repaint();
    EXPECT_EQ(Vector2f(30, 40), seen);
}

TEST_F(GUIManagerTest, AClickNobodyUsesClearsTheKeyboardControl)
{
    int32_t focusSeen = -1;
    LambdaGUIReceiver receiver(
        [&](GUIState& state)
        {
            // The key-up pass is just a way to set the focus from inside a GUI call; the other
            // passes only read it.
            if (state.m_CurrentEvent->type == kKeyUpEvent)
                state.m_KeyboardControl = 42;
            focusSeen = state.m_KeyboardControl;
        });
    Manager().AddGUIReceiver(receiver);
    Pass(MakeEvent(kKeyUpEvent));
    Pass(MakeEvent(kMouseUpEvent));
    EXPECT_EQ(42, focusSeen); // an unused mouse-up keeps it
    Pass(MakeEvent(kMouseDownEvent));
    // A click is known to be unused only after the receivers have run, so a further pass is needed
    // to read the cleared control. The earlier mouse-up has shown that this kind of event leaves
    // the focus alone.
    Pass(MakeEvent(kMouseUpEvent));
    EXPECT_EQ(0, focusSeen);
}

TEST_F(GUIManagerTest, AThrowingReceiverIsLoggedAndTheOthersStillGetTheEvent)
{
    std::vector<std::string> log;
    RecordingReceiver a(log, "a", 0), b(log, "b", 0);
    a.exception = zm::CreateException(zm::CoreImage(), "System", "ArgumentException", "broken GUI");
    Manager().AddGUIReceiver(a);
    Manager().AddGUIReceiver(b);
    // The capture has to exist before the pass, since the exceptions are logged while it runs.
    ConsoleCapture console;
    Pass(MakeEvent(kMouseDownEvent, 7, 8));
    // Throwing during layout does not drop a from the event: it is still called for type 0, and b
    // gets both calls.
    EXPECT_EQ((std::vector<std::string>{"a:8", "b:8", "a:0", "b:0"}), log);
    EXPECT_NE(std::string::npos, console.Text().find("System.ArgumentException: broken GUI")) << console.Text();
    // The nesting count and the current id list must be restored on the throwing path too, or
    // later id requests would run against a call that has ended.
    EXPECT_EQ(0, State().m_GUINesting);
    EXPECT_EQ(nullptr, State().m_IDList);
}

TEST_F(GUIManagerTest, AReceiverThatUnregistersDuringThePassGetsNoFurtherCalls)
{
    std::vector<std::string> log;
    RecordingReceiver b(log, "b", 0);
    // The unlinking happens in the layout call already, so b misses even its own layout and the
    // log stays empty. The manager's walk must therefore cope with the node after the current one
    // leaving the list.
    LambdaGUIReceiver a([&](GUIState&) { b.m_GUIReceiverNode.Unlink(); });
    Manager().AddGUIReceiver(a);
    Manager().AddGUIReceiver(b);
    Pass(MakeEvent(kMouseDownEvent));
    EXPECT_TRUE(log.empty());
}

// Two receivers with focusable controls; the second has one passive control in between.
class FocusCycling : public GUITest
{
protected:
    void SetUp() override
    {
        GUITest::SetUp();
        first.onGUI = [this](GUIState& state) { Controls(state, firstIDs, 2); };
        second.onGUI = [this](GUIState& state) { Controls(state, secondIDs, 3); };
        Manager().AddGUIReceiver(first);
        Manager().AddGUIReceiver(second);
        // The first pass fills both id vectors, which the tests index before they call Tab.
        Pass(MakeEvent(kRepaintEvent), false);
    }

    void Controls(GUIState& state, std::vector<int32_t>& ids, int count)
    {
        // Clearing on each call leaves only the ids of the latest call, so the vectors don't grow
        // from pass to pass.
        ids.clear();
        // Only the second receiver asks for three controls, so its middle one alone is passive.
        for (int i = 0; i < count; ++i)
            ids.push_back(state.GetControlID(1, i == 1 && count == 3 ? kFocusPassive : kFocusKeyboard));
        if (state.m_CurrentEvent->type == kKeyUpEvent)
            state.m_KeyboardControl = focusToSet;
        focus = state.m_KeyboardControl;
    }

    // Sets the focus, presses tab (or shift-tab), and answers the focus the next pass sees.
    int32_t Tab(int32_t from, uint16_t character, bool shift)
    {
        // A from of 0 stands for no focused control. The key-up pass installs the focus, the
        // key-down pass moves it, and the repaint pass lets Controls read the result.
        focusToSet = from;
        Pass(MakeEvent(kKeyUpEvent));
        NativeInputEvent tab = MakeEvent(kKeyDownEvent);
        tab.character = character;
        tab.modifiers = shift ? 1 : 0;
        Pass(tab);
        Pass(MakeEvent(kRepaintEvent), false);
        return focus;
    }

    LambdaGUIReceiver first, second;
    std::vector<int32_t> firstIDs, secondIDs;
    int32_t focusToSet = 0;
    int32_t focus = 0;
};

TEST_F(FocusCycling, TabMovesForwardAcrossReceiversAndWrapsAround)
{
    EXPECT_EQ(firstIDs[1], Tab(firstIDs[0], 9, false));
    EXPECT_EQ(secondIDs[0], Tab(firstIDs[1], 9, false));
    EXPECT_EQ(secondIDs[2], Tab(secondIDs[0], 9, false)); // the passive control is skipped
    // Character 25 without the shift modifier still moves forward, here from the last control
    // round to the first.
    EXPECT_EQ(firstIDs[0], Tab(secondIDs[2], 25, false));
    EXPECT_EQ(firstIDs[0], Tab(0, 9, false));
}

TEST_F(FocusCycling, ShiftTabMovesBackwardAndWrapsToTheLastControl)
{
    EXPECT_EQ(firstIDs[0], Tab(firstIDs[1], 9, true));
    EXPECT_EQ(secondIDs[2], Tab(firstIDs[0], 9, true));
    EXPECT_EQ(firstIDs[1], Tab(secondIDs[0], 9, true));
    // With nothing focused, going backward starts at the last control, as going forward starts at
    // the first.
    EXPECT_EQ(secondIDs[2], Tab(0, 9, true));
}
} // namespace

namespace
{
TEST_F(GUIManagerTest, ClipsLeftOpenByAThrowingReceiverDoNotMoveTheNextReceiversMouse)
{
    LambdaGUIReceiver a(
        [](GUIState& state) {
            // This clip is never popped. If it stayed open, b would see the mouse relative to its
            // corner, 50 - 10 and 60 - 20, or (40, 40), instead of (50, 60).
            state.m_Clip.Push(Rectf{10, 20, 100, 100}, Vector2f(0, 0), Vector2f(0, 0), false);
        });
    a.exception = zm::CreateException(zm::CoreImage(), "System", "ArgumentException", "broken GUI");
    Vector2f seen;
    LambdaGUIReceiver b(
        [&](GUIState& state)
        { seen = Vector2f(state.m_CurrentEvent->mousePositionX, state.m_CurrentEvent->mousePositionY); });
    Manager().AddGUIReceiver(a);
    Manager().AddGUIReceiver(b);
    ConsoleCapture console;
    Pass(MakeEvent(kMouseDownEvent, 50, 60));
    EXPECT_EQ(Vector2f(50, 60), seen);
}
} // namespace

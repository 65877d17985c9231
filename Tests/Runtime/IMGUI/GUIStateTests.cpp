// Control ids (stable per hint and call order, fresh from the shared counter, -1 for used events,
// rectangles for focusable controls), the tab bookkeeping of a key-down pass and the masking of event
// types for GUI code and for controls.
#include <vector>

#include "Tests/Runtime/IMGUI/GUITestSupport.h"

namespace
{
using GUIStateTest = GUITest;

constexpr int32_t kHint = 5;
constexpr int32_t kOtherHint = 6;

TEST_F(GUIStateTest, OutsideAGUICallIdsComeFromTheSharedCounter)
{
    // No receiver is running here, so there is no id list to match the hint against, and repeating
    // the hint still takes the next number.
    const int32_t first = State().GetControlID(kHint, kFocusKeyboard);
    EXPECT_EQ(first + 1, State().GetControlID(kHint, kFocusKeyboard));
}

TEST_F(GUIStateTest, ControlsAskingInTheSameOrderKeepTheirIdsFromPassToPass)
{
    std::vector<int32_t> ids;
    LambdaGUIReceiver receiver(
        [&](GUIState& state)
        {
            // The first and third requests share a hint and must still get different ids; the
            // order of the calls tells them apart.
            ids.push_back(state.GetControlID(kHint, kFocusPassive));
            ids.push_back(state.GetControlID(kOtherHint, kFocusPassive));
            ids.push_back(state.GetControlID(kHint, kFocusPassive));
        });
    Manager().AddGUIReceiver(receiver);
    Pass(MakeEvent(kMouseMoveEvent));
    // Entries 0 to 2 come from the layout call and 3 to 5 from the mouse move. The assertion also
    // guards the iterator arithmetic below.
    ASSERT_EQ(6u, ids.size()); // layout and the event
    EXPECT_EQ(std::vector<int32_t>(ids.begin(), ids.begin() + 3), std::vector<int32_t>(ids.begin() + 3, ids.end()));
    EXPECT_NE(ids[0], ids[2]);
    EXPECT_NE(ids[0], ids[1]);
    ids.clear();
    Pass(MakeEvent(kRepaintEvent), false);
    // The repaint pass has its own layout call, so index 3 is again the first control of the event
    // call and index 5 the third.
    EXPECT_EQ(ids[0], ids[3]);
    EXPECT_EQ(ids[2], ids[5]);
}

TEST_F(GUIStateTest, AControlAskingWhileTheEventIsUsedGetsMinusOne)
{
    int32_t afterUse = 0;
    LambdaGUIReceiver receiver(
        [&](GUIState& state)
        {
            // Layout is left alone so that the event is used only in the call under test. afterUse
            // starts at 0, so the -1 has to come from the request made after the type was changed.
            if (state.m_CurrentEvent->type == kLayoutEvent)
                return;
            state.m_CurrentEvent->type = kUsedEventType;
            afterUse = state.GetControlID(kHint, kFocusKeyboard);
        });
    Manager().AddGUIReceiver(receiver);
    EXPECT_EQ(kUsedEventType, Pass(MakeEvent(kMouseDownEvent)));
    EXPECT_EQ(-1, afterUse);
}

TEST_F(GUIStateTest, RectanglesAreKeptForFocusableControlsOutsideTheLayoutPass)
{
    LambdaGUIReceiver receiver(
        [](GUIState& state)
        {
            state.GetControlIDForRect(kHint, kFocusKeyboard, Rectf{1, 2, 3, 4});
            state.GetControlIDForRect(kHint, kFocusPassive, Rectf{5, 6, 7, 8});
        });
    Manager().AddGUIReceiver(receiver);
    Pass(MakeEvent(kMouseMoveEvent));
    const std::vector<GUIIDListEntry>& entries = receiver.GetGUIIDList().entries;
    // Layout and event together leave two entries, not four, because the event call finds the
    // entries made in layout.
    ASSERT_EQ(2u, entries.size());
    EXPECT_EQ((Rectf{1, 2, 3, 4}), entries[0].rect);
    // A passive control keeps the -1 rectangle although it passed a real one.
    EXPECT_EQ((Rectf{-1, -1, -1, -1}), entries[1].rect);
    EXPECT_TRUE(entries[0].keyboardFocusable);
    EXPECT_FALSE(entries[1].keyboardFocusable);
}

TEST_F(GUIStateTest, AKeyDownPassRecordsTheNeighboursOfTheKeyboardControl)
{
    std::vector<int32_t> ids;
    LambdaGUIReceiver receiver(
        [&](GUIState& state)
        {
            ids.clear();
            for (int i = 0; i < 4; ++i)
                ids.push_back(state.GetControlID(kHint, i == 2 ? kFocusNative : kFocusKeyboard));
            // The ids exist only once the controls have been requested, so an earlier pass sets
            // the focus to the second control and the key-down pass then finds it in place.
            if (state.m_CurrentEvent->type == kMouseMoveEvent)
                state.m_KeyboardControl = ids[1];
        });
    Manager().AddGUIReceiver(receiver);
    Pass(MakeEvent(kMouseMoveEvent));
    Pass(MakeEvent(kKeyDownEvent));
    const GUIIDList& list = receiver.GetGUIIDList();
    EXPECT_EQ(GUIIDList::kPastKeyboardControl, list.tabState);
    // With the focus on ids[1], ids[0] is both the first control and the one before the focus, and
    // ids[3] is both the next and the last.
    EXPECT_EQ(ids[0], list.firstKeyboardControl);
    EXPECT_EQ(ids[0], list.previousKeyboardControl);
    EXPECT_EQ(ids[3], list.nextKeyboardControl); // the native-focus control is skipped
    EXPECT_EQ(ids[3], list.lastKeyboardControl);
    EXPECT_EQ(1, list.hasKeyboardControl);
}

struct MaskCase
{
    int32_t type;
    bool enabled;
    // Turned into a mouse x of 50 or 500 against a clip 100 wide; y is 50 in both cases.
    bool mouseInside;
    int32_t expected;
};

TEST_F(GUIStateTest, GUICodeSeesMaskedTypesWhileDisabledOrOutsideTheClip)
{
    // Outside the clip, the mouse button events and types 9, 10 and 16 are hidden, while drag and
    // key-down still pass. When disabled, the input types listed are hidden even inside the clip,
    // but repaint, layout and used keep their type.
    const MaskCase cases[] = {
        {kMouseDownEvent, true, true, kMouseDownEvent},
        {kMouseDownEvent, true, false, kIgnoreEvent},
        {kMouseUpEvent, true, false, kIgnoreEvent},
        {9, true, false, kIgnoreEvent},
        {10, true, false, kIgnoreEvent},
        {16, true, false, kIgnoreEvent},
        {kMouseDragEvent, true, false, kMouseDragEvent},
        {kKeyDownEvent, true, false, kKeyDownEvent},
        {kMouseDownEvent, false, true, kIgnoreEvent},
        {kKeyDownEvent, false, true, kIgnoreEvent},
        {kRepaintEvent, false, true, kRepaintEvent},
        {kLayoutEvent, false, false, kLayoutEvent},
        {kUsedEventType, false, true, kUsedEventType},
        {9, false, true, kIgnoreEvent},
    };
    for (const MaskCase& c : cases)
    {
        NativeInputEvent event = MakeEvent(c.type, c.mouseInside ? 50 : 500, 50);
        // Begin comes before Push, and Reset ends each case, so that no clip carries over into the
        // next one.
        State().m_Clip.Begin(event);
        State().m_Clip.Push(Rectf{0, 0, 100, 100}, Vector2f(0, 0), Vector2f(0, 0), false);
        State().m_Enabled = c.enabled;
        EXPECT_EQ(c.expected, State().GetEventType(event)) << c.type << " " << c.enabled << " " << c.mouseInside;
        State().m_Clip.Reset(event);
    }
}

struct ControlMaskCase
{
    int32_t type;
    bool enabled;
    bool mouseInside;
    // The numbers match the hotControl of 1 and the keyboard control of 2 set in the test below.
    int32_t control; // 1 hot, 2 keyboard, 3 neither
    int32_t expected;
};

TEST_F(GUIStateTest, WhileAControlIsHotMouseAndKeyEventsOutsideTheClipReachOnlyItsOwners)
{
    // A drag outside the clip reaches hot control 1 but not 2 or 3, while inside it reaches 3 as
    // well. A key-down outside still reaches keyboard control 2. Being disabled hides input even
    // from the hot control, and type 9 passes here although GetEventType hides it outside the
    // clip.
    const ControlMaskCase cases[] = {
        {kMouseDragEvent, true, false, 1, kMouseDragEvent}, {kMouseDragEvent, true, false, 3, kIgnoreEvent},
        {kMouseDragEvent, true, true, 3, kMouseDragEvent},  {kMouseDragEvent, true, false, 2, kIgnoreEvent},
        {kMouseDownEvent, false, true, 1, kIgnoreEvent},    {kKeyDownEvent, true, false, 2, kKeyDownEvent},
        {kScrollWheelEvent, true, false, 3, kIgnoreEvent},  {kKeyUpEvent, false, true, 1, kIgnoreEvent},
        {kRepaintEvent, false, false, 3, kRepaintEvent},    {9, true, false, 3, 9},
    };
    State().m_Shared->hotControl = 1;
    State().m_KeyboardControl = 2;
    for (const ControlMaskCase& c : cases)
    {
        NativeInputEvent event = MakeEvent(c.type, c.mouseInside ? 50 : 500, 50);
        State().m_Clip.Begin(event);
        State().m_Clip.Push(Rectf{0, 0, 100, 100}, Vector2f(0, 0), Vector2f(0, 0), false);
        State().m_Enabled = c.enabled;
        EXPECT_EQ(c.expected, State().GetEventTypeForControl(event, c.control))
            << c.type << " " << c.enabled << " " << c.mouseInside << " " << c.control;
        State().m_Clip.Reset(event);
    }
}

TEST_F(GUIStateTest, WithoutAHotControlTheControlSeesTheGeneralRule)
{
    // The mouse at x 500 lies outside the 100 wide clip. This test sets no hot control, so the
    // result matches what GetEventType gives for the same event.
    NativeInputEvent event = MakeEvent(kMouseDownEvent, 500, 50);
    State().m_Clip.Begin(event);
    State().m_Clip.Push(Rectf{0, 0, 100, 100}, Vector2f(0, 0), Vector2f(0, 0), false);
    EXPECT_EQ(kIgnoreEvent, State().GetEventTypeForControl(event, 3));
    State().m_Clip.Reset(event);
}
} // namespace

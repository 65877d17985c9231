// The native button and toggle: the button's hint and focus type, clicks that need press and release
// inside, the hot control, space for the keyboard control, the toggle's inverted value and the changed
// flag; the label reacts to no input.
#include <string>
#include <vector>

#include "Runtime/IMGUI/GUIContent.h"
#include "Runtime/IMGUI/GUIOperations.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Tests/Runtime/IMGUI/GUITestSupport.h"
#include "Tests/Support/RecordingDevice.h"

namespace
{
// Sends made-up input events to a native button or toggle and checks what happens to the event,
// the hot and keyboard controls and the changed flag. The fixture registers a receiver whose onGUI
// runs one control over this rectangle, and Press passes an event through the manager and returns
// the type it ends with, which shows whether a control used it. The hot control stays in the
// shared GUI state between passes, so a click takes a press first and then a release.
const Rectf kButtonRect{10, 10, 100, 20};

class GUIControlTest : public GUITest
{
protected:
    void SetUp() override
    {
        GUITest::SetUp();
        button.onGUI = [this](GUIState& state)
        {
            GUIOperations& gui = static_cast<GUIOperations&>(*GetIMGUIOperations());
            // Read before the control runs, because a control that uses the event changes its
            // type.
            const int32_t typeBefore = state.m_CurrentEvent->type;
            // The button's call stands left of the ||, so it runs on each pass, and a click from
            // an earlier pass is kept.
            if (toggle)
                toggleValue = gui.DoToggle(state, kButtonRect, toggleValue, nullptr, nullptr,
                                           state.GetControlIDForRect(7, kFocusKeyboard, kButtonRect));
            else
                clicked = gui.DoButton(state, kButtonRect, nullptr, nullptr) || clicked;
            // Layout passes are left out, so the flag kept here belongs to the pass that handled
            // the event itself.
            if (typeBefore != kLayoutEvent)
            {
                changed = state.m_Changed;
                if (setFocusToButton)
                    state.m_KeyboardControl = button.GetGUIIDList().entries[0].id;
            }
        };
        Manager().AddGUIReceiver(button);
    }

    int32_t Press(int32_t type, float x, float y, uint16_t character = 0)
    {
        NativeInputEvent event = MakeEvent(type, x, y);
        event.character = character;
        return Pass(event);
    }

    LambdaGUIReceiver button;
    bool toggle = false;
    bool toggleValue = false;
    bool clicked = false;
    bool changed = false;
    bool setFocusToButton = false;
};

TEST_F(GUIControlTest, AButtonTakesItsIdByItsHintAndNeverTakesKeyboardFocus)
{
    Press(kMouseMoveEvent, 0, 0);
    // at() throws if the pass registered no ID, where [] would read past the end.
    const GUIIDListEntry& entry = button.GetGUIIDList().entries.at(0);
    EXPECT_EQ(2001146706, entry.hint);
    EXPECT_FALSE(entry.keyboardFocusable);
}

TEST_F(GUIControlTest, AClickNeedsPressAndReleaseInsideAndUsesBothEvents)
{
    EXPECT_EQ(kUsedEventType, Press(kMouseDownEvent, 20, 15));
    EXPECT_EQ(button.GetGUIIDList().entries[0].id, State().m_Shared->hotControl);
    // The hot control owns the drag even at x = 500, far right of the button's edge at 110.
    EXPECT_EQ(kUsedEventType, Press(kMouseDragEvent, 500, 15));
    EXPECT_EQ(kUsedEventType, Press(kMouseUpEvent, 20, 15));
    EXPECT_TRUE(clicked);
    EXPECT_TRUE(changed);
    EXPECT_EQ(0, State().m_Shared->hotControl);
}

TEST_F(GUIControlTest, ReleasingOutsideIsNoClickButTheEventIsStillUsed)
{
    Press(kMouseDownEvent, 20, 15);
    // x = 200 is outside, so there is no click, but the button was hot and therefore still uses
    // the release and gives up the hot control.
    EXPECT_EQ(kUsedEventType, Press(kMouseUpEvent, 200, 15));
    EXPECT_FALSE(clicked);
    EXPECT_FALSE(changed);
    EXPECT_EQ(0, State().m_Shared->hotControl);
}

TEST_F(GUIControlTest, PressesOutsideAndReleasesOfOtherControlsAreLeftAlone)
{
    EXPECT_EQ(kMouseDownEvent, Press(kMouseDownEvent, 5, 15)); // the left edge is at 10
    // The press before it missed, so no control is hot and the release is not taken.
    EXPECT_EQ(kMouseUpEvent, Press(kMouseUpEvent, 20, 15));
    EXPECT_FALSE(clicked);
}

TEST_F(GUIControlTest, SpaceClicksOnlyTheKeyboardControl)
{
    EXPECT_EQ(kKeyDownEvent, Press(kKeyDownEvent, 0, 0, ' '));
    EXPECT_FALSE(clicked);
    setFocusToButton = true;
    // This pass is there to run onGUI, which makes the button the keyboard control for the key
    // presses that follow.
    Press(kKeyUpEvent, 0, 0);
    EXPECT_EQ(kKeyDownEvent, Press(kKeyDownEvent, 0, 0, 'a'));
    EXPECT_FALSE(clicked);
    EXPECT_EQ(kUsedEventType, Press(kKeyDownEvent, 0, 0, ' '));
    EXPECT_TRUE(clicked);
}

TEST_F(GUIControlTest, AToggleClickedReturnsTheInverseAndARepaintKeepsTheValue)
{
    toggle = true;
    Press(kMouseDownEvent, 20, 15);
    Press(kMouseUpEvent, 20, 15);
    EXPECT_TRUE(toggleValue);
    EXPECT_TRUE(changed);
    // The repaint comes after the click, so the value must survive a pass in which DoToggle gets
    // no click.
    Pass(MakeEvent(kRepaintEvent, 20, 15), false);
    EXPECT_TRUE(toggleValue);
    EXPECT_FALSE(changed); // each GUI call starts unchanged
}

TEST_F(GUIControlTest, WhileAnotherControlIsHotAndTheMouseIsOutsideTheClipAPressIsIgnored)
{
    State().m_Shared->hotControl = 9999;
    button.onGUI = [this](GUIState& state)
    {
        // The clip ends at x = 50 while the button reaches 510, so a press at x = 100 hits the
        // button's rectangle but not the visible part.
        state.m_Clip.Push(Rectf{0, 0, 50, 50}, Vector2f(0, 0), Vector2f(0, 0), false);
        GUIOperations& gui = static_cast<GUIOperations&>(*GetIMGUIOperations());
        clicked = gui.DoButton(state, Rectf{10, 10, 500, 20}, nullptr, nullptr);
        // Balances the push, since the end of a GUI call reports clips left on the stack.
        state.m_Clip.Pop();
    };
    EXPECT_EQ(kMouseDownEvent, Press(kMouseDownEvent, 100, 15));
    EXPECT_EQ(9999, State().m_Shared->hotControl);
}
} // namespace

namespace
{
TEST(GUIContentConversion, ANullContentIsEmptyWithAWarning)
{
    // Both calls return the same shared object, so a caller must not keep the result across
    // another conversion. The leftovers put in here show that the second call clears it.
    GUIContent& content = ConvertManagedGUIContentToTemp(nullptr);
    content.text = u"left over";
    content.image = 5;
    LogCapture logs;
    GUIContent& converted = ConvertManagedGUIContentToTemp(nullptr);
    EXPECT_EQ(&content, &converted);
    EXPECT_TRUE(converted.text.empty());
    EXPECT_TRUE(converted.tooltip.empty());
    EXPECT_EQ(0, converted.image);
    EXPECT_EQ((std::vector<std::string>{"GUIContent is null. Use GUIContent.none."}), logs.Messages());
}

TEST_F(GUIControlTest, ALabelHandlesNoInput)
{
    button.onGUI = [](GUIState& state)
    {
        GUIOperations& gui = static_cast<GUIOperations&>(*GetIMGUIOperations());
        GUIStyle style;
        gui.DoLabel(state, kButtonRect, nullptr, &style);
    };
    LogCapture logs;
    EXPECT_EQ(kMouseDownEvent, Press(kMouseDownEvent, 20, 15));
    EXPECT_TRUE(logs.Messages().empty()); // content is only converted to draw
    // A label asks for no control ID, so the receiver's list stays empty.
    EXPECT_TRUE(button.GetGUIIDList().entries.empty());
}
} // namespace

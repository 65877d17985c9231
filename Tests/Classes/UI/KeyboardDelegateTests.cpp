// The on-screen keyboard through the engine's keyboard record: shown at the next repaint, cancel
// returning the initial text, hidden input by keyboard type, the system hiding the keyboard, the
// editor's height by screen density, and a second keyboard closing the first.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "Classes/UI/KeyboardDelegate.h"
#include "Runtime/Platform/OnScreenKeyboard.h"
#include "Runtime/Platform/TouchInput.h"

namespace
{
// Runs the delegate on a fake platform with fixed geometry: a view of 320 x 480 and a keyboard 216
// high at y 264, which ends exactly at the view's bottom. The tests act as the repaint by calling
// ShowRequestedKeyboard themselves.
class KeyboardTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ResetTouchInputForTests();
        ResetKeyboardInputHiddenRequest();
        KeyboardDelegate::Platform platform;
        platform.engineViewSize = [](double& w, double& h)
        {
            w = 320;
            h = 480;
        };
        platform.systemKeyboardFrame = [] { return KeyboardRect{0, 264, 320, 216}; };
        // The fraction is deliberate input for the layout: the toolbar position expected below
        // subtracts a whole 20.
        platform.statusBarHeight = [] { return 20.5; };
        // Read through this at each call, so a test can change dpi after SetUp has run.
        platform.screenDPI = [this] { return dpi; };
        platform.setTextInputActive = [this](bool on) { textInput = on; };
        KeyboardDelegate::SetPlatform(platform);
        KeyboardDelegate::Initialize();
        InstallKeyboardShell();
    }
    void TearDown() override
    {
        // The keyboard goes first, while the shell and the delegate still exist. Clearing the
        // platform afterwards drops the lambdas that captured this fixture, which is about to be
        // destroyed.
        m_Keyboard.reset();
        SetOnScreenKeyboardShell(nullptr);
        KeyboardDelegate::Destroy();
        KeyboardDelegate::SetPlatform({});
        ResetKeyboardInputHiddenRequest();
        ResetTouchInputForTests();
    }
    // The new keyboard is constructed before the assignment destroys the old one, so both exist
    // for a moment. A reference returned by an earlier Open dangles after the next one.
    OnScreenKeyboard& Open(const char* text, int type = 0, bool multiline = false)
    {
        m_Keyboard = std::make_unique<OnScreenKeyboard>(text, type, true, multiline, false, false, "name");
        return *m_Keyboard;
    }
    // Valid only between Initialize and Destroy, since the instance is dereferenced without a
    // check.
    KeyboardDelegate& Delegate() { return *KeyboardDelegate::InstanceIfCreated(); }

    std::unique_ptr<OnScreenKeyboard> m_Keyboard;
    float dpi = 326.0f;
    bool textInput = false;
};

TEST_F(KeyboardTest, AScriptsKeyboardComesUpAtTheNextRepaintAndCancelReturnsTheInitialText)
{
    // A null initial text reads back as the empty string.
    OnScreenKeyboard& keyboard = Open(nullptr);
    EXPECT_TRUE(IsKeyboardShowRequested());
    EXPECT_FALSE(Delegate().textField.firstResponder); // not during the frame that asked
    EXPECT_FALSE(textInput);
    EXPECT_EQ("", keyboard.GetKeyboardText());

    ShowRequestedKeyboard(); // the next repaint
    EXPECT_FALSE(IsKeyboardShowRequested());
    EXPECT_TRUE(Delegate().textField.firstResponder);
    EXPECT_TRUE(textInput);
    EXPECT_TRUE(keyboard.IsKeyboardActive());
    EXPECT_EQ("name", Delegate().textField.placeholder);

    Delegate().insertText("typed");
    EXPECT_EQ("typed", keyboard.GetKeyboardText());
    Delegate().textInputCancel();
    EXPECT_TRUE(keyboard.IsKeyboardCanceled());
    EXPECT_TRUE(keyboard.IsKeyboardDone());
    EXPECT_FALSE(keyboard.IsKeyboardActive());
    EXPECT_FALSE(textInput);
    EXPECT_EQ("", keyboard.GetKeyboardText());

    // The first round began empty, so it could not tell restoring from clearing. Here the text has
    // grown beyond "start" when cancel brings the initial text back.
    OnScreenKeyboard& second = Open("start");
    ShowRequestedKeyboard();
    Delegate().insertText(" more");
    Delegate().textInputCancel();
    EXPECT_EQ("start", second.GetKeyboardText());
}

TEST_F(KeyboardTest, TheReturnKeyClosesASingleLineKeyboardAndTypesANewLineInAMultiLineOne)
{
    OnScreenKeyboard& keyboard = Open("a", 0, true);
    ShowRequestedKeyboard();
    // In the multi-line editor the key adds to the text, so "a", the new line and "b" join up and
    // the keyboard stays open.
    Delegate().pressReturnKey();
    Delegate().insertText("b");
    EXPECT_EQ("a\nb", keyboard.GetKeyboardText());
    EXPECT_FALSE(keyboard.IsKeyboardDone());

    OnScreenKeyboard& field = Open("x");
    ShowRequestedKeyboard();
    // In the single-line field the same key means done but not cancelled, so the text is kept.
    Delegate().pressReturnKey();
    EXPECT_TRUE(field.IsKeyboardDone());
    EXPECT_FALSE(field.IsKeyboardCanceled());
    EXPECT_EQ("x", field.GetKeyboardText());
}

TEST_F(KeyboardTest, HiddenInputDependsOnTheKeyboardType)
{
    // Requested before either keyboard opens: type 5 ignores the request and type 0 follows it.
    // The expected return key type changes along with it, from 0 to 9.
    SetKeyboardInputHidden(true);
    Open("", 5); // phone pad: the editor stays
    ShowRequestedKeyboard();
    EXPECT_FALSE(Delegate().inputHidden());
    EXPECT_FALSE(Delegate().fieldToolbar.hidden);
    EXPECT_EQ(0, Delegate().textField.returnKeyType);

    Open("", 0);
    ShowRequestedKeyboard();
    EXPECT_TRUE(Delegate().inputHidden());
    EXPECT_TRUE(Delegate().fieldToolbar.hidden);
    EXPECT_TRUE(Delegate().textField.hidden);
    EXPECT_EQ(9, Delegate().textField.returnKeyType);
    EXPECT_EQ((KeyboardRect{0, 264, 320, 216}), Delegate().queryArea());

    SetKeyboardInputHidden(false); // applies at once to the open keyboard
    EXPECT_FALSE(Delegate().fieldToolbar.hidden);
    // The toolbar, 48 high, stands above the keyboard with the status bar's height taken off as
    // well: 264 - 48 - 20 = 196.
    EXPECT_EQ((KeyboardRect{0, 264 - 48 - 20, 320, 48}), Delegate().fieldToolbar.frame);
    EXPECT_EQ(320 - 54 - 100, Delegate().textField.frame.width);
    // With the editor visible the area covers toolbar and keyboard together, from y 196 down to
    // 480, hence a height of 284.
    EXPECT_EQ((KeyboardRect{0, 196, 320, 284}), Delegate().queryArea());
}

TEST_F(KeyboardTest, AFrameChangeBelowTheViewActsAsTheSystemHidingTheKeyboard)
{
    OnScreenKeyboard& keyboard = Open("t");
    ShowRequestedKeyboard();
    // A top edge of 480 equals the view's height, so no part of the keyboard is inside the view.
    Delegate().keyboardDidChangeFrame({0, 480, 320, 216});
    // The single-line editor's toolbar is never the first responder.
    EXPECT_FALSE(keyboard.IsKeyboardActive());
    EXPECT_FALSE(keyboard.IsKeyboardDone());
    EXPECT_EQ(KeyboardRect(), Delegate().queryArea());
    // Back inside the view (300 + 180 = 480), the keyboard becomes active again without a new show
    // request.
    Delegate().keyboardDidChangeFrame({0, 300, 320, 180});
    EXPECT_TRUE(keyboard.IsKeyboardActive());
}

TEST_F(KeyboardTest, AMultiLineEditorIsShorterOnDenseScreens)
{
    // One density on each side of 300: 326 gives a height of 75 and 264 gives 100, while the top
    // edge stays at 216 for both.
    for (float density : {326.0f, 264.0f})
    {
        dpi = density;
        Open("", 0, true);
        ShowRequestedKeyboard();
        EXPECT_EQ(density > 300 ? 75.0 : 100.0, Delegate().textView.frame.height);
        EXPECT_EQ(264.0 - 48.0, Delegate().textView.frame.y);
    }
}

TEST_F(KeyboardTest, ASecondKeyboardClosesTheFirstAndAClosedOneReopensStillDone)
{
    Open("one");
    ShowRequestedKeyboard();
    ASSERT_TRUE(textInput);
    OnScreenKeyboard& second = Open("two");
    // The first was closed before the new parameters applied; the new one starts open, not done.
    EXPECT_FALSE(textInput);
    EXPECT_FALSE(Delegate().textField.firstResponder);
    EXPECT_FALSE(second.IsKeyboardDone());
    EXPECT_EQ("two", second.GetKeyboardText());

    // Closing from the script marks the keyboard done, and reopening it makes it active without
    // clearing that mark.
    ShowRequestedKeyboard();
    second.SetKeyboardActive(false);
    EXPECT_TRUE(second.IsKeyboardDone());
    EXPECT_FALSE(second.IsKeyboardActive());
    second.SetKeyboardActive(true);
    EXPECT_TRUE(second.IsKeyboardActive());
    EXPECT_TRUE(second.IsKeyboardDone());
}

TEST_F(KeyboardTest, TheToolbarsTouchesNeverReachTheEngine)
{
    PlatformTouch touch;
    touch.identifier = 1;
    // The touch belongs to the toolbar's own view, and that is what must keep it out of the
    // frame's touches.
    touch.view = &Delegate().fieldToolbar.touchView;
    ProcessTouchEvent(&touch, 1, &touch, 1);
    AgeTouchTable();
    EXPECT_EQ(0, GetFrameTouchCount());
}

// Uses no fixture, so no shell is installed. Even the text passed to the constructor reads back
// empty, because the answers come from the shell and not from the keyboard object.
TEST(KeyboardWithoutShell, EveryAnswerIsEmpty)
{
    OnScreenKeyboard keyboard("text", 0, true, false, false, false, "");
    EXPECT_FALSE(keyboard.IsKeyboardActive());
    EXPECT_FALSE(keyboard.IsKeyboardDone());
    EXPECT_EQ("", keyboard.GetKeyboardText());
    ShowRequestedKeyboard();
    EXPECT_FALSE(IsKeyboardShowRequested());
}
} // namespace

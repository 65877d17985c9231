// The natives of touches, acceleration and the on-screen keyboard: the frame's touches by index and
// the index check, the latest acceleration, and the keyboard record behind the managed keyboard (made
// by the constructor, answering empty without it, freed by Destroy) over a recording keyboard shell.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Managed/ZentuEngine/NativeHolders.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Platform/MotionInput.h"
#include "Runtime/Platform/OnScreenKeyboard.h"
#include "Runtime/Platform/TouchInputInternalCalls.h"
#include "Tests/Runtime/Mono/InternalCallTestSupport.h"

namespace
{
// Holds the shell calls in order. Setting or reading the text adds no entry, so the exact lists
// compared below are not disturbed by it.
std::vector<std::string> s_KeyboardCalls;
std::string s_KeyboardText;

const OnScreenKeyboardShell kRecordingKeyboard = []
{
    OnScreenKeyboardShell shell;
    shell.setKeyboardParams = [](int32_t type, bool autocorrection, bool multiline, bool secure, bool alert,
                                 const char* text, const char* placeholder)
    {
        // The type and the four switches are joined without separators: type 4 with autocorrection
        // off and multiline, secure and alert on reads "params 40111".
        s_KeyboardCalls.push_back("params " + std::to_string(type) + std::to_string(autocorrection) +
                                  std::to_string(multiline) + std::to_string(secure) + std::to_string(alert) + " " +
                                  text + "|" + placeholder);
        s_KeyboardText = text;
    };
    shell.showKeyboard = [] { s_KeyboardCalls.push_back("show"); };
    shell.hideKeyboard = [] { s_KeyboardCalls.push_back("hide"); };
    shell.setKeyboardText = [](const char* text) { s_KeyboardText = text; };
    shell.getKeyboardText = [] { return s_KeyboardText; };
    // The three state queries answer true regardless of what was called, so a false from the
    // natives must come from the missing record and not from the shell.
    shell.isKeyboardActive = [] { return true; };
    shell.isKeyboardDone = [] { return true; };
    shell.isKeyboardCanceled = [] { return true; };
    shell.setKeyboardInputHidden = [](bool hidden) { s_KeyboardCalls.push_back(hidden ? "hide input" : "show input"); };
    return shell;
}();

// Any object with a pointer first stands in for the managed keyboard.
System::Object* NewManagedKeyboard()
{
    // The keyboard test casts this object back to Gradient to read m_Ptr, so the type made here
    // and that cast must change together.
    return zm::New<ZentuEngine::Gradient>();
}

TEST(TouchInputNatives, TouchesAreReadByIndexWithinTheFrame)
{
    ResetTouchInputForTests();
    InitTouchInput();
    TouchView view{0, 0, 100, 100};
    PlatformTouch touch;
    touch.identifier = 5;
    touch.view = &view;
    touch.windowX = 50;
    // The same touch is passed twice: once as the change, and once as the full list of fingers
    // that are down.
    ProcessTouchEvent(&touch, 1, &touch, 1);
    // Ageing publishes the event to the frame, so the count and the touches are read after it.
    AgeTouchTable();
    ASSERT_EQ(1, Input_get_touchCount());
    // The finger id is the slot in the table, here 0, and not the platform's identifier 5.
    EXPECT_EQ(0, Input_GetTouch(0).fingerId);
    EXPECT_EQ(kTouchBegan, Input_GetTouch(0).phase);
    // With one touch published, 1 is the first index past the end and -1 the first below the
    // start, so both edges of the check are covered.
    for (int index : {1, -1})
        EXPECT_EQ("System.ArgumentException: Index out of bounds.", RaisedBy([&] { Input_GetTouch(index); }));
    ResetTouchInputForTests();
}

TEST(TouchInputNatives, AccelerationIsTheLatestSample)
{
    PushAccelerationSample(0.25f, -0.5f, -1.0f, 3.0);
    Vector3f value;
    Input_INTERNAL_get_acceleration(&value);
    EXPECT_EQ(Vector3f(0.25f, -0.5f, -1.0f), value);
    // The reset also clears the published value, so the next read gives zeros and not the last
    // sample.
    ResetAccelerationState();
    Input_INTERNAL_get_acceleration(&value);
    EXPECT_EQ(Vector3f(0.0f, 0.0f, 0.0f), value);
}

TEST(TouchInputNatives, TheKeyboardRecordLivesFromTheConstructorToDestroy)
{
    s_KeyboardCalls.clear();
    SetOnScreenKeyboardShell(&kRecordingKeyboard);
    System::Object* keyboard = NewManagedKeyboard();
    // Without a record: empty answers, nothing reaches the shell.
    EXPECT_FALSE(TouchScreenKeyboard_get_active(keyboard));
    EXPECT_EQ("", ScriptingStringToUTF8(TouchScreenKeyboard_get_text(keyboard)));
    TouchScreenKeyboard_set_active(keyboard, true);
    TouchScreenKeyboard_Destroy(keyboard);
    // The Destroy just above ran on an object without a record, so it must be harmless as well as
    // silent.
    EXPECT_TRUE(s_KeyboardCalls.empty());

    TouchScreenKeyboardArguments arguments{4, 0, 1, 1, 1};
    TouchScreenKeyboard_TouchScreenKeyboard_InternalConstructorHelper(keyboard, &arguments, CreateScriptingString("Ä"),
                                                                      CreateScriptingString("pin"));
    // The constructor passes on the parameters once and only requests the showing, so there is no
    // "show" entry yet.
    EXPECT_EQ((std::vector<std::string>{"params 40111 Ä|pin"}), s_KeyboardCalls);
    EXPECT_TRUE(IsKeyboardShowRequested()); // shown at the next repaint, not now
    EXPECT_TRUE(TouchScreenKeyboard_get_active(keyboard));
    EXPECT_TRUE(TouchScreenKeyboard_get_done(keyboard));
    EXPECT_TRUE(TouchScreenKeyboard_get_wasCanceled(keyboard));
    TouchScreenKeyboard_set_text(keyboard, CreateScriptingString("1234"));
    EXPECT_EQ("1234", ScriptingStringToUTF8(TouchScreenKeyboard_get_text(keyboard)));
    // Deactivating sends "hide" at once but does not withdraw the constructor's request, so
    // ShowRequestedKeyboard still adds "show" as the last entry. The text change in between leaves
    // no entry.
    TouchScreenKeyboard_set_active(keyboard, false);
    TouchScreenKeyboard_set_hideInput(true);
    ShowRequestedKeyboard();
    EXPECT_EQ((std::vector<std::string>{"params 40111 Ä|pin", "hide", "hide input", "show"}), s_KeyboardCalls);

    TouchScreenKeyboard_Destroy(keyboard); // frees the record without closing the keyboard
    EXPECT_EQ(nullptr, static_cast<ZentuEngine::Gradient*>(keyboard)->m_Ptr);
    EXPECT_EQ(4u, s_KeyboardCalls.size());
    // The shell still answers true here, so false shows that the native looks for the record
    // first.
    EXPECT_FALSE(TouchScreenKeyboard_get_done(keyboard));

    // A loaded scene closes the keyboard.
    GetGlobalCallbacks().afterSceneLoaded.Invoke();
    // The record is already freed, so this fifth call comes from the scene callback and does not
    // depend on a living keyboard object.
    EXPECT_EQ("hide", s_KeyboardCalls.back());
    EXPECT_EQ(5u, s_KeyboardCalls.size());
    // The shell is global, so it is taken out again to keep later tests from reaching this
    // recorder.
    SetOnScreenKeyboardShell(nullptr);
}
} // namespace

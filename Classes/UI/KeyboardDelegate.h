#pragma once
// KeyboardDelegate: the shell's on-screen keyboard. One instance owns two hidden editors, a
// single-line text field and a multi-line text view, each with a toolbar of Done and Cancel; showing
// the keyboard makes one of them the first responder, which brings up the system keyboard, and the
// editor is then laid out just above the keyboard. The engine polls text and state every frame
// through the App* functions at the end, which OnScreenKeyboard reaches through its shell seam.
//
// The system keyboard is the host's: headless, it appears at once over the bottom of the engine view
// and "key" timeline events type into it; windowed, SDL's text input is started while an editor is
// first responder, typed text goes to the editor, Return presses the return key and Escape cancels.
// The editors themselves are plain records the shell's overlay would draw.
//
// Main thread only; nothing is locked.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Runtime/Platform/TouchInput.h"

struct KeyboardRect
{
    double x = 0.0, y = 0.0, width = 0.0, height = 0.0;
    bool operator==(const KeyboardRect&) const = default;
};

// One editing view or toolbar as the keyboard lays it out.
struct KeyboardEditorView
{
    KeyboardRect frame;
    std::string text;
    std::string placeholder;
    int64_t keyboardType = 0;
    int64_t autocorrectionType = 0;
    int64_t keyboardAppearance = 0;
    int64_t returnKeyType = 0;
    bool secure = false;
    bool hidden = true;
    bool firstResponder = false;
    bool inEngineView = false;
    TouchView touchView; // where its touches come from; toolbars are ignored by the touch table
};

struct KeyboardParams
{
    const char* text = nullptr;
    const char* placeholder = "";
    int64_t keyboardType = 0;
    int64_t autocorrectionType = 0;
    int64_t keyboardAppearance = 0;
    bool multiline = false;
    bool secure = false;
};

class KeyboardDelegate
{
public:
    // What the delegate needs of the platform: the engine view's size in points, the system
    // keyboard's rectangle in the engine view when it is brought up, the status bar height, the
    // screen density, whether the OS is 7.x (text replacement), and the text input switch.
    struct Platform
    {
        std::function<void(double& width, double& height)> engineViewSize;
        std::function<KeyboardRect()> systemKeyboardFrame;
        std::function<double()> statusBarHeight;
        std::function<float()> screenDPI;
        std::function<void(bool)> setTextInputActive;
    };

    // Creates the instance; a call after it exists is reported as an assertion on the console
    // ("[KeyboardDelegate Initialize] called after creating keyboard") and keeps the first.
    static void Initialize();
    // The instance, created when there is none.
    static KeyboardDelegate* Instance();
    static KeyboardDelegate* InstanceIfCreated();
    static void Destroy();
    static void StartReorientation();
    static void FinishReorientation();
    static void SetPlatform(Platform platform);

    // A second live instance is a ShellAssertionFailure ("You can have only one instance of
    // KeyboardDelegate").
    KeyboardDelegate();
    ~KeyboardDelegate();

    void setKeyboardParams(const KeyboardParams& params);
    void show();
    void hide();
    void textInputDone();
    void textInputCancel();
    // The text field's return key: hides and answers yes.
    bool textFieldShouldReturn();

    // The system keyboard's notifications (rectangles in the engine view's points).
    void keyboardDidShow(const KeyboardRect& endFrame);
    void keyboardDidChangeFrame(const KeyboardRect& endFrame);
    void keyboardWillHide();
    void positionInput(const KeyboardRect& keyboard, double x, double y);
    void updateInputHidden();
    void shouldHideInput(bool hide);

    // Typing into the first responder (the host's text input); Return and Escape keys.
    void insertText(const std::string& text);
    void pressReturnKey();

    KeyboardRect queryArea() const;
    bool active() const { return m_Active; }
    bool done() const { return m_Done; }
    bool canceled() const { return m_Canceled; }
    std::string getText() const;
    void setText(const std::string& text);

    KeyboardEditorView textView;
    KeyboardEditorView textField;
    KeyboardEditorView viewToolbar;
    KeyboardEditorView fieldToolbar;
    KeyboardEditorView* inputView = nullptr;
    KeyboardEditorView* editView = nullptr;
    bool inputHidden() const { return m_InputHidden; }
    bool multiline() const { return m_Multiline; }

private:
    void showUI();
    void hideUI();
    void systemHideKeyboard();

    KeyboardRect m_Area;
    std::string m_InitialText;
    int64_t m_KeyboardType = 0;
    bool m_Multiline = false;
    bool m_InputHidden = false;
    bool m_Active = false;
    bool m_Done = false;
    bool m_Canceled = false;
    bool m_Rotating = false;
};

// The shell's keyboard functions (the engine's OnScreenKeyboard seam).
void AppSetKeyboardParams(int32_t keyboardType, bool autocorrection, bool multiline, bool secure, bool alert,
                          const char* text, const char* placeholder);
void AppShowKeyboard();
void AppHideKeyboard();
void AppSetKeyboardText(const char* text);
std::string AppGetKeyboardText();
bool AppIsKeyboardActive();
bool AppIsKeyboardDone();
bool AppIsKeyboardCanceled();
void AppSetKeyboardInputHidden(bool hidden);
// Installs the functions above as the engine's keyboard shell.
void InstallKeyboardShell();
// The hide-input request back to its load state (tests).
void ResetKeyboardInputHiddenRequest();

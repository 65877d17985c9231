/*
 * Runs the one on-screen keyboard and answers the engine's polls about it. AppSetKeyboardParams
 * prepares an editor, AppShowKeyboard makes it first responder and places it above the system
 * keyboard, and closing marks the session done. Two pointers steer the work: inputView receives
 * the text, editView is what gets placed and hidden. Both are null until parameters have been set,
 * so showing before that does nothing. The platform callbacks and the hide-input request are file
 * statics, so they outlive an instance.
 */
#include "Classes/UI/KeyboardDelegate.h"

#include <algorithm>

#include "Classes/Zentu/ShellState.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Platform/OnScreenKeyboard.h"

namespace
{
KeyboardDelegate* s_KeyboardInstance = nullptr;
KeyboardDelegate::Platform s_KeyboardPlatform;
// The last hide-input request, kept outside the instance so that one made before a keyboard exists
// still reaches the next setKeyboardParams.
bool s_HideInputRequest = false;
bool s_HideInputChanged = false;

// Smallest rectangle covering both. A keyboard at {0, 300, 480, 180} and a bar at {0, 252, 480,
// 48} give {0, 252, 480, 228}.
KeyboardRect UnionRects(const KeyboardRect& r1, const KeyboardRect& r2)
{
    const double left = std::min(r1.x, r2.x), top = std::min(r1.y, r2.y);
    const double right = std::max(r1.x + r1.width, r2.x + r2.width);
    const double bottom = std::max(r1.y + r1.height, r2.y + r2.height);
    return {left, top, right - left, bottom - top};
}
} // namespace

void KeyboardDelegate::Initialize()
{
    if (s_KeyboardInstance != nullptr)
    {
        PrintAssertToConsole("[KeyboardDelegate Initialize] called after creating keyboard\n");
        return;
    }
    s_KeyboardInstance = new KeyboardDelegate();
}

KeyboardDelegate* KeyboardDelegate::Instance()
{
    if (s_KeyboardInstance == nullptr)
        s_KeyboardInstance = new KeyboardDelegate();
    return s_KeyboardInstance;
}

KeyboardDelegate* KeyboardDelegate::InstanceIfCreated()
{
    return s_KeyboardInstance;
}

void KeyboardDelegate::Destroy()
{
    delete s_KeyboardInstance;
    s_KeyboardInstance = nullptr;
}

void KeyboardDelegate::SetPlatform(Platform platform)
{
    s_KeyboardPlatform = std::move(platform);
}

KeyboardDelegate::KeyboardDelegate()
{
    if (s_KeyboardInstance != nullptr)
        throw ShellAssertionFailure("You can have only one instance of KeyboardDelegate");
    textView.frame = {0, 480, 480, 30};
    textField.frame = {0, 0, 120, 30};
    viewToolbar.frame = {0, 160, 320, 64};
    fieldToolbar.frame = {0, 160, 320, 64};
    // Touches on the toolbars are the keyboard's own, never the game's.
    AddTouchForwardingView(&viewToolbar.touchView, 0);
    AddTouchForwardingView(&fieldToolbar.touchView, 0);
}

KeyboardDelegate::~KeyboardDelegate()
{
    // The touch views are members of this object, so they leave the touch table before their
    // storage goes.
    RemoveTouchForwardingView(&viewToolbar.touchView);
    RemoveTouchForwardingView(&fieldToolbar.touchView);
    // Destroying an open keyboard would otherwise leave the platform's text input switched on.
    if (inputView != nullptr && inputView->firstResponder && s_KeyboardPlatform.setTextInputActive)
        s_KeyboardPlatform.setTextInputActive(false);
}

void KeyboardDelegate::setKeyboardParams(const KeyboardParams& params)
{
    // The old editor must give up first responder while inputView still points to it; once the
    // pointers are switched below, hideUI could no longer reach it.
    if (m_Active)
        hide();
    // Kept apart from the editor's text because getText returns it after a cancel.
    m_InitialText = params.text ? params.text : "";
    m_Multiline = params.multiline;
    m_KeyboardType = params.keyboardType;
    KeyboardEditorView& editor = m_Multiline ? textView : textField;
    editor.text = m_InitialText;
    editor.keyboardType = params.keyboardType;
    editor.autocorrectionType = params.autocorrectionType;
    editor.secure = params.secure;
    editor.keyboardAppearance = params.keyboardAppearance;
    // The text view takes the text and is laid out itself; a single line types into the field but
    // places and hides its toolbar.
    if (m_Multiline)
    {
        inputView = editView = &textView;
    }
    else
    {
        textField.placeholder = params.placeholder ? params.placeholder : "";
        inputView = &textField;
        editView = &fieldToolbar;
    }
    shouldHideInput(s_HideInputRequest);
    m_Done = false;
    m_Canceled = false;
    m_Active = true;
}

void KeyboardDelegate::showUI()
{
    if (editView == nullptr || inputView == nullptr)
        return;
    // Stays hidden until positionInput has a place for it; without a systemKeyboardFrame callback
    // nothing here reveals it.
    editView->hidden = true;
    editView->inEngineView = true;
    inputView->firstResponder = true;
    if (s_KeyboardPlatform.setTextInputActive)
        s_KeyboardPlatform.setTextInputActive(true);
    // The system keyboard comes up and reports where it is.
    if (s_KeyboardPlatform.systemKeyboardFrame)
        keyboardDidShow(s_KeyboardPlatform.systemKeyboardFrame());
}

void KeyboardDelegate::hideUI()
{
    if (editView == nullptr || inputView == nullptr)
        return;
    // Read before the flag is cleared: a repeated hide finds false and leaves the platform switch
    // and the keyboard state alone.
    const bool wasResponder = inputView->firstResponder;
    inputView->firstResponder = false;
    editView->inEngineView = false;
    editView->hidden = true;
    if (wasResponder)
    {
        if (s_KeyboardPlatform.setTextInputActive)
            s_KeyboardPlatform.setTextInputActive(false);
        // Resigning takes the system keyboard down.
        keyboardWillHide();
    }
}

void KeyboardDelegate::show()
{
    showUI();
}

void KeyboardDelegate::hide()
{
    hideUI();
    m_Done = true;
}

void KeyboardDelegate::textInputDone()
{
    hide();
}

void KeyboardDelegate::textInputCancel()
{
    m_Canceled = true;
    hide();
}

bool KeyboardDelegate::textFieldShouldReturn()
{
    hide();
    return true;
}

void KeyboardDelegate::keyboardDidShow(const KeyboardRect& endFrame)
{
    if (inputView == nullptr)
        return;
    positionInput(endFrame, endFrame.x, endFrame.y);
    m_Active = true;
}

void KeyboardDelegate::keyboardDidChangeFrame(const KeyboardRect& endFrame)
{
    m_Active = true;
    double width = 0.0, height = 0.0;
    if (s_KeyboardPlatform.engineViewSize)
        s_KeyboardPlatform.engineViewSize(width, height);
    // A top edge at or below the view's bottom means the keyboard has left the screen: in a view
    // 320 high, y 320 hides and y 160 lays out. Without an engineViewSize callback the height
    // stays 0, so y 0 or more hides.
    if (endFrame.y >= height)
        systemHideKeyboard();
    else
        positionInput(endFrame, endFrame.x, endFrame.y);
}

void KeyboardDelegate::keyboardWillHide()
{
    systemHideKeyboard();
}

void KeyboardDelegate::systemHideKeyboard()
{
    // For multi-line input editView is the text view, so the keyboard stays active while that is
    // still first responder; hideUI clears the flag before coming here. For a single line it is
    // the toolbar, which nothing here makes first responder.
    m_Active = editView != nullptr && editView->firstResponder;
    if (editView != nullptr)
        editView->hidden = true;
    m_Area = KeyboardRect();
}

void KeyboardDelegate::positionInput(const KeyboardRect& keyboard, double x, double y)
{
    const double width = keyboard.width;
    if (m_Multiline)
    {
        const float dpi = s_KeyboardPlatform.screenDPI ? s_KeyboardPlatform.screenDPI() : 0.0f;
        textView.frame = {0, y - 48, width, dpi > 300.0f ? 75.0 : 100.0};
    }
    else
    {
        const double statusBar = s_KeyboardPlatform.statusBarHeight ? s_KeyboardPlatform.statusBarHeight() : 0.0;
        const unsigned barHeight = unsigned(statusBar);
        // The bar starts 48 points plus the status bar above the keyboard's top: y 300 with a
        // status bar of 20 gives 232. y is a double, so the unsigned height cannot make the
        // subtraction wrap.
        fieldToolbar.frame = {0, y - 48 - barHeight, width, 48};
        textField.frame.width = width - 54 - 100;
    }
    m_Area = {x, y, width, keyboard.height};
    updateInputHidden();
}

void KeyboardDelegate::updateInputHidden()
{
    if (s_HideInputChanged)
    {
        shouldHideInput(s_HideInputRequest);
        s_HideInputChanged = false;
    }
    textField.returnKeyType = m_InputHidden ? 9 : 0;
    if (editView != nullptr)
        editView->hidden = m_InputHidden;
    if (inputView != nullptr)
        inputView->hidden = m_InputHidden;
}

void KeyboardDelegate::shouldHideInput(bool hide)
{
    // Hiding is granted for types 0 to 3 and 7; a request with type 4, 5 or 6 leaves the editor
    // visible.
    const bool typeHidesInput =
        m_KeyboardType == 0 || m_KeyboardType == 1 || m_KeyboardType == 2 || m_KeyboardType == 3 || m_KeyboardType == 7;
    m_InputHidden = hide && typeHidesInput;
}

void KeyboardDelegate::insertText(const std::string& text)
{
    if (inputView == nullptr || !inputView->firstResponder)
        return;
    inputView->text += text;
}

void KeyboardDelegate::pressReturnKey()
{
    if (inputView == nullptr || !inputView->firstResponder)
        return;
    if (inputView == &textField)
        textFieldShouldReturn();
    else
        inputView->text += "\n";
}

KeyboardRect KeyboardDelegate::queryArea() const
{
    if (editView == nullptr || editView->hidden)
        return m_Area;
    return UnionRects(m_Area, editView->frame);
}

std::string KeyboardDelegate::getText() const
{
    if (m_Canceled)
        return m_InitialText;
    return m_Multiline ? textView.text : textField.text;
}

// The initial text is left alone, so a later cancel still returns the text given with the
// parameters. Before any parameters the text goes to the single-line field.
void KeyboardDelegate::setText(const std::string& text)
{
    (m_Multiline ? textView : textField).text = text;
}

void KeyboardDelegate::StartReorientation()
{
    KeyboardDelegate* keyboard = s_KeyboardInstance;
    if (keyboard == nullptr || !keyboard->m_Active)
        return;
    // hideUI rather than hide, so that the turn does not mark the keyboard as done. It drops the
    // active flag of a focused keyboard, which is why FinishReorientation goes by m_Rotating.
    keyboard->hideUI();
    keyboard->m_Rotating = true;
}

void KeyboardDelegate::FinishReorientation()
{
    KeyboardDelegate* keyboard = s_KeyboardInstance;
    if (keyboard == nullptr || !keyboard->m_Rotating)
        return;
    keyboard->showUI();
    keyboard->m_Rotating = false;
}

void AppSetKeyboardParams(int32_t keyboardType, bool autocorrection, bool multiline, bool secure, bool alert,
                          const char* text, const char* placeholder)
{
    KeyboardParams params;
    params.text = text;
    params.placeholder = placeholder;
    // Types beyond the eight the platform knows open the default keyboard.
    params.keyboardType = keyboardType >= 0 && keyboardType <= 7 ? keyboardType : 0;
    params.autocorrectionType = autocorrection ? 0 : 1;
    params.keyboardAppearance = alert ? 1 : 0;
    params.multiline = multiline;
    params.secure = secure;
    // The parameters hold bare pointers; setKeyboardParams copies the strings it uses before it
    // returns, so the caller's buffers need last no longer.
    KeyboardDelegate::Instance()->setKeyboardParams(params);
}

void AppShowKeyboard()
{
    if (KeyboardDelegate* keyboard = KeyboardDelegate::InstanceIfCreated())
        keyboard->show();
}

void AppHideKeyboard()
{
    if (KeyboardDelegate* keyboard = KeyboardDelegate::InstanceIfCreated())
        keyboard->hide();
}

void AppSetKeyboardText(const char* text)
{
    KeyboardDelegate::Instance()->setText(text ? text : "");
}

std::string AppGetKeyboardText()
{
    return KeyboardDelegate::Instance()->getText();
}

bool AppIsKeyboardActive()
{
    KeyboardDelegate* keyboard = KeyboardDelegate::InstanceIfCreated();
    return keyboard != nullptr && keyboard->active();
}

bool AppIsKeyboardDone()
{
    KeyboardDelegate* keyboard = KeyboardDelegate::InstanceIfCreated();
    return keyboard != nullptr && keyboard->done();
}

bool AppIsKeyboardCanceled()
{
    KeyboardDelegate* keyboard = KeyboardDelegate::InstanceIfCreated();
    return keyboard != nullptr && keyboard->canceled();
}

void AppSetKeyboardInputHidden(bool hidden)
{
    // Stored first, so the request survives when there is no active keyboard to apply it to.
    s_HideInputRequest = hidden;
    s_HideInputChanged = true;
    KeyboardDelegate* keyboard = KeyboardDelegate::InstanceIfCreated();
    if (keyboard != nullptr && keyboard->active())
        keyboard->updateInputHidden();
}

void InstallKeyboardShell()
{
    // Static because the engine is handed its address; the table is built once, on the first call.
    static const OnScreenKeyboardShell kShell = []
    {
        OnScreenKeyboardShell shell;
        shell.setKeyboardParams = &AppSetKeyboardParams;
        shell.showKeyboard = &AppShowKeyboard;
        shell.hideKeyboard = &AppHideKeyboard;
        shell.setKeyboardText = &AppSetKeyboardText;
        shell.getKeyboardText = &AppGetKeyboardText;
        shell.isKeyboardActive = &AppIsKeyboardActive;
        shell.isKeyboardDone = &AppIsKeyboardDone;
        shell.isKeyboardCanceled = &AppIsKeyboardCanceled;
        shell.setKeyboardInputHidden = &AppSetKeyboardInputHidden;
        return shell;
    }();
    SetOnScreenKeyboardShell(&kShell);
}

// Clears the request alone; an existing keyboard keeps the hidden state it has already worked out.
void ResetKeyboardInputHiddenRequest()
{
    s_HideInputRequest = false;
    s_HideInputChanged = false;
}

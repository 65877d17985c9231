/*
 * Forwards each keyboard request to the function table the shell installed, and skips functions
 * the table leaves null. Showing a new keyboard takes two steps: the constructor passes the
 * parameters on and sets a flag, and ShowRequestedKeyboard later consumes that flag. The flag and
 * the table are shared by all keyboard objects, so queries describe the shell's one keyboard, not
 * a particular object.
 */
#include "Runtime/Platform/OnScreenKeyboard.h"

namespace
{
const OnScreenKeyboardShell* s_KeyboardShell = nullptr;
bool s_KeyboardShowRequested = false;

const OnScreenKeyboardShell& KeyboardShell()
{
    // A table with null entries stands in for a missing shell, so callers need to test just the
    // function they want.
    static const OnScreenKeyboardShell kNone;
    return s_KeyboardShell ? *s_KeyboardShell : kNone;
}
} // namespace

void SetOnScreenKeyboardShell(const OnScreenKeyboardShell* shell)
{
    // Only the pointer is kept, so the table must outlive its installation. A show still pending
    // is dropped with the change of shell.
    s_KeyboardShell = shell;
    s_KeyboardShowRequested = false;
}

OnScreenKeyboard::OnScreenKeyboard(const char* text, int32_t type, bool autocorrect, bool multi, bool secureEntry,
                                   bool alertAppearance, const char* placeholderText)
    : keyboardType(type), placeholder(placeholderText ? placeholderText : ""), autocorrection(autocorrect),
      multiline(multi), secure(secureEntry), alert(alertAppearance)
{
    if (KeyboardShell().setKeyboardParams)
        KeyboardShell().setKeyboardParams(keyboardType, autocorrection, multiline, secure, alert, text,
                                          placeholder.c_str());
    RequestKeyboardShow();
}

bool OnScreenKeyboard::IsKeyboardActive() const
{
    return KeyboardShell().isKeyboardActive && KeyboardShell().isKeyboardActive();
}

bool OnScreenKeyboard::IsKeyboardDone() const
{
    return KeyboardShell().isKeyboardDone && KeyboardShell().isKeyboardDone();
}

bool OnScreenKeyboard::IsKeyboardCanceled() const
{
    return KeyboardShell().isKeyboardCanceled && KeyboardShell().isKeyboardCanceled();
}

std::string OnScreenKeyboard::GetKeyboardText() const
{
    return KeyboardShell().getKeyboardText ? KeyboardShell().getKeyboardText() : std::string();
}

void OnScreenKeyboard::SetKeyboardText(const char* text)
{
    if (KeyboardShell().setKeyboardText)
        KeyboardShell().setKeyboardText(text ? text : "");
}

void OnScreenKeyboard::SetKeyboardActive(bool active)
{
    // Unlike the constructor, this calls the shell at once and leaves the pending flag alone.
    void (*request)() = active ? KeyboardShell().showKeyboard : KeyboardShell().hideKeyboard;
    if (request)
        request();
}

void SetKeyboardInputHidden(bool hidden)
{
    if (KeyboardShell().setKeyboardInputHidden)
        KeyboardShell().setKeyboardInputHidden(hidden);
}

void HideKeyboard()
{
    if (KeyboardShell().hideKeyboard)
        KeyboardShell().hideKeyboard();
}

void RequestKeyboardShow()
{
    s_KeyboardShowRequested = true;
}

void ShowRequestedKeyboard()
{
    if (!s_KeyboardShowRequested)
        return;
    // Cleared before the call, so a request made while the shell shows the keyboard survives until
    // the next repaint.
    s_KeyboardShowRequested = false;
    if (KeyboardShell().showKeyboard)
        KeyboardShell().showKeyboard();
}

bool IsKeyboardShowRequested()
{
    return s_KeyboardShowRequested;
}

#pragma once
// OnScreenKeyboard: the engine's record of one script keyboard. The natives of the managed keyboard
// class create and free it; every request goes to the application shell through the keyboard seam
// (OnScreenKeyboardShell), which the shell fills at start-up. Without a shell every query answers
// false or the empty string and every request does nothing.
//
// A new keyboard only asks to be shown: the shell's event delivery shows it at the start of the next
// repaint (ShowRequestedKeyboard), never inside the frame in which the script asked.
// Main thread only.
#include <cstdint>
#include <string>

// What the shell offers the engine for the keyboard (the App* functions of the shell).
struct OnScreenKeyboardShell
{
    void (*setKeyboardParams)(int32_t keyboardType, bool autocorrection, bool multiline, bool secure, bool alert,
                              const char* text, const char* placeholder) = nullptr;
    void (*showKeyboard)() = nullptr;
    void (*hideKeyboard)() = nullptr;
    void (*setKeyboardText)(const char* text) = nullptr;
    std::string (*getKeyboardText)() = nullptr;
    bool (*isKeyboardActive)() = nullptr;
    bool (*isKeyboardDone)() = nullptr;
    bool (*isKeyboardCanceled)() = nullptr;
    void (*setKeyboardInputHidden)(bool hidden) = nullptr;
};
// Installed by the shell at start-up; null removes it.
void SetOnScreenKeyboardShell(const OnScreenKeyboardShell* shell);

class OnScreenKeyboard
{
public:
    // Stores the fields, hands the parameters to the shell (closing any open keyboard) and requests
    // the show.
    OnScreenKeyboard(const char* text, int32_t keyboardType, bool autocorrection, bool multiline, bool secure,
                     bool alert, const char* placeholder);

    bool IsKeyboardActive() const;
    bool IsKeyboardDone() const;
    bool IsKeyboardCanceled() const;
    std::string GetKeyboardText() const;
    void SetKeyboardText(const char* text);
    void SetKeyboardActive(bool active);

    int32_t keyboardType;
    std::string placeholder;
    bool autocorrection;
    bool multiline;
    bool secure;
    bool alert;
};

// Class-wide: hide the editing line above the keyboard.
void SetKeyboardInputHidden(bool hidden);
// A scene load closes the keyboard.
void HideKeyboard();
void RequestKeyboardShow();
// Run by the shell at the start of every repaint: shows the keyboard when a show was requested.
void ShowRequestedKeyboard();
bool IsKeyboardShowRequested();

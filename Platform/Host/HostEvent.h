#pragma once
// HostEvent: one event the platform delivers to the application outside the life-cycle calls:
// touches, motion, game controllers, rotation and resizing, keyboard text, screens, notifications,
// URLs, game-service and advertising events. The input timeline (headless) and the window back end
// both produce them; the shell's controller consumes them on the main thread.
#include <cstdint>
#include <string>
#include <vector>

namespace host
{
enum class HostEventKind
{
    kTouch,
    kAcceleration,
    kControllerAxis,
    kControllerButton,
    kRotate,
    kResize,
    kResignActive,
    kBecomeActive,
    kEnterBackground,
    kEnterForeground,
    kTerminate,
    kMemoryWarning,
    kKeyboardText,
    kKeyboardKey,       // word: return, escape or a navigation or deletion key; numbers: modifier bits, if any
    kGamepadConnect,    // word: extended or standard; numbers: index from 0
    kGamepadDisconnect, // numbers: index
    kGamepadElement,    // word: the element; numbers: index, value
    kScreenConnect,
    kScreenDisconnect,
    kNotification,
    kOpenURL,
    kGameService,
    kAd,
    kQuit,
};

struct HostEvent
{
    int64_t frame = 0;
    HostEventKind kind = HostEventKind::kQuit;
    int line = 0;
    std::vector<double> numbers; // the numeric arguments, in order
    std::string word;            // the sub-kind (touch phase, notification kind, ad event, button name)
    std::string text;            // the free text (keyboard, notification message, URL, source)
    std::string text2;
};

} // namespace host

#pragma once
// The GUI key-down event of a navigation or deletion key that a desktop host reports by name: "left",
// "right", "up", "down", "home", "end", "pageup", "pagedown", "insert", "delete" or "backspace". These
// keys carry the function-key modifier, as the text editor's key table describes them, so a key from
// the host finds the same action as the table's entry.
#include <cstdint>

struct NativeInputEvent;

// The function-key modifier bit of a GUI event.
inline constexpr int32_t kFunctionKeyModifier = 64;

// Fills out as a key down with the key's code and no character; modifiers (shift 1, control 2, alt 4,
// command 8) are kept and the function-key bit is added. False, out untouched, for other names.
bool MakeFunctionKeyEvent(const char* name, int32_t modifiers, NativeInputEvent& out);

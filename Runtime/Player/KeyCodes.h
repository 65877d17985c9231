#pragma once
// Key codes: one numbering for keyboard keys, mouse buttons and game-controller buttons, each with a
// fixed name. Input axes are stored with button names and held as key codes; the platform layer forms
// controller button names ("joystick %d button %d", "joystick button %d") and converts them here; the
// scripting API's key queries take a code or a name.
//
// Name to code is one lookup in an ordered map built once (BuildKeyNameMap, from the input manager's
// class initialise callback); code to name is one table index. Neither runs in the per-frame input
// update. The map is built and destroyed on the main thread and only read in between.
#include <cstdint>

typedef int32_t KeyCode;

enum : KeyCode
{
    kKeyNone = 0,
    kKeySpace = 32,
    kKeyMouse0 = 323,        // mouse button n is kKeyMouse0 + n, n in 0-6
    kKeyJoystickButton0 = 330, // button b of any controller is kKeyJoystickButton0 + b, b in 0-19
    kKeyFirstPerJoystick = 350, // button b of controller n (1-11) is 350 + 20 x (n - 1) + b
    kKeyCodeCount = 570
};

// The table's name of a code in 0-569 (empty for codes without one); the empty string for any other
// number. Never allocates.
const char* KeyCodeToString(KeyCode code);

// The code entered under exactly this name (case and blanks matter); 0 for the empty name, for null
// and for names not in the table. Builds the map when nobody has yet.
KeyCode StringToKeyCode(const char* name);

// Fills the map from the table: every code in order, a later code replacing an earlier one of the same
// name (only the empty name repeats, and it is never looked up).
void BuildKeyNameMap();
// Frees the map; the next StringToKeyCode builds it again.
void DestroyKeyNameMap();

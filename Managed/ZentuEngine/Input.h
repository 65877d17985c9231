#pragma once
// ZentuEngine.Input: keys, buttons, axes and the mouse as scripts read them, through the input
// manager's internal calls (PlayerInternalCalls.h). Key codes are the KeyCode numbers.
#include "Managed/ZentuEngine/ValueTypes.h"
#include "Platform/ManagedRuntime/Registration.h"
#include "Platform/ManagedRuntime/String.h"

namespace ZentuEngine
{
// How the input method composes text: left to the system, always on, or off.
enum class IMECompositionMode : int32_t
{
    Auto = 0,
    On = 1,
    Off = 2,
};
ZM_DECLARE_ENUM(IMECompositionMode);

// Key codes: 0 reads as false, a code outside 1..569 raises ArgumentException "Invalid KeyCode
// enum."; a key name that maps to no key raises "Input Key named: <name> is unknown"; mouse buttons
// outside 0..6 raise "Invalid mouse button index." (all raised by the natives).
class Input : public System::Object
{
    ZM_CLASS(Input, System::Object)
public:
    static constexpr bool touchSupported = true;

    static bool GetKey(int32_t key);
    static bool GetKey(System::String* name);
    static bool GetKeyDown(int32_t key);
    static bool GetKeyUp(int32_t key);
    static bool GetButton(System::String* buttonName);
    static bool GetButtonDown(System::String* buttonName);
    static bool GetMouseButton(int32_t button);
    static bool GetMouseButtonDown(int32_t button);
    static bool GetMouseButtonUp(int32_t button);
    static float GetAxis(System::String* axisName);
    static float GetAxisRaw(System::String* axisName);
    static Vector3 get_mousePosition();
    static Vector2 get_mouseScrollDelta();
    static bool get_mousePresent();
    static bool get_touchSupported() { return touchSupported; }
    static void ResetInputAxes();
    static System::String* get_compositionString();
    static void set_imeCompositionMode(IMECompositionMode value);
    static void set_compositionCursorPos(Vector2 value);

private:
    // Has nothing to set up; the members that scripts call most run it first all the same, as any
    // class with a class constructor requires.
    static void StaticConstructor() {}
    static void EnsureConstructed();
};
} // namespace ZentuEngine

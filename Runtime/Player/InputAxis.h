#pragma once
// InputAxis: one named virtual axis of the input manager, driven by a pair of keys or buttons (with an
// alternative pair), by the mouse movement, or by one joystick axis. Held by value in the manager's
// list; several axes may share a name, and queries then combine them (InputManager.h).
//
// Stored (layout version 3) with its buttons as key names; held with them as key codes. value,
// rawValue and nameHash are derived and never stored. Main thread only.
#include <cstdint>

#include "Runtime/Core/Memory/EngineString.h"
#include "Runtime/Player/KeyCodes.h"

class InputManager;

class InputAxis
{
public:
    enum Type
    {
        kKeyOrMouseButton = 0,
        kMouseMovement = 1,
        kJoystickAxis = 2
    };
    // Inputs of a mouse-movement axis; any other number reads kScrollY.
    enum MouseInput
    {
        kMouseX = 0,
        kMouseY = 1,
        kScrollY = 2,
        kScrollX = 3
    };

    // A new axis: no name, no buttons, type 0, dead zone 0.001, sensitivity 0.1, everything else 0.
    InputAxis();
    explicit InputAxis(const char* name);

    const EngineString& GetName() const { return m_Name; }
    void SetName(const char* name);
    uint32_t GetNameHash() const { return nameHash; }

    float GetValue() const { return value; }
    // The unsmoothed value for key axes, the value for the other types.
    float GetRawValue() const { return type == kKeyOrMouseButton ? rawValue : value; }
    // Forgets the smoothed and raw values (the input state is being reset).
    void ResetValues()
    {
        value = 0.0f;
        rawValue = 0.0f;
    }

    // The per-frame update over this frame's raw input; dt is the frame's delta time in seconds.
    void Update(float dt, const InputManager& input);

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
    static const char* GetTypeString() { return "InputAxis"; }

    EngineString descriptiveName;
    EngineString descriptiveNegativeName;
    KeyCode positiveButton;
    KeyCode negativeButton;
    KeyCode altPositiveButton;
    KeyCode altNegativeButton;
    // 0: all joysticks combined; 1-11: that controller.
    int32_t joyNum;
    int32_t type;
    // Which input: for mouse axes a MouseInput, for joystick axes the joystick axis 0-19.
    int32_t axis;
    float gravity;
    float dead;
    float sensitivity;
    bool snap;
    bool invert;

private:
    void UpdateKeyAxis(float dt, const InputManager& input);
    void UpdateMouseAxis(const InputManager& input);
    void UpdateJoystickAxis(const InputManager& input);
    void ApplyGravity(float dt);
    template <class TransferFunction>
    static void TransferButton(TransferFunction& transfer, KeyCode& button, const char* name);

    EngineString m_Name;
    uint32_t nameHash;
    float value;
    float rawValue;
};

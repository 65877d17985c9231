/*
 * Turns one frame of raw input into the value of one axis. Update first takes back last frame's
 * inversion, runs the rule for the axis type, then inverts again. Key axes build on their previous
 * value and move over time, while mouse and joystick axes are computed afresh from what the
 * manager holds, so the manager must have gathered the frame's input first. Transfer stores the
 * settings, with buttons as key names, and rebuilds the name hash.
 */
#include "Runtime/Player/InputAxis.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "Runtime/Core/Utilities/Hashes.h"
#include "Runtime/Player/InputManager.h"
#include "Runtime/Serialization/TransferKindsAll.h"

InputAxis::InputAxis()
    : positiveButton(kKeyNone), negativeButton(kKeyNone), altPositiveButton(kKeyNone), altNegativeButton(kKeyNone),
      joyNum(0), type(kKeyOrMouseButton), axis(0), gravity(0.0f), dead(0.001f), sensitivity(0.1f), snap(false),
      invert(false), nameHash(FnvHashCString("")), value(0.0f), rawValue(0.0f)
{
}

InputAxis::InputAxis(const char* name) : InputAxis()
{
    SetName(name);
}

void InputAxis::SetName(const char* name)
{
    // The name and its hash change together: the manager's lookup compares hashes first, so a
    // stale hash would hide the axis.
    m_Name = name;
    nameHash = FnvHashCString(m_Name.c_str());
}

void InputAxis::Update(float dt, const InputManager& input)
{
    // value holds last frame's reported (inverted) value; the rules below work on the plain one.
    if (invert)
        value = -value;
    switch (type)
    {
    case kKeyOrMouseButton:
        UpdateKeyAxis(dt, input);
        break;
    case kMouseMovement:
        UpdateMouseAxis(input);
        break;
    case kJoystickAxis:
        UpdateJoystickAxis(input);
        break;
    default:
        break;
    }
    if (invert)
    {
        value = -value;
        rawValue = -rawValue;
    }
}

void InputAxis::UpdateKeyAxis(float dt, const InputManager& input)
{
    // IsKeyActive does no range check, so the four codes must be valid; an unset button is code 0,
    // which is never recorded as pressed.
    bool positive = input.IsKeyActive(positiveButton) || input.IsKeyActive(altPositiveButton);
    bool negative = input.IsKeyActive(negativeButton) || input.IsKeyActive(altNegativeButton);
    // With both directions held, value freezes where it is, without gravity, and the raw value is
    // 0.
    rawValue = 0.0f;
    if (positive && negative)
        return;
    if (positive)
    {
        // Snapping spends this frame on reaching 0; the climb starts with the next update. Without
        // it, sensitivity 3, gravity 3 and dt 0.02 take -0.5 to -0.44 and then to -0.38.
        if (snap && value < 0.0f)
            value = 0.0f;
        else
        {
            value += sensitivity * dt;
            // Still on the other side: gravity helps it back, as it would with no key held.
            if (value < 0.0f)
                value += gravity * dt;
        }
        value = std::min(value, 1.0f);
        rawValue = 1.0f;
    }
    else if (negative)
    {
        if (snap && value > 0.0f)
            value = 0.0f;
        else
        {
            value -= sensitivity * dt;
            if (value > 0.0f)
                value -= gravity * dt;
        }
        value = std::max(value, -1.0f);
        rawValue = -1.0f;
    }
    else
        ApplyGravity(dt);
}

void InputAxis::ApplyGravity(float dt)
{
    if (gravity == 0.0f)
        return;
    if (value > 0.0f)
    {
        value -= gravity * dt;
        // Stops at 0 rather than swinging to the other side: 0.04 less a step of 0.06 would give
        // -0.02.
        if (value < 0.0f)
            value = 0.0f;
    }
    else if (value < 0.0f)
    {
        value += gravity * dt;
        if (value > 0.0f)
            value = 0.0f;
    }
}

void InputAxis::UpdateMouseAxis(const InputManager& input)
{
    float delta;
    switch (axis)
    {
    case kMouseX:
        delta = input.m_MouseDelta.x;
        break;
    case kMouseY:
        delta = input.m_MouseDelta.y;
        break;
    case kScrollX:
        delta = input.m_ScrollDelta.x;
        break;
    default:
        delta = input.m_ScrollDelta.y;
        break;
    }
    // The delta is already a whole frame's movement, so it is not multiplied by dt, and the result
    // is not clamped to 1.
    rawValue = delta;
    value = sensitivity * delta;
}

void InputAxis::UpdateJoystickAxis(const InputManager& input)
{
    rawValue = input.GetJoystickAxis(joyNum, axis);
    // With dead 0.19 and sensitivity 1, a deflection of 0.1 gives 0 and 0.595 gives (0.595 - 0.19)
    // / 0.81 = 0.5. Without the shift the value would jump to 0.19 at the edge of the zone.
    float v = sensitivity * rawValue;
    // Outside the dead zone the range is stretched back so that full deflection still reaches 1.
    if (v > 1.0f)
        value = 1.0f;
    else if (v < -1.0f)
        value = -1.0f;
    else if (-dead < v && v < dead)
        value = 0.0f;
    else if (v > 0.0f)
        value = (v - dead) / (1.0f - dead);
    else
        value = (v + dead) / (1.0f - dead);
}

namespace
{
// Meta flags that the stored layout carries on the button names, the sensitivity and the type.
constexpr TransferMetaFlags kAxisStoredFlags = 0x800;
} // namespace

template <class TransferFunction>
void InputAxis::TransferButton(TransferFunction& transfer, KeyCode& button, const char* name)
{
    if constexpr (TransferFunction::kIsReading)
    {
        EngineString stored;
        transfer.Transfer(stored, name, kAxisStoredFlags);
        bool present = true;
        if constexpr (std::is_same_v<TransferFunction, SafeReader>)
            present = transfer.DidReadLastField();
        // A field the SafeReader did not find leaves button as it was, instead of looking up an
        // empty name.
        if (present)
            button = StringToKeyCode(stored.c_str());
    }
    else
    {
        // A code outside the table is stored as the empty name.
        EngineString stored = KeyCodeToString(button);
        transfer.Transfer(stored, name, kAxisStoredFlags);
    }
}

template <class TransferFunction>
void InputAxis::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(3);
    if constexpr (TransferFunction::kIsRemapping)
    {
        // An axis holds no references; the remapping pass only refreshes the derived hash.
        nameHash = FnvHashCString(m_Name.c_str());
        return;
    }
    transfer.Transfer(m_Name, "m_Name");
    nameHash = FnvHashCString(m_Name.c_str());
    transfer.Transfer(descriptiveName, "descriptiveName");
    transfer.Transfer(descriptiveNegativeName, "descriptiveNegativeName");
    TransferButton(transfer, negativeButton, "negativeButton");
    TransferButton(transfer, positiveButton, "positiveButton");
    TransferButton(transfer, altNegativeButton, "altNegativeButton");
    TransferButton(transfer, altPositiveButton, "altPositiveButton");
    transfer.Transfer(gravity, "gravity");
    transfer.Transfer(dead, "dead");
    transfer.Transfer(sensitivity, "sensitivity", kAxisStoredFlags);
    transfer.Transfer(snap, "snap");
    transfer.Transfer(invert, "invert");
    // Realigns the stream after the two bools, before the integers that follow.
    transfer.Align();
    transfer.Transfer(type, "type", kAxisStoredFlags);
    transfer.Transfer(axis, "axis");
    transfer.Transfer(joyNum, "joyNum");
}
ZENTU_INSTANTIATE_TRANSFER(InputAxis)

/*
 * Keeps the raw keys, mouse movement and joystick values of a frame and answers queries about
 * named axes and buttons from them. Raw state is recorded first, ProcessInput then combines the
 * joysticks and updates the axes, queries read the result, and InputEndFrame drops what belonged
 * to that frame alone. Keys live in three bit sets: held, gone down and gone up since the last end
 * of frame. Several axes may carry one name, so a lookup walks the whole list unless a button
 * query finds its answer earlier.
 */
#include "Runtime/Player/InputManager.h"

#include <cmath>
#include <cstring>
#include <type_traits>

#include "Runtime/Core/Utilities/Hashes.h"
#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Player/TimeManager.h"

namespace
{
// The presets of the default axes.
InputAxis KeyPairAxis(const char* name, const char* positive, const char* negative, const char* altPositive,
                      const char* altNegative)
{
    InputAxis axis(name);
    axis.positiveButton = StringToKeyCode(positive);
    axis.negativeButton = StringToKeyCode(negative);
    axis.altPositiveButton = StringToKeyCode(altPositive);
    axis.altNegativeButton = StringToKeyCode(altNegative);
    // At 3 per second a held key takes the axis from 0 to 1 in a third of a second, and gravity
    // brings it back as fast.
    axis.gravity = 3.0f;
    axis.sensitivity = 3.0f;
    axis.snap = true;
    return axis;
}

InputAxis ButtonAxis(const char* name, const char* positive, const char* altPositive)
{
    InputAxis axis(name);
    axis.positiveButton = StringToKeyCode(positive);
    axis.altPositiveButton = StringToKeyCode(altPositive);
    // Large enough to act as a switch: with dt 0.02 the step is 20, which the axis clamps to 1,
    // and release returns it to 0 in one update.
    axis.gravity = 1000.0f;
    axis.sensitivity = 1000.0f;
    return axis;
}

InputAxis MouseAxis(const char* name, int input)
{
    InputAxis axis(name);
    axis.type = InputAxis::kMouseMovement;
    axis.dead = 0.0f;
    axis.sensitivity = 0.1f;
    axis.axis = input;
    return axis;
}

InputAxis JoystickAxis(const char* name, int joystickAxis)
{
    InputAxis axis(name);
    axis.type = InputAxis::kJoystickAxis;
    axis.gravity = 0.0f;
    axis.dead = 0.19f;
    axis.sensitivity = 1.0f;
    axis.axis = joystickAxis;
    return axis;
}
} // namespace

void InputManager::KeySet::Clear()
{
    std::memset(words, 0, sizeof(words));
}

InputManager::InputManager(MemoryLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_MousePos{0.0f, 0.0f}, m_MouseDelta{0.0f, 0.0f}, m_ScrollDelta{0.0f, 0.0f},
      m_CompositionCursorPos{0.0f, 0.0f}, m_TextFieldInput(false), m_IMECompositionMode(0), m_ShouldQuit(false),
      m_SimulateMouseWithTouches(true)
{
    m_CurrentKeyState.Clear();
    m_ThisFrameKeyDown.Clear();
    m_ThisFrameKeyUp.Clear();
    std::memset(m_JoystickPos, 0, sizeof(m_JoystickPos));
    MakeDefaultAxes();
}

void InputManager::Reset()
{
    GlobalGameManager::Reset();
    // MakeDefaultAxes appends, so without this the old axes would remain beside the new ones.
    m_Axes.clear();
    m_CompositionString.clear();
    MakeDefaultAxes();
}

void InputManager::MakeDefaultAxes()
{
    m_Axes.reserve(m_Axes.size() + 18);
    m_Axes.push_back(KeyPairAxis("Horizontal", "right", "left", "d", "a"));
    m_Axes.push_back(KeyPairAxis("Vertical", "up", "down", "w", "s"));
    m_Axes.push_back(ButtonAxis("Fire1", "left ctrl", "mouse 0"));
    m_Axes.push_back(ButtonAxis("Fire2", "left alt", "mouse 1"));
    m_Axes.push_back(ButtonAxis("Fire3", "left shift", "mouse 2"));
    m_Axes.push_back(ButtonAxis("Jump", "space", ""));
    m_Axes.push_back(MouseAxis("Mouse X", InputAxis::kMouseX));
    m_Axes.push_back(MouseAxis("Mouse Y", InputAxis::kMouseY));
    m_Axes.push_back(MouseAxis("Mouse ScrollWheel", InputAxis::kScrollY));
    // Shares its name with the key axis above; GetAxis reports whichever of the two is deflected
    // further.
    m_Axes.push_back(JoystickAxis("Horizontal", 0));
    m_Axes.push_back(JoystickAxis("Vertical", 1));
    // A raw 0.595 on this axis becomes 0.5 after the dead zone and is reported as -0.5.
    m_Axes.back().invert = true;
    m_Axes.push_back(ButtonAxis("Fire1", "joystick button 0", ""));
    m_Axes.push_back(ButtonAxis("Fire2", "joystick button 1", ""));
    m_Axes.push_back(ButtonAxis("Fire3", "joystick button 2", ""));
    m_Axes.push_back(ButtonAxis("Jump", "joystick button 3", ""));
    AddSubmitAndCancelAxes();
}

void InputManager::AddSubmitAndCancelAxes()
{
    m_Axes.push_back(ButtonAxis("Submit", "return", "joystick button 0"));
    m_Axes.push_back(ButtonAxis("Submit", "enter", "space"));
    m_Axes.push_back(ButtonAxis("Cancel", "escape", "joystick button 1"));
}

void InputManager::ProcessInput()
{
    GameManager* time = GetManagerInSlotOrNull(kTimeManagerSlot);
    // Without a time manager the step is 0: key axes neither climb nor fall, though snapping,
    // mouse and joystick axes still work.
    ProcessInput(time != nullptr ? static_cast<TimeManager*>(time)->GetDeltaTime() : 0.0f);
}

void InputManager::ProcessInput(float deltaTime)
{
    // Must come before the updates, because axes with joyNum 0 read row 0 and would otherwise see
    // last frame's combination.
    CombineJoysticks();
    for (InputAxis& axis : m_Axes)
        axis.Update(deltaTime, *this);
}

void InputManager::CombineJoysticks()
{
    // The strongest deflection of any controller wins; on a tie the lower-numbered controller keeps it.
    for (int j = 0; j < kJoystickAxisCount; ++j)
    {
        // Magnitudes are compared but the sign is kept: 0.3 and -0.8 combine to -0.8. Row 0 is
        // rewritten here, so a value set on it directly does not last.
        float strongest = 0.0f;
        for (int row = 1; row < kJoystickRows; ++row)
            if (std::fabs(m_JoystickPos[row][j]) > std::fabs(strongest))
                strongest = m_JoystickPos[row][j];
        m_JoystickPos[0][j] = strongest;
    }
}

void InputManager::InputEndFrame()
{
    m_ThisFrameKeyDown.Clear();
    m_ThisFrameKeyUp.Clear();
    m_MouseDelta = {0.0f, 0.0f};
    m_ScrollDelta = {0.0f, 0.0f};
}

void InputManager::ResetInputState()
{
    for (InputAxis& axis : m_Axes)
        axis.ResetValues();
    // Clearing the held set directly records no release, so GetKeyUp does not report the keys that
    // were down.
    m_CurrentKeyState.Clear();
    m_ThisFrameKeyDown.Clear();
    m_ThisFrameKeyUp.Clear();
    std::memset(m_JoystickPos, 0, sizeof(m_JoystickPos));
    m_MouseDelta = {0.0f, 0.0f};
    m_ScrollDelta = {0.0f, 0.0f};
}

void InputManager::SetKeyState(KeyCode key, bool down)
{
    // Code 0 is "no key": a controller button whose name is not in the table arrives as 0 and must
    // never drive an axis whose button is unset.
    if (key == kKeyNone || !IsValidKey(key))
        return;
    if (down)
    {
        // Repeated down reports for a held key are not new presses.
        if (!m_CurrentKeyState.Test(key))
            m_ThisFrameKeyDown.Set(key);
        m_CurrentKeyState.Set(key);
    }
    else
    {
        // The down mark is left in place: a key pressed and released within one frame answers true
        // to GetKey, GetKeyDown and GetKeyUp until InputEndFrame.
        if (m_CurrentKeyState.Test(key))
            m_ThisFrameKeyUp.Set(key);
        m_CurrentKeyState.Reset(key);
    }
}

float InputManager::GetJoystickAxis(int joyNum, int axis) const
{
    if (joyNum < 0 || joyNum >= kJoystickRows || axis < 0 || axis >= kJoystickAxisCount)
        return 0.0f;
    return m_JoystickPos[joyNum][axis];
}

void InputManager::SetJoystickAxis(int joyNum, int axis, float value)
{
    if (joyNum < 0 || joyNum >= kJoystickRows || axis < 0 || axis >= kJoystickAxisCount)
        return;
    m_JoystickPos[joyNum][axis] = value;
}

bool InputManager::GetKey(KeyCode key) const
{
    // The range test comes first because the bit sets index their words with the code unchecked.
    return IsValidKey(key) && IsKeyActive(key);
}

bool InputManager::GetKeyDown(KeyCode key) const
{
    return IsValidKey(key) && m_ThisFrameKeyDown.Test(key);
}

bool InputManager::GetKeyUp(KeyCode key) const
{
    return IsValidKey(key) && m_ThisFrameKeyUp.Test(key);
}

template <class Visitor>
void InputManager::ForEachAxisNamed(const char* name, Visitor visitor) const
{
    if (name == nullptr)
        return;
    uint32_t hash = FnvHashCString(name);
    // Different names can share a hash, so strcmp decides. A visitor ends the walk by returning
    // true.
    for (const InputAxis& axis : m_Axes)
        if (axis.GetNameHash() == hash && std::strcmp(axis.GetName().c_str(), name) == 0)
            if (visitor(axis))
                return;
}

float InputManager::GetAxis(const char* name) const
{
    float result = 0.0f;
    ForEachAxisNamed(name, [&result](const InputAxis& axis) {
        // Strictly greater, so an earlier axis wins a tie; returning false keeps the walk going
        // through the other axes of the name. Values 0.4 and -0.7 give -0.7.
        if (std::fabs(axis.GetValue()) > std::fabs(result))
            result = axis.GetValue();
        return false;
    });
    return result;
}

float InputManager::GetAxisRaw(const char* name) const
{
    float result = 0.0f;
    ForEachAxisNamed(name, [&result](const InputAxis& axis) {
        if (std::fabs(axis.GetRawValue()) > std::fabs(result))
            result = axis.GetRawValue();
        return false;
    });
    return result;
}

bool InputManager::GetButton(const char* name) const
{
    bool pressed = false;
    ForEachAxisNamed(name, [this, &pressed](const InputAxis& axis) {
        // Unset buttons are code 0, which SetKeyState refuses, so they never count. The axis type
        // is not checked here, unlike in GetButtonDown.
        pressed = IsKeyActive(axis.positiveButton) || IsKeyActive(axis.negativeButton) ||
                  IsKeyActive(axis.altPositiveButton) || IsKeyActive(axis.altNegativeButton);
        return pressed;
    });
    return pressed;
}

bool InputManager::GetButtonDown(const char* name) const
{
    bool pressed = false;
    ForEachAxisNamed(name, [this, &pressed](const InputAxis& axis) {
        if (axis.type != InputAxis::kKeyOrMouseButton)
            return false;
        pressed = GetKeyDown(axis.positiveButton) || GetKeyDown(axis.negativeButton) ||
                  GetKeyDown(axis.altPositiveButton) || GetKeyDown(axis.altNegativeButton);
        return pressed;
    });
    return pressed;
}

namespace
{
constexpr TransferMetaFlags kAxesStoredFlags = 0x800;
} // namespace

template <class TransferFunction>
void InputManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    // Read before the version test below, so that added axes land after the stored ones.
    transfer.Transfer(m_Axes, "m_Axes", kAxesStoredFlags);
    // Data from before the Submit and Cancel axes existed gains them.
    if constexpr (std::is_same_v<TransferFunction, SafeReader>)
        if (transfer.FileVersionAtMost(1))
            AddSubmitAndCancelAxes();
}
ZENTU_IMPLEMENT_OBJECT_TRANSFERS(InputManager)

InputManager& GetInputManager()
{
    return *static_cast<InputManager*>(GetManagerInSlot(kInputManagerSlot));
}

void AttachInputManagerClass()
{
    // The InputManager constructor looks up key names for its default axes, so the map must be
    // built before an instance is produced.
    AttachClassImplementation(kClassInputManager, {&ProduceClassInstance<InputManager>, int(sizeof(InputManager)), &BuildKeyNameMap,
                                                   nullptr, &DestroyKeyNameMap});
}

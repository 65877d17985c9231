#pragma once
// InputManager: the global manager (slot 1) that turns the raw input of a frame into named axes and
// buttons, and keeps a few application-wide flags other code parks here (the quit request, the GUI's
// text-field focus, touch-to-mouse emulation, the input-method composition state).
//
// Who calls what, all on the main thread (nothing here locks):
//   - the platform layer records raw state between frames: SetKeyState, SetJoystickAxis and the mouse
//     fields;
//   - the player loop calls ProcessInput once per frame before the fixed steps and the scripts'
//     updates, and InputEndFrame once after rendering;
//   - scripts and the immediate-mode GUI query axes, buttons and keys.
// Cost: a query by name hashes the name once and walks the axis list comparing hashes (the whole name
// only on a hash match); key operations touch one word. ProcessInput, InputEndFrame and every query
// allocate nothing.
//
// Only the axis list is stored (layout version 2, the axes version 3); older data without the Submit
// and Cancel axes gains them when read.
#include <cstdint>
#include <vector>

#include "Runtime/Core/Memory/EngineString.h"
#include "Runtime/Core/Memory/STLAllocator.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Player/InputAxis.h"
#include "Runtime/Player/KeyCodes.h"

class InputManager : public GlobalGameManager
{
    ZENTU_DECLARE_OBJECT_TRANSFERS(InputManager, GlobalGameManager)

public:
    static constexpr int kJoystickCount = 11;
    // Row 0 combines the controllers; rows 1-11 are the controllers themselves.
    static constexpr int kJoystickRows = kJoystickCount + 1;
    static constexpr int kJoystickAxisCount = 20;

    typedef std::vector<InputAxis, stl_allocator<InputAxis, kMemInput>> Axes;

    struct Vector2
    {
        float x;
        float y;
    };

    // Builds the 18 default axes; every key, mouse and joystick value starts clear.
    InputManager(MemoryLabel label, ObjectCreationMode mode);
    int GetClassIDVirtual() const override { return kClassInputManager; }

    // The default axes again and an empty composition string; the raw state is untouched.
    void Reset() override;
    // Loaded data starts from a clean input state.
    void CheckConsistency() override { ResetInputState(); }

    // Appends the 15 default axes before Submit and Cancel, then those three.
    void MakeDefaultAxes();
    // Appends "Submit", "Submit", "Cancel" after whatever the list holds.
    void AddSubmitAndCancelAxes();

    // ----- per frame -----
    // Combines the joysticks into row 0, then updates every axis with the time manager's delta time.
    void ProcessInput();
    // The same with a delta time given by the caller.
    void ProcessInput(float deltaTime);
    // Forgets which keys went down or up this frame and the frame's mouse and scroll movement.
    void InputEndFrame();
    // Clears every key, axis value, joystick value and movement; the mouse position, the composition
    // state and the flags stay. A key still held physically counts again only once it is reported down.
    void ResetInputState();

    // ----- raw state from the platform layer -----
    // Records a key going down or up. Code 0 (no key) and codes outside 0-569 are ignored.
    void SetKeyState(KeyCode key, bool down);
    // One joystick value; row n is controller n (1-11), row 0 the combination. Numbers outside the
    // table read 0 and are ignored when set.
    float GetJoystickAxis(int joyNum, int axis) const;
    void SetJoystickAxis(int joyNum, int axis, float value);

    // ----- queries -----
    // Held now, or pressed and released since the last end of frame. Codes outside 0-569 answer false.
    bool GetKey(KeyCode key) const;
    bool GetKeyDown(KeyCode key) const;
    bool GetKeyUp(KeyCode key) const;
    // The value of largest magnitude among the axes of that name (the earlier one on a tie); 0 when no
    // axis has the name.
    float GetAxis(const char* name) const;
    float GetAxisRaw(const char* name) const;
    // Any button of any axis of that name is active.
    bool GetButton(const char* name) const;
    // Any button of a key axis (type 0) of that name went down this frame.
    bool GetButtonDown(const char* name) const;

    Axes& GetAxes() { return m_Axes; }
    const Axes& GetAxes() const { return m_Axes; }

    bool GetTextFieldInput() const { return m_TextFieldInput; }
    void SetTextFieldInput(bool focused) { m_TextFieldInput = focused; }
    bool GetShouldQuit() const { return m_ShouldQuit; }
    void SetShouldQuit(bool quit) { m_ShouldQuit = quit; }
    bool GetSimulateMouseWithTouches() const { return m_SimulateMouseWithTouches; }

    const EngineString& GetCompositionString() const { return m_CompositionString; }
    Vector2 GetCompositionCursorPos() const { return m_CompositionCursorPos; }
    void SetCompositionCursorPos(Vector2 position) { m_CompositionCursorPos = position; }
    int32_t GetIMECompositionMode() const { return m_IMECompositionMode; }
    void SetIMECompositionMode(int32_t mode) { m_IMECompositionMode = mode; }

    // Written by the platform layer once per frame; read by the player loop and scripts.
    Vector2 m_MousePos;
    Vector2 m_MouseDelta;
    Vector2 m_ScrollDelta;

private:
    // 570 bits in 18 words: bit k is bit k % 32 of word k / 32.
    struct KeySet
    {
        static constexpr int kWordCount = (kKeyCodeCount + 31) / 32;
        uint32_t words[kWordCount];

        bool Test(KeyCode key) const { return (words[key >> 5] >> (key & 31)) & 1u; }
        void Set(KeyCode key) { words[key >> 5] |= 1u << (key & 31); }
        void Reset(KeyCode key) { words[key >> 5] &= ~(1u << (key & 31)); }
        void Clear();
    };

    friend class InputAxis;
    // Held now or pressed during this frame, so that a press shorter than a frame acts once.
    bool IsKeyActive(KeyCode key) const { return m_CurrentKeyState.Test(key) || m_ThisFrameKeyDown.Test(key); }
    bool IsValidKey(KeyCode key) const { return key >= 0 && key < kKeyCodeCount; }
    void CombineJoysticks();
    template <class Visitor>
    void ForEachAxisNamed(const char* name, Visitor visitor) const;

    Axes m_Axes;
    KeySet m_CurrentKeyState;
    KeySet m_ThisFrameKeyDown;
    KeySet m_ThisFrameKeyUp;
    float m_JoystickPos[kJoystickRows][kJoystickAxisCount];
    EngineString m_CompositionString;
    Vector2 m_CompositionCursorPos;
    bool m_TextFieldInput;
    int32_t m_IMECompositionMode;
    bool m_ShouldQuit;
    bool m_SimulateMouseWithTouches;
};

ZENTU_OBJECT_CLASS_TRAITS(InputManager)

// The manager in slot 1.
InputManager& GetInputManager();

// Attaches the class to the class table (its initialise callback builds the key-name map, its cleanup
// callback frees it).
void AttachInputManagerClass();

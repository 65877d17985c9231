/*
 * Turns the stored state of game controllers into engine input. Elements arrive by name through
 * SetGameControllerElement and stay in s_GameControllers; AppUpdateGameControllers then walks the
 * list in one poll and writes axes and keys through SetJoystickAxis and SetJoystickButton. Pause
 * presses travel apart from this, through s_PauseFlags, which the poll consumes.
 * AppInitGameControllers has to report a framework first, or the poll finds no list and does
 * nothing.
 */
#include "Classes/Zentu/GameControllers.h"

#include <cstdio>
#include <cstring>

#include "Classes/Zentu/EngineEntryPoints.h"

namespace
{
bool s_GameControllerFrameworkTried = false;
bool s_GameControllerFrameworkFound = false;
// The vector itself is static, so the pointer from AppGetGameControllers stays valid, but
// references to its elements may not survive a change of its size.
std::vector<GameControllerState> s_GameControllers;
unsigned char s_PauseFlags[4] = {0, 0, 0, 0};

// The key follows the pressed flag and the axis follows the value, so a trigger at 0.3 gives an
// axis of 1, not 0.3. The button numbers passed here start at 4, which keeps their axes clear of
// stick axes 0 to 3.
void ReportControllerButton(int joystick, int button, const GameControllerButton& element)
{
    AppReportJoystickButton(joystick, button, element.pressed);
    SetJoystickAxis(joystick, button, element.value != 0.0f ? 1.0f : 0.0f);
}
} // namespace

void AppInitGameControllers(bool frameworkAvailable)
{
    // The first answer stands until ResetGameControllers; later arguments are ignored.
    if (s_GameControllerFrameworkTried)
        return;
    s_GameControllerFrameworkTried = true;
    s_GameControllerFrameworkFound = frameworkAvailable;
}

std::vector<GameControllerState>* AppGetGameControllers()
{
    return s_GameControllerFrameworkFound ? &s_GameControllers : nullptr;
}

void AppReportJoystickButton(int joystick, int button, bool held)
{
    // Two ints of 11 characters each make the longer text 39 characters plus the terminator, so 64
    // is enough.
    char name[64];
    std::snprintf(name, sizeof(name), "joystick %d button %d", joystick, button);
    SetJoystickButton(KeyCodeForName(name), held);
    std::snprintf(name, sizeof(name), "joystick button %d", button);
    SetJoystickButton(KeyCodeForName(name), held);
}

void AppUpdateGameControllers()
{
    std::vector<GameControllerState>* controllers = AppGetGameControllers();
    if (controllers == nullptr)
        return;
    for (size_t i = 0; i < controllers->size(); ++i)
    {
        GameControllerState& pad = (*controllers)[i];
        const int j = int(i) + 1;
        pad.hasPausedHandler = true;
        if (pad.extendedProfile)
        {
            SetJoystickAxis(j, 0, pad.leftX);
            // The stored y points up and the engine axis takes the opposite sign: 0.5 upwards
            // arrives as -0.5.
            SetJoystickAxis(j, 1, -pad.leftY);
            SetJoystickAxis(j, 2, pad.rightX);
            SetJoystickAxis(j, 3, -pad.rightY);
        }
        else
        {
            // Without the extended profile the d-pad drives axes 0 and 1, and axes 2 and 3 are not
            // written.
            SetJoystickAxis(j, 0, pad.dpadX);
            SetJoystickAxis(j, 1, -pad.dpadY);
        }
        ReportControllerButton(j, 4, pad.up);
        ReportControllerButton(j, 5, pad.right);
        ReportControllerButton(j, 6, pad.down);
        ReportControllerButton(j, 7, pad.left);
        ReportControllerButton(j, 14, pad.a);
        ReportControllerButton(j, 13, pad.b);
        ReportControllerButton(j, 12, pad.y);
        ReportControllerButton(j, 15, pad.x);
        ReportControllerButton(j, 8, pad.leftShoulder);
        ReportControllerButton(j, 9, pad.rightShoulder);
        if (pad.extendedProfile)
        {
            ReportControllerButton(j, 10, pad.leftTrigger);
            ReportControllerButton(j, 11, pad.rightTrigger);
        }
        bool paused = false;
        // Taking the flag also clears it, so the next poll reports the release. The test keeps the
        // index inside the four flags; later controllers report button 0 as released.
        if (i < 4)
        {
            paused = s_PauseFlags[i] != 0;
            s_PauseFlags[i] = 0;
        }
        // Goes past ReportControllerButton on purpose: that would also write axis 0, which already
        // holds the stick's or d-pad's x.
        AppReportJoystickButton(j, 0, paused);
    }
}

void OnGameControllerPaused(int index)
{
    if (index >= 0 && index < 4)
        s_PauseFlags[index] ^= 1;
}

bool SetGameControllerElement(int index, const char* element, float value)
{
    if (index < 0 || size_t(index) >= s_GameControllers.size())
        return false;
    GameControllerState& pad = s_GameControllers[size_t(index)];
    // Pairs an element name with a pointer to member, so one loop can serve all the float fields.
    struct Stick
    {
        const char* name;
        float GameControllerState::*field;
    };
    static const Stick kSticks[] = {
        {"left-x", &GameControllerState::leftX},   {"left-y", &GameControllerState::leftY},
        {"right-x", &GameControllerState::rightX}, {"right-y", &GameControllerState::rightY},
        {"dpad-x", &GameControllerState::dpadX},   {"dpad-y", &GameControllerState::dpadY}};
    for (const Stick& stick : kSticks)
        if (std::strcmp(element, stick.name) == 0)
        {
            pad.*stick.field = value;
            return true;
        }
    struct Button
    {
        const char* name;
        GameControllerButton GameControllerState::*field;
    };
    static const Button kButtons[] = {{"up", &GameControllerState::up},
                                      {"right", &GameControllerState::right},
                                      {"down", &GameControllerState::down},
                                      {"left", &GameControllerState::left},
                                      {"a", &GameControllerState::a},
                                      {"b", &GameControllerState::b},
                                      {"x", &GameControllerState::x},
                                      {"y", &GameControllerState::y},
                                      {"l1", &GameControllerState::leftShoulder},
                                      {"r1", &GameControllerState::rightShoulder},
                                      {"l2", &GameControllerState::leftTrigger},
                                      {"r2", &GameControllerState::rightTrigger}};
    // The button is chosen by exact, case-sensitive name. The parentheses around the member access
    // are needed because .value binds tighter than the .* operator.
    for (const Button& button : kButtons)
        if (std::strcmp(element, button.name) == 0)
        {
            (pad.*button.field).value = value;
            (pad.*button.field).pressed = value > 0.0f;
            return true;
        }
    if (std::strcmp(element, "pause") == 0)
    {
        // The value is not looked at here: each "pause" call counts as one press.
        OnGameControllerPaused(index);
        return true;
    }
    return false;
}

// Clearing the tried flag as well lets AppInitGameControllers accept a new answer.
void ResetGameControllers()
{
    s_GameControllerFrameworkTried = false;
    s_GameControllerFrameworkFound = false;
    s_GameControllers.clear();
    for (unsigned char& flag : s_PauseFlags)
        flag = 0;
}

#pragma once
// The shell's game controllers: the connected controllers (fed by the host: the input timeline's pad
// events headless, SDL game controllers windowed) are polled once per frame at the end of the touch
// ageing, and every element is written into the input manager as a joystick axis or a joystick button
// key: controller i (from 0) is joystick i + 1, each button also a digital axis of its number, and
// the pause button shows as button 0 held for one frame per press (presses are toggled in, so two
// between polls show nothing; only controllers 0-3 have a pause flag).
//
// Main thread only.
#include <vector>

struct GameControllerButton
{
    float value = 0.0f;
    bool pressed = false;
};

struct GameControllerState
{
    bool extendedProfile = true;
    bool hasPausedHandler = false;
    float leftX = 0.0f, leftY = 0.0f, rightX = 0.0f, rightY = 0.0f; // y up
    float dpadX = 0.0f, dpadY = 0.0f;
    GameControllerButton up, right, down, left, a, b, x, y, leftShoulder, rightShoulder, leftTrigger, rightTrigger;
};

// Once at start-up: whether the platform has a game-controller framework (tried once).
void AppInitGameControllers(bool frameworkAvailable = true);
// The connected controllers in order; null when there is no framework.
std::vector<GameControllerState>* AppGetGameControllers();
void AppUpdateGameControllers();
// The pause handler of the controller at that index.
void OnGameControllerPaused(int index);
// Sets "joystick j button b" and then the shared "joystick button b" to held.
void AppReportJoystickButton(int joystick, int button, bool held);
// Sets one element of a connected controller by its timeline name ("left-x", "a", "pause", ...);
// false for an unknown name or index.
bool SetGameControllerElement(int index, const char* element, float value);
void ResetGameControllers();

#pragma once
// Samples.GUIShowcase: the GUI build's script (zentu-data-builder --gui), whose OnGUI draws each
// control of the immediate-mode GUI once in the default skin on a 320 x 240 screen, none overlapping
// another: on the left a label, a box, a button and a repeat button, a toggle, a text field, a password
// field and a two-line text area; on the right a scroll view with labels, a vertical slider and
// scrollbar, a boxed group whose label the group cuts, a horizontal slider and scrollbar, a button
// showing the stored image and that image drawn in the three scale modes. A press of a button logs
// "GUIShowcase <button> pressed <count>" (button, repeat button, image button); a change of the toggle
// logs "GUIShowcase toggle on" or "... off", so a run's input shows.
#include <cstdint>

#include "Managed/ZentuEngine/Component.h"
#include "Managed/ZentuEngine/Geometry.h"
#include "Managed/ZentuEngine/Vector.h"
#include "Platform/ManagedRuntime/String.h"

namespace ZentuEngine
{
class Texture;
}

namespace Samples
{
// Where the controls the input timeline taps lie, in screen points.
inline constexpr float kShowcaseButtonRect[4] = {8, 74, 66, 24};
inline constexpr float kShowcaseRepeatButtonRect[4] = {80, 74, 68, 24};
inline constexpr float kShowcaseToggleRect[4] = {8, 102, 120, 22};
inline constexpr float kShowcaseImageButtonRect[4] = {160, 146, 40, 40};

class GUIShowcase : public ZentuEngine::MonoBehaviour
{
    ZM_CLASS(GUIShowcase, ZentuEngine::MonoBehaviour)
public:
    ZentuEngine::Texture* image;
    bool toggled;
    int32_t buttonPresses;
    int32_t repeatButtonPresses;
    int32_t imageButtonPresses;
    float horizontalSliderValue;
    float verticalSliderValue;
    float horizontalScrollValue;
    float verticalScrollValue;
    System::String* text;
    System::String* password;
    System::String* notes;
    ZentuEngine::Vector2 scrollPosition;

    void ctor();
    void OnGUI();

private:
    void DrawButtons();
    void DrawTextControls();
    void DrawValueControls();
    void DrawContainers();
};
} // namespace Samples

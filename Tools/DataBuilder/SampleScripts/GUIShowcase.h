#pragma once
// Samples.GUIShowcase: the GUI build's script (zentu-data-builder --gui), whose OnGUI draws each
// control of the immediate-mode GUI in the default skin on a 320 x 240 screen: a label, a box, a
// button, a repeat button, a toggle, a text field, a horizontal and a vertical slider, a horizontal
// and a vertical scrollbar, a scroll view with labels, a group whose label the group cuts, and the
// stored image drawn in the three scale modes. A press of the button logs "GUIShowcase button pressed
// <count>"; a change of the toggle logs "GUIShowcase toggle on" or "... off", so a run's input shows.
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
inline constexpr float kShowcaseButtonRect[4] = {10, 96, 100, 24};
inline constexpr float kShowcaseToggleRect[4] = {10, 126, 120, 20};

class GUIShowcase : public ZentuEngine::MonoBehaviour
{
    ZM_CLASS(GUIShowcase, ZentuEngine::MonoBehaviour)
public:
    ZentuEngine::Texture* image;
    bool toggled;
    int32_t buttonPresses;
    float horizontalSliderValue;
    float verticalSliderValue;
    float horizontalScrollValue;
    float verticalScrollValue;
    System::String* text;
    ZentuEngine::Vector2 scrollPosition;

    void ctor();
    void OnGUI();

private:
    void DrawButtons();
    void DrawValueControls();
    void DrawContainers();
};
} // namespace Samples

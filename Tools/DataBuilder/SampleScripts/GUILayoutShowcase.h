#pragma once
// Samples.GUILayoutShowcase: the laid-out GUI build's script (zentu-data-builder --gui-layout), whose
// OnGUI lays out with GUILayout on a 320 x 240 screen: a menu of a title and three buttons, a text
// field and a slider each in an area of its own (so an input timeline knows where they are), and a
// list of divers in a laid-out scroll view above a text area. A menu press logs "GUILayoutShowcase
// pressed <button>"; a change of the field logs "GUILayoutShowcase text <text>"; the slider's value,
// once it stops changing for a frame, logs "GUILayoutShowcase slider <value>". Play reloads the level
// 10 times, one load after another, and reports the GUI's caches before and after: "GUILayoutShowcase
// caches before|after: layouts <n>, windows <n>, control states <n>", so a cache that grows with every
// load shows.
#include <cstdint>

#include "Managed/ZentuEngine/Component.h"
#include "Managed/ZentuEngine/Vector.h"
#include "Platform/ManagedRuntime/String.h"
#include "Tools/DataBuilder/SampleScripts/GUILayoutShowcasePlaces.h"

namespace Samples
{
class GUILayoutShowcase : public ZentuEngine::MonoBehaviour
{
    ZM_CLASS(GUILayoutShowcase, ZentuEngine::MonoBehaviour)
public:
    System::String* text;
    System::String* notes;
    float sliderValue;
    // The value last logged, so a drag logs where it ends rather than every step.
    float loggedSliderValue;
    bool sliderMoved;
    ZentuEngine::Vector2 listScroll;

    // Level loads still to run after Play; a static, so it outlives the loaded scenes.
    static int32_t s_LoadsLeft;

    void ctor();
    void Start();
    void OnGUI();

private:
    void DrawMenu();
    void DrawField();
    void DrawSlider();
    void DrawList();
};
} // namespace Samples

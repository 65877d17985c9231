#pragma once
// Where Samples.GUILayoutShowcase puts the controls an input timeline reaches, in screen points: the
// text field and the slider each fill an area of their own. Plain constants, so the run tests read them
// without the managed headers.
namespace Samples
{
inline constexpr float kLayoutFieldArea[4] = {10, 148, 140, 28};
inline constexpr float kLayoutSliderArea[4] = {10, 188, 140, 20};
// The middle of the menu's Play button, below the menu's title in the area at (10, 10).
inline constexpr float kLayoutPlayButton[2] = {80, 51};
} // namespace Samples

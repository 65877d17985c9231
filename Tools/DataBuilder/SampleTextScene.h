#pragma once
// The text build's scene 0 (zentu-data-builder --text): a camera with a GUI layer over a dark
// background and two GUIText elements reading "The quick brown fox" at 16 px in white, the upper one
// in the built-in font (rendering mode 0, smooth and unhinted), the lower one in a font of the scene
// drawn from the same DejaVu Sans data with rendering mode 2 (hinted to the pixel grid). The text
// screenshot tests compare its picture with golden images.
#include <string>

#include "Tools/DataBuilder/BuiltinTextAndGUI.h"

bool AddTextScene(const ProduceBuiltinObject& produce, AssetFileWriter& writer, std::string& error);

// The frame counter build's scene 0 (zentu-data-builder --frame-counter): the text scene's camera and
// background, and one GUIText at 16 px in the built-in font whose game object carries the
// Samples.FrameCounter behaviour (SampleScripts/FrameCounter.h), so each frame's picture shows
// "Frame <n>". The frame counter's script asset is one of every build's (kOtherSampleScripts in
// SampleBehaviours.h); the scripting manager must be awake with it.
bool AddFrameCounterScene(const ProduceBuiltinObject& produce, AssetFileWriter& writer, std::string& error);

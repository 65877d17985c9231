#pragma once
// The laid-out GUI build's scene 0 (zentu-data-builder --gui-layout): a camera clearing to a dark
// background and a game object carrying the Samples.GUILayoutShowcase behaviour
// (SampleScripts/GUILayoutShowcase.h), whose script asset is stored beside it. The laid-out GUI
// screenshot tests type into its field, drag its slider and compare its picture with golden images.
//
// The managed runtime must be running with the sample scripts. Objects are made through produce and
// added to writer; false with the reason in error when one cannot be made. Main thread only.
#include <string>

#include "Tools/DataBuilder/BuiltinTextAndGUI.h"

bool AddGUILayoutScene(const ProduceBuiltinObject& produce, AssetFileWriter& writer, std::string& error);

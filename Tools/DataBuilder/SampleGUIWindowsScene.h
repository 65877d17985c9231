#pragma once
// The GUI windows build's scene 0 (zentu-data-builder --gui-windows): a camera clearing to a dark
// background and a game object carrying the Samples.GUIWindowShowcase behaviour
// (SampleScripts/GUIWindowShowcase.h), whose script asset is stored beside it. The window screenshot
// tests tap and drag its windows and compare the picture with golden images.
//
// The managed runtime must be running with the sample scripts. Objects are made through produce and
// added to writer; false with the reason in error when one cannot be made. Main thread only.
#include <string>

#include "Tools/DataBuilder/BuiltinTextAndGUI.h"

bool AddGUIWindowsScene(const ProduceBuiltinObject& produce, AssetFileWriter& writer, std::string& error);

#pragma once
// Scene 0 of the GUI builds: each is a camera clearing to a dark background and one game object
// carrying a sample GUI behaviour whose script asset is stored beside it, the behaviour checked to read
// back as written.
//
// The GUI build's scene 0 (zentu-data-builder --gui): a camera clearing to a dark background and a
// game object carrying the Samples.GUIShowcase behaviour (SampleScripts/GUIShowcase.h), whose script
// asset is stored beside it and listed by the scripting manager, and whose image is the scene's
// "Showcase Image": 8 x 4 texels, twice as wide as high, a colour per quarter, so each DrawTexture
// scale mode shows a different part. The GUI screenshot tests compare its picture with golden images.
//
// The managed runtime must be running with the sample scripts. Objects are made through produce and
// added to writer; false with the reason in error when one cannot be made. Main thread only.
#include <string>

#include "Tools/DataBuilder/BuiltinTextAndGUI.h"

inline constexpr const char* kGUIShowcaseObjectName = "GUI Showcase";

bool AddGUIScene(const ProduceBuiltinObject& produce, AssetFileWriter& writer, std::string& error);

// The laid-out GUI build's scene 0 (--gui-layout): Samples.GUILayoutShowcase
// (SampleScripts/GUILayoutShowcase.h); its screenshot tests type into its field and drag its slider.
bool AddGUILayoutScene(const ProduceBuiltinObject& produce, AssetFileWriter& writer, std::string& error);

// The GUI windows build's scene 0 (--gui-windows): Samples.GUIWindowShowcase
// (SampleScripts/GUIWindowShowcase.h); its screenshot tests tap and drag its windows.
bool AddGUIWindowsScene(const ProduceBuiltinObject& produce, AssetFileWriter& writer, std::string& error);

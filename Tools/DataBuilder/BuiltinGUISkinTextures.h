#pragma once
// The 26 textures of the built-in game skin ("GameSkin/box.png" to "GameSkin/textfield hover.png"),
// at the built-in resource table's path IDs 11001 to 11026, drawn here: small RGBA images with a
// one-texel rim around a fill, a colour per interaction state, check marks on the "on" toggles and a
// title band on the windows, meant to be stretched as nine-slices with a border of 3 texels (the
// toggles 14 texels wide on the left). The skin object that refers to them ("GameSkin/GameSkin.guiskin")
// is written with the managed skin class.
//
// Objects are made through produce (which keeps them until the file is written) and added to writer.
// False with the reason in error when one cannot be made or placed. Main thread only.
#include <string>

#include "Tools/DataBuilder/BuiltinTextAndGUI.h"

bool AddBuiltinGUISkinTextures(const ProduceBuiltinObject& produce, AssetFileWriter& writer, std::string& error);

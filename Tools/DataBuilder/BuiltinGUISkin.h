#pragma once
// The built-in game skin "GameSkin/GameSkin.guiskin" (path ID 11000): a script behaviour of the managed
// ZentuEngine.GUISkin, with its script asset "GUISkin" (path ID 12001) beside it, that the player's GUI
// resources hand out as the default skin. It carries the built-in font "Arial" (which must have been
// made before), the text-editing settings of GameSkinSettings and its 20 styles over the skin textures
// (AddBuiltinGUISkinTextures must have made them before); the style's font is left to the skin's.
//
// The managed runtime must be running with the engine's assembly and the GUI module registered (its
// natives make the styles, its style routines store them). Objects are made through produce
// (which keeps them until the file is written) and added to writer. False with the reason in error
// when one cannot be made, does not read back as written or cannot be placed. Main thread only.
#include <string>

#include "Tools/DataBuilder/BuiltinTextAndGUI.h"

// The game skin's text-editing settings as stored.
struct GameSkinSettings
{
    bool doubleClickSelectsWord;
    bool tripleClickSelectsLine;
    float cursorColor[4];
    float cursorFlashSpeed;
    float selectionColor[4];
};
inline constexpr GameSkinSettings kGameSkinSettings = {
    true, true, {1.0f, 1.0f, 1.0f, 1.0f}, 0.8f, {0.24f, 0.37f, 0.74f, 1.0f}};

bool AddBuiltinGUISkin(const ProduceBuiltinObject& produce, AssetFileWriter& writer, std::string& error);

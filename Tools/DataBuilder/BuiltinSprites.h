#pragma once
// The built-in resources of sprites, at the path IDs the player's built-in resource table gives them:
//
//   "Sprites-Default.shader"  10753  "Sprites/Default" (SampleGlowShaders.h)
//   "Sprites-Default.mat"     10754  a material of that shader, the one new sprite renderers take
//
// Objects are made through produce and added to writer. False with the reason in error when one
// cannot be made or placed. Main thread only.
#include <string>

#include "Tools/DataBuilder/ProduceBuiltinObject.h"

class AssetFileWriter;

bool AddBuiltinSpriteMaterial(const ProduceBuiltinObject& produce, AssetFileWriter& writer, std::string& error);

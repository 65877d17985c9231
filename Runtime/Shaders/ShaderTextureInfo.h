#pragma once
// What the property sheets read of a texture object, taken from the texture as it is now.
#include "Runtime/Shaders/PropertySheetTexEnv.h"

class Texture;

ShaderTextureInfo ShaderTextureInfoOf(const Texture& texture);

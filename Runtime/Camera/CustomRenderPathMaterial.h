#pragma once
// How the deferred loops get their lighting materials: GetCustomRenderPathMaterial keeps a loop's
// material slot on the shader a graphics setting names, after checking the shader's pass count.
//
// Main thread.
#include "Runtime/Camera/GraphicsSettings.h"

class Material;

// Keeps the slot's material on the setting's shader: a new material for the shader (hidden and not
// saved) when the slot is empty, else the slot's material takes the shader. A shader whose active
// subshader has fewer passes than required (a shader that cannot run has none of its own) logs
// "This custom render path shader needs to have at least %i passes." with the shader as context and
// leaves the slot as it was; a setting whose reference resolves to no shader changes nothing.
void GetCustomRenderPathMaterial(const BuiltinShaderSettings& settings, Material*& slot, int requiredPasses);
// Warms up the shader variant collection with the ID (once per collection); false when no
// collection has the ID.
bool WarmUpShaderVariantCollection(int collectionInstanceID);

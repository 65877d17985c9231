#pragma once
// How the deferred loops get their lighting materials: GetCustomRenderPathMaterial keeps a loop's
// material slot on the shader a graphics setting names, after checking the shader's pass count. The
// shader and material operations come through services that the owner of materials installs at
// start-up; this header only forward-declares Material.
//
// Main thread.
#include "Runtime/Camera/GraphicsSettings.h"

class Material;

// What the custom render paths need of shaders and materials, installed by the owner of materials
// at start-up (nothing is installed until materials exist: every setting then reads as
// unresolved and leaves its slot alone).
struct CustomRenderPathMaterialServices
{
    // Passes of the active subshader of the shader with the ID (0 without subshaders); -1 when the
    // ID resolves to no shader.
    int (*activeSubShaderPassCount)(int shaderInstanceID);
    // A new material for the shader, hidden and not saved.
    Material* (*createWithShader)(int shaderInstanceID);
    int (*getShaderInstanceID)(const Material& material);
    void (*setShader)(Material& material, int shaderInstanceID);
    // Warms up the collection with the ID once; false when it resolves to none.
    bool (*warmUpVariantCollection)(int collectionInstanceID);
};
void SetCustomRenderPathMaterialServices(const CustomRenderPathMaterialServices* services);

// Keeps the slot's material on the setting's shader. A shader whose active subshader has fewer passes
// than required logs "This custom render path shader needs to have at least %i passes." with the
// shader as context and leaves the slot as it was; an unresolved shader changes nothing.
void GetCustomRenderPathMaterial(const BuiltinShaderSettings& settings, Material*& slot, int requiredPasses);
// Through the services: false when none are installed or the ID resolves to no collection.
bool WarmUpShaderVariantCollection(int collectionInstanceID);

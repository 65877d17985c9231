/*
 * Walks the table of built-in texture bindings, turns each property name into its id, and writes
 * the texture's info into the device parameter slot that the id's index selects.
 */
#include "Runtime/Shaders/BuiltinTextureBindings.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/PropertyLookup.h"
#include "Runtime/Shaders/ShaderTextureInfo.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Texture.h"

void BindBuiltinTexturesToDevice()
{
    // Done before the device check, so the per-dimension defaults are installed even with no
    // device.
    SetBuiltinDefaultTextureProvider(&GetBuiltinDefaultTextureOfDimension);
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    size_t count = 0;
    const BuiltinTextureBinding* bindings = BuiltinTextureBindings(count);
    for (size_t i = 0; i < count; ++i)
    {
        const Texture* texture = GetBuiltinTexture(bindings[i].slot);
        FastPropertyName name;
        name.Init(bindings[i].property);
        // The index is used unchecked below, so a name that is not a built-in texture must be
        // skipped here.
        if (texture == nullptr || !name.IsBuiltinTexture() || name.BuiltinIndex() >= kBuiltinTextureCount)
            continue;
        const ShaderTextureInfo info = ShaderTextureInfoOf(*texture);
        SetBuiltinTextureFromObject(device->GetBuiltinParamValues().textures[name.BuiltinIndex()], &info, nullptr, -1,
                                    nullptr, -1);
    }
}

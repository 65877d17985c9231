/*
 * Gives the built-in vectors, matrices and texture records their starting values, clearing the two
 * numeric arrays first and then writing the entries that must not stay zero.
 */
#include "Runtime/GfxDevice/BuiltinShaderValues.h"

#include <cstring>

BuiltinShaderValues::BuiltinShaderValues()
{
    std::memset(vectors, 0, sizeof(vectors));
    std::memset(matrices, 0, sizeof(matrices));
    // Has to follow the memset, which would wipe these ones.
    for (int i = kBuiltinVectorUnitXFirst; i <= kBuiltinVectorUnitXLast; ++i)
        vectors[i].x = 1.0f;
    const int kDimensionAny = 5;
    for (BuiltinTextureEnv& texture : textures)
    {
        texture.assignedDimension = kDimensionAny;
        texture.declaredDimension = kDimensionAny;
        texture.textureID = 0;
        texture.effectiveTextureID = 0;
        texture.ownerSheet = nullptr;
        texture.stOffset = -1;
        texture.uvScale[0] = texture.uvScale[1] = 1.0f;
        texture.scale[0] = texture.scale[1] = 1.0f;
        texture.offset[0] = texture.offset[1] = 0.0f;
        texture.defaultTextureName = -1;
    }
}

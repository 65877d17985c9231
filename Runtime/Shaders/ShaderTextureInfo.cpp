/*
 * Copies a texture's ID, dimension, sizes, usage mode and colour space into one struct, which has
 * to be taken again after the texture changes.
 */
#include "Runtime/Shaders/ShaderTextureInfo.h"

#include "Runtime/Textures/Texture.h"

ShaderTextureInfo ShaderTextureInfoOf(const Texture& texture)
{
    ShaderTextureInfo info;
    info.textureID = texture.GetTextureID();
    info.dimension = texture.GetDimension();
    info.texelWidth = texture.GetTexelSizeX();
    info.texelHeight = texture.GetTexelSizeY();
    info.width = texture.GetGLWidth();
    info.height = texture.GetGLHeight();
    info.usageMode = texture.GetUsageMode();
    info.colorSpace = texture.GetColorSpace();
    return info;
}

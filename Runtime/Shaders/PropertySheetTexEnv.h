#pragma once
// The texture entry of a texture property: which texture it shows (assigned, or a default when none
// is), its dimensions, and the tiling that its "_ST" vector carries. Property sheets own one entry per
// texture property; the device keeps one per built-in texture in the same record, so lookups can
// answer either. Main thread.
#include "Runtime/GfxDevice/BuiltinShaderValues.h"

typedef BuiltinTextureEnv PropertySheetTexEnv;

enum TextureDimension
{
    kTexDimNone = 0,
    kTexDim1D = 1,
    kTexDim2D = 2,
    kTexDim3D = 3,
    kTexDimCube = 4,
    kTexDimAny = 5,
};
// "NONE", "1D", "2D", "3D", "cubemap", "any"; "unknown" outside 0-5.
const char* GetTextureDimensionName(int dimension);

// What the sheets and built-in entries read of a texture object. Texture classes fill one; it is the
// whole of what shader values need of them.
struct ShaderTextureInfo
{
    TextureID textureID;
    int dimension;    // TextureDimension
    float texelWidth; // 1 / width
    float texelHeight;
    int width; // device size
    int height;
    int usageMode;  // selects the "_HDR" decode vector
    int colorSpace; // the texture's colour-space setting
};

// The four floats an "_HDR" property carries for a usage mode; linearFlag is the texture's colour-space
// setting in linear rendering, else 0.
Vector4f TextureHDRDecodeValues(int usageMode, int linearFlag);
// The decode vector of a texture as the active colour space asks for it.
Vector4f TextureHDRDecodeValues(const ShaderTextureInfo& texture);

// The device's built-in default texture per declared dimension; installed by the texture system,
// 0 until it is.
typedef TextureID (*BuiltinDefaultTextureProvider)(int dimension);
void SetBuiltinDefaultTextureProvider(BuiltinDefaultTextureProvider provider);
TextureID GetBuiltinDefaultTextureID(int dimension);

namespace TexEnv
{
// An entry of the given declared dimension with no texture and no default name.
void Initialize(PropertySheetTexEnv& env, int declaredDimension);
// Copies every field but the owner sheet and the "_ST" offset, which start unknown.
void CopyFrom(PropertySheetTexEnv& env, const PropertySheetTexEnv& source);
// Assigns a texture id (0 for none) and resolves the effective id from the default name when none is
// given. With texture info whose dimension the declared one does not accept, logs the mismatch and
// assigns anyway.
void SetTexture(PropertySheetTexEnv& env, TextureID id, int dimension, const ShaderTextureInfo* texture,
                int32_t stOffset);
// Values within 0.000001 of the identity are stored exactly as the identity.
void SetScale(PropertySheetTexEnv& env, float x, float y);
void SetOffset(PropertySheetTexEnv& env, float x, float y);
// 0 scale.x, 1 scale.y, 2 offset.x, 3 offset.y.
void SetComponent(PropertySheetTexEnv& env, int component, float value);
// Also rewrites the owner's "_ST" vector once its place is known.
void SetUVScale(PropertySheetTexEnv& env, float x, float y);
// (scale.x * uvScale.x, scale.y * uvScale.y, offset.x, offset.y).
Vector4f ComputeST(const PropertySheetTexEnv& env);
} // namespace TexEnv

/*
 * Keeps the state of single texture entries: the texture assigned, the one that takes effect, and
 * the scales and offset behind the _ST vector. An assignment resolves the effective texture,
 * falling back to the entry's default name, and resets the UV scale; ComputeST then combines the
 * parts. Entries point back at their sheet, which lets a UV scale change update the stored vector
 * directly. HDR decode values and built-in default textures are also looked up here.
 */
#include "Runtime/Shaders/PropertySheetTexEnv.h"

#include <cmath>

#include "Runtime/Core/Memory/ScratchString.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderColorSpace.h"
#include "Runtime/Shaders/ShaderGlobalState.h"

namespace
{
BuiltinDefaultTextureProvider s_DefaultTextureProvider = nullptr;

bool DimensionAccepts(int declared, int dimension)
{
    return declared == kTexDimAny || declared == dimension;
}

// Reads the default once, at assignment, and yields 0 whenever a step has nothing to offer.
// Built-in texture names read the device's values, other built-in names give no texture, and the
// remaining names go to the global sheet.
TextureID ResolveDefaultTexture(int32_t defaultName)
{
    FastPropertyName name;
    name.index = defaultName;
    if (!name.IsValid())
        return 0;
    if (name.IsBuiltinTexture())
    {
        GfxDevice* device = GetGfxDevice();
        if (device == nullptr || name.BuiltinIndex() >= kBuiltinTextureCount)
            return 0;
        return device->GetBuiltinParamValues().textures[name.BuiltinIndex()].effectiveTextureID;
    }
    if (name.IsBuiltin())
        return 0;
    const ShaderGlobalState* global = PeekShaderGlobalState();
    if (global == nullptr)
        return 0;
    int32_t offset = global->properties->FindTextureProperty(name);
    if (offset < 0)
        return 0;
    return global->properties->GetTextureEnv(offset)->effectiveTextureID;
}
} // namespace

const char* GetTextureDimensionName(int dimension)
{
    static const char* const kNames[] = {"NONE", "1D", "2D", "3D", "cubemap", "any"};
    return dimension >= 0 && dimension <= kTexDimAny ? kNames[dimension] : "unknown";
}

Vector4f TextureHDRDecodeValues(int usageMode, int linearFlag)
{
    switch (usageMode)
    {
    case 2:
    case 5:
        return linearFlag != 0 ? Vector4f(34.493244f, 2.2f, 0.0f, 0.0f) : Vector4f(5.0f, 1.0f, 0.0f, 0.0f);
    case 1:
    case 7:
        return Vector4f(2.0f, 0.01f, 0.0f, 0.0f);
    case 4:
        return Vector4f(2.0f, 0.01f, -1.0f, 0.0f);
    default:
        return Vector4f(1.0f, 0.01f, 0.0f, 0.0f);
    }
}

Vector4f TextureHDRDecodeValues(const ShaderTextureInfo& texture)
{
    // The texture's colour space counts only when colour properties are linear; otherwise modes 2
    // and 5 get 5, 1, 0, 0 whatever the texture says.
    return TextureHDRDecodeValues(texture.usageMode, ColorPropertiesAreLinear() ? texture.colorSpace : 0);
}

void SetBuiltinDefaultTextureProvider(BuiltinDefaultTextureProvider provider)
{
    s_DefaultTextureProvider = provider;
}

TextureID GetBuiltinDefaultTextureID(int dimension)
{
    return s_DefaultTextureProvider != nullptr ? s_DefaultTextureProvider(dimension) : 0;
}

namespace TexEnv
{
void Initialize(PropertySheetTexEnv& env, int declaredDimension)
{
    env.assignedDimension = declaredDimension;
    env.declaredDimension = declaredDimension;
    env.textureID = 0;
    env.effectiveTextureID = 0;
    env.ownerSheet = nullptr;
    env.stOffset = -1;
    env.uvScale[0] = env.uvScale[1] = 1.0f;
    env.scale[0] = env.scale[1] = 1.0f;
    env.offset[0] = env.offset[1] = 0.0f;
    env.defaultTextureName = -1;
}

void CopyFrom(PropertySheetTexEnv& env, const PropertySheetTexEnv& source)
{
    env = source;
    // With the source's owner and offset kept, SetUVScale on the copy would write into the
    // source's sheet. The offset returns with the next SetTexture.
    env.ownerSheet = nullptr;
    env.stOffset = -1;
}

void SetTexture(PropertySheetTexEnv& env, TextureID id, int dimension, const ShaderTextureInfo* texture,
                int32_t stOffset)
{
    env.stOffset = stOffset;
    env.textureID = id;
    // textureID stays 0 for an entry without a texture, while effectiveTextureID holds the
    // fallback.
    env.effectiveTextureID = id != 0 ? id : ResolveDefaultTexture(env.defaultTextureName);
    env.assignedDimension = dimension;
    env.uvScale[0] = env.uvScale[1] = 1.0f;
    // A mismatch is only reported; the new texture stays in the entry.
    if (texture != nullptr && !DimensionAccepts(env.declaredDimension, texture->dimension))
        ErrorString(FormatToScratchString("Error assigning %s texture to %s texture property: Dimensions must match",
                                          GetTextureDimensionName(texture->dimension),
                                          GetTextureDimensionName(env.declaredDimension))
                        .c_str());
}

void SetScale(PropertySheetTexEnv& env, float x, float y)
{
    // Snaps to exactly 1 only when both axes are close: 1.0000005 and 1 become 1 and 1, but
    // 1.0000005 and 2 are kept as given.
    if (std::fabs(x - 1.0f) <= 0.000001f && std::fabs(y - 1.0f) <= 0.000001f)
        x = y = 1.0f;
    env.scale[0] = x;
    env.scale[1] = y;
}

void SetOffset(PropertySheetTexEnv& env, float x, float y)
{
    if (std::fabs(x) <= 0.000001f && std::fabs(y) <= 0.000001f)
        x = y = 0.0f;
    env.offset[0] = x;
    env.offset[1] = y;
}

void SetComponent(PropertySheetTexEnv& env, int component, float value)
{
    switch (component)
    {
    case 0: env.scale[0] = value; break;
    case 1: env.scale[1] = value; break;
    case 2: env.offset[0] = value; break;
    case 3: env.offset[1] = value; break;
    default: break;
    }
}

void SetUVScale(PropertySheetTexEnv& env, float x, float y)
{
    env.uvScale[0] = x;
    env.uvScale[1] = y;
    // A copied entry has offset -1 until its next SetTexture; until then the UV scale is stored
    // without touching a vector.
    if (env.ownerSheet != nullptr && env.stOffset >= 0)
        static_cast<Fragscape::PropertySheet*>(env.ownerSheet)->GetVectorAt(env.stOffset) = ComputeST(env);
}

Vector4f ComputeST(const PropertySheetTexEnv& env)
{
    // Scale 2, 2 with UV scale 0.5, 1 and offset 0.25, 0 gives 1, 2, 0.25, 0; the offset is not
    // scaled.
    return Vector4f(env.scale[0] * env.uvScale[0], env.scale[1] * env.uvScale[1], env.offset[0], env.offset[1]);
}
} // namespace TexEnv

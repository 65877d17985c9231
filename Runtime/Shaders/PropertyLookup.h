#pragma once
// Finding the value of a property for a draw: the material's sheet first, then the global shader
// state's sheet, and for built-in names the device's built-in values; what is found nowhere gets a
// neutral default. Each lookup also says where it found the value, so that parameter tables can
// remember the place:
//
//    63            32 31             0
//   +----------------+----------------+
//   |     source     | offset / index |   source 0 material sheet, 1 global sheet (value offsets),
//   +----------------+----------------+   2 device built-in (index), 3 no name, 4 not found (all ones)
//
// Also here: the shader defaults, texture binding, built-in textures set from texture objects and the
// per-frame time and colour-space vectors. Main thread.
#include <cstdint>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Shaders/PropertySheetTexEnv.h"

namespace Fragscape
{
class PropertySheet;
}
struct ShaderGlobalState;
struct FastPropertyName;

enum PropertySource : uint32_t
{
    kPropertySourceMaterial = 0,
    kPropertySourceGlobal = 1,
    kPropertySourceBuiltin = 2,
    kPropertySourceNoName = 3,
    kPropertySourceNotFound = 4,
};

typedef uint64_t PropertyLocation;
inline PropertyLocation MakePropertyLocation(uint32_t source, uint32_t offset)
{
    return (uint64_t(source) << 32) | offset;
}
inline uint32_t GetPropertySource(PropertyLocation location)
{
    return uint32_t(location >> 32);
}
inline uint32_t GetPropertyOffset(PropertyLocation location)
{
    return uint32_t(location);
}

// The highest shader LOD drawn (2147483647 at first) and one empty texture entry per dimension. The
// first call makes them; later calls do nothing.
void EnsureShaderDefaults();
void ReleaseShaderDefaults();
int32_t& GlobalMaximumShaderLOD();
const PropertySheetTexEnv& GetDefaultTextureEnv(int dimension);

// material may be null. The returned pointers stay valid until the sheet they point into changes.
float LookupFloatProperty(const Fragscape::PropertySheet* material, const ShaderGlobalState& global,
                          FastPropertyName name, PropertyLocation* location);
const Vector4f* LookupVectorProperty(const Fragscape::PropertySheet* material, const ShaderGlobalState& global,
                                     FastPropertyName name, PropertyLocation* location);
const Matrix4x4f* LookupMatrixProperty(const Fragscape::PropertySheet* material, const ShaderGlobalState& global,
                                       FastPropertyName name, PropertyLocation* location);
// dimension 5 (any) accepts every texture.
const PropertySheetTexEnv* LookupTextureProperty(const Fragscape::PropertySheet* material,
                                                 const ShaderGlobalState& global, FastPropertyName name,
                                                 int dimension, PropertyLocation* location);
const int32_t* LookupBufferProperty(const Fragscape::PropertySheet* material, const ShaderGlobalState& global,
                                    FastPropertyName name, PropertyLocation* location);

struct TextureBinding
{
    int32_t unit;
    int32_t sampler;
    TextureID textureID;
};
// An entry without a texture binds the built-in default of its declared dimension (and counts as 2D
// when its assigned dimension is none or any).
void BindTextureEntry(PropertySheetTexEnv& env, int unit, int sampler, TextureBinding& binding);

// Installs a texture (or none) into a built-in entry; with a texture, its texel size and decode
// values also go to the out records and to the built-in vectors of the given indices (-1 for none).
void SetBuiltinTextureFromObject(PropertySheetTexEnv& env, const ShaderTextureInfo* texture, Vector4f* texelSize,
                                 int texelSizeIndex, Vector4f* decodeValues, int decodeIndex);

// Writes the built-in time, delta-time and colour-space vectors into the current device's values.
// A negative time takes the time manager's current time. Every camera render and graphics start-up.
void UpdateBuiltinTimeValues(float time);
// The same with the time and deltas given (the deltas are clamped to 0.005-0.2).
void WriteBuiltinTimeValues(BuiltinShaderValues& builtins, float time, float delta, float smoothDelta);

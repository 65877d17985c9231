#pragma once
// The values shaders read under built-in names, held by every device and indexed by the built-in
// parameter index: 116 vectors, 17 matrices (column-major) and 24 texture records. Render loops,
// lights and cameras write them directly; the backends write the view, projection and
// view-projection matrices here when those are set. The six per-object matrices are computed by the
// backends and are not part of this block.
//
// Owned by the device; main thread (the thread that drives the device).
#include <cstdint>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

enum
{
    kBuiltinVectorCount = 116,
    kBuiltinMatrixCount = 17,
    kBuiltinTextureCount = 24,
};

// Vector indices the device itself writes.
enum BuiltinVectorParam
{
    kBuiltinVectorUnitXFirst = 8, // vectors 8..15 start as (1, 0, 0, 0)
    kBuiltinVectorUnitXLast = 15,
    kShaderVecProjectionParams = 38, // "_ProjectionParams": x is the projection sign (+1 or -1)
    kShaderVecLODFade = 60,          // "zentu_LODFade"
};

enum BuiltinMatrixParamIndex
{
    kShaderMatView = 0,           // "zentu_MatrixV"
    kShaderMatProj = 1,           // "glstate_matrix_projection" (the device projection)
    kShaderMatViewProj = 2,       // "zentu_MatrixVP"
    kShaderMatGUIClip = 13,       // "_GUIClipTextureMatrix" (the GUI's clip transform)
};

// A built-in texture: the same 56-byte texture-environment record that property sheets keep per
// texture property (dimensions, ids, the sheet its "_ST" vector lives in, scale and offset).
struct BuiltinTextureEnv
{
    int32_t assignedDimension;
    int32_t declaredDimension;
    TextureID textureID;
    TextureID effectiveTextureID;
    void* ownerSheet;
    int32_t stOffset; // -1 while unknown
    float uvScale[2];
    float scale[2];
    float offset[2];
    int32_t defaultTextureName; // -1 for none
};
static_assert(sizeof(BuiltinTextureEnv) == 56, "texture records are 56 bytes");

struct BuiltinShaderValues
{
    Vector4f vectors[kBuiltinVectorCount];
    Matrix4x4f matrices[kBuiltinMatrixCount];
    BuiltinTextureEnv textures[kBuiltinTextureCount];

    // Zero vectors and matrices except x = 1 in vectors 8..15; textures without an id, of
    // dimension "any", scales (1, 1), offset 0, no name.
    BuiltinShaderValues();

    Vector4f& GetVector(int index) { return vectors[index]; }
    const Vector4f& GetVector(int index) const { return vectors[index]; }
    Matrix4x4f& GetMatrix(int index) { return matrices[index]; }
    const Matrix4x4f& GetMatrix(int index) const { return matrices[index]; }
};

#pragma once
// The vertex writers of dynamic batching: vertices transformed into world space on the CPU and
// packed, in the channel order position, normal, colour and texture coordinates, tangent (the
// interleaved order of the default vertex layout), into one shared chunk.
//
// Callers: the device's mesh batching (TransformBatchVertices) and the sprite renderer, for its
// single draws (identity matrix) and its batches (TransformSpriteVertices). Main thread; no state,
// no allocation. The run chooses its loop or vector kernel once, never per vertex.
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector3.h"

enum
{
    // Normals go through the inverse transpose of the 3x3 part (non-uniform scale).
    kBatchTransformInverseTransposeNormals = 0x10,
    kSpriteVertexSourceStride = 20, // position (3 floats), texture coordinate (2 floats)
};

// Writes count vertices to dst, packed: position, normal (when normalOffset >= 0), the otherBytes of
// other data (whole 32-bit words from other, which advances by otherStride; none when other is
// null), tangent (when tangentOffset >= 0; w copied). Positions take the affine part of matrix,
// normals and tangents its 3x3 part (normals its inverse transpose with the flag), not renormalised.
// Returns true when a vector kernel did the work, false for the generic loop (same bytes).
bool TransformBatchVertices(uint8_t* dst, const Matrix4x4f& matrix, uint32_t count, const uint8_t* src,
                            int normalOffset, int tangentOffset, uint32_t srcStride, const uint8_t* other,
                            uint32_t otherBytes, uint32_t otherStride, uint32_t flags);

// Writes the srcBytes / 20 sprite vertices of src: position', then with wantNormal the normal
// -column 2 of matrix, the colour, the texture coordinate, then with both wantNormal and wantTangent
// the tangent (column 0, -1). 24, 36 or 52 bytes per vertex (SpriteVertexStride).
void TransformSpriteVertices(uint8_t* dst, const Matrix4x4f& matrix, uint32_t srcBytes, const uint8_t* src,
                             uint32_t packedColor, bool wantNormal, bool wantTangent);
uint32_t SpriteVertexStride(bool wantNormal, bool wantTangent);

// point times the affine part of matrix, summed from the translation on in column order, as the
// vector kernels do, so that every path gives the same bits.
inline Vector3f TransformPoint3x4(const Matrix4x4f& matrix, const Vector3f& point)
{
    const float* m = matrix.GetPtr();
    Vector3f out;
    float* o = &out.x;
    for (int r = 0; r < 3; ++r)
        o[r] = ((m[12 + r] + m[r] * point.x) + m[4 + r] * point.y) + m[8 + r] * point.z;
    return out;
}

/*
 * Transforms vertices on the CPU into tightly packed output, for batches and for sprites.
 * TransformBatchVertices hands the layouts the kernels support to a specialised kernel and sends
 * the rest through a templated loop that writes the same channel order: position, normal, extra
 * channels, tangent. Sprites go to a separate kernel family that also takes one packed colour for
 * the whole call.
 */
#include "Runtime/GfxDevice/BatchVertexTransforms.h"

#include <cstring>

#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Math/VectorKernels.h"

namespace
{
// Multiplies by a 3x3 matrix stored column by column, so row r uses elements r, 3 + r and 6 + r.
// There is no translation and the result is not normalised. The copies through memcpy allow byte
// pointers of any alignment.
void BatchTransformDirection3(const float* m3, const uint8_t* src, uint8_t* dst)
{
    float in[3], out[3];
    std::memcpy(in, src, 12);
    for (int r = 0; r < 3; ++r)
        out[r] = m3[r] * in[0] + m3[3 + r] * in[1] + m3[6 + r] * in[2];
    std::memcpy(dst, out, 12);
}

// Unlike a direction, a position also takes the matrix's translation.
void BatchTransformPosition3(const Matrix4x4f& matrix, const uint8_t* src, uint8_t* dst)
{
    Vector3f in;
    std::memcpy(&in, src, 12);
    const Vector3f out = TransformPoint3x4(matrix, in);
    std::memcpy(dst, &out, 12);
}

// One loop per channel combination, so the per-vertex body has no channel tests.
template <bool kNormal, bool kTangent>
void TransformBatchGeneric(uint8_t* dst, const Matrix4x4f& matrix, const Matrix3x3f& normalMatrix, uint32_t count,
                           const uint8_t* src, int normalOffset, int tangentOffset, uint32_t srcStride,
                           const uint8_t* other, uint32_t otherBytes, uint32_t otherStride)
{
    // Tangents use this plain upper 3x3 even when normals use the inverse transpose, because
    // tangents follow the surface itself.
    Matrix3x3f plain;
    plain.FromMatrix4x4(matrix);
    // Only whole 4-byte words are copied: 10 bytes become 8, and below 4 nothing is written. The
    // caller's output stride has to match the rounded size.
    const uint32_t otherCopy = other != nullptr ? otherBytes / 4 * 4 : 0;
    for (uint32_t v = 0; v < count; ++v, src += srcStride)
    {
        BatchTransformPosition3(matrix, src, dst);
        dst += 12;
        if constexpr (kNormal)
        {
            BatchTransformDirection3(normalMatrix.m_Data, src + normalOffset, dst);
            dst += 12;
        }
        if (otherCopy != 0)
        {
            std::memcpy(dst, other, otherCopy);
            other += otherStride;
            dst += otherCopy;
        }
        if constexpr (kTangent)
        {
            BatchTransformDirection3(plain.m_Data, src + tangentOffset, dst);
            // The fourth tangent component is carried over unchanged; by convention it holds the
            // handedness sign, not a direction.
            std::memcpy(dst + 12, src + tangentOffset + 12, 4);
            dst += 16;
        }
    }
}
} // namespace

bool TransformBatchVertices(uint8_t* dst, const Matrix4x4f& matrix, uint32_t count, const uint8_t* src,
                            int normalOffset, int tangentOffset, uint32_t srcStride, const uint8_t* other,
                            uint32_t otherBytes, uint32_t otherStride, uint32_t flags)
{
    // The result tells whether a kernel ran, not whether the call succeeded, so an empty batch
    // gives false as well.
    if (count == 0)
        return false;
    const bool hasNormal = normalOffset >= 0;
    const bool hasTangent = tangentOffset >= 0;
    // Rounded just as in the loop, so both paths write the same number of extra bytes per vertex.
    const uint32_t extraBytes = other != nullptr ? otherBytes / 4 * 4 : 0;
    // The kernels read the normal right behind the position; a normal elsewhere takes the loop.
    const bool fast = otherBytes < 24 && (other == nullptr || otherStride == srcStride) && flags == 0 &&
                      (!hasTangent || hasNormal) && (!hasNormal || normalOffset == 12);
    if (fast)
    {
        // A tangent implies a normal here, since the fast test rejects a tangent on its own.
        const int group = hasTangent ? kKernelPositionNormalTangent : hasNormal ? kKernelPositionNormal : kKernelPosition;
        // A null kernel for this size is no error; the loop below takes over.
        if (TransformVerticesKernel kernel = GetTransformVerticesKernel(group, int(extraBytes)))
        {
            // The kernel gets one stride for both inputs, hence the equal-stride condition above.
            // The second argument is the end of the source, one past the last vertex.
            kernel(src, src + size_t(count) * srcStride, other, matrix, dst, int(srcStride),
                   hasTangent ? src + tangentOffset : nullptr);
            return true;
        }
    }
    Matrix3x3f normalMatrix;
    normalMatrix.FromMatrix4x4(matrix);
    // Under non-uniform scale the plain matrix would tilt normals off their surface. With x scaled
    // by 2, the inverse transpose scales a normal's x by 0.5.
    if ((flags & kBatchTransformInverseTransposeNormals) != 0)
        normalMatrix.InvertTranspose();
    if (hasNormal && hasTangent)
        TransformBatchGeneric<true, true>(dst, matrix, normalMatrix, count, src, normalOffset, tangentOffset,
                                          srcStride, other, otherBytes, otherStride);
    else if (hasNormal)
        TransformBatchGeneric<true, false>(dst, matrix, normalMatrix, count, src, normalOffset, tangentOffset,
                                           srcStride, other, otherBytes, otherStride);
    else if (hasTangent)
        TransformBatchGeneric<false, true>(dst, matrix, normalMatrix, count, src, normalOffset, tangentOffset,
                                           srcStride, other, otherBytes, otherStride);
    else
        TransformBatchGeneric<false, false>(dst, matrix, normalMatrix, count, src, normalOffset, tangentOffset,
                                            srcStride, other, otherBytes, otherStride);
    // The vertices have been written here too, by the loop.
    return false;
}

uint32_t SpriteVertexStride(bool wantNormal, bool wantTangent)
{
    // A normal adds 12 bytes and a tangent 16: 24, 36, 52. A tangent without a normal is ignored,
    // and TransformSpriteVertices picks its kernel by the same rule, so stride and output agree.
    return wantNormal ? (wantTangent ? 52u : 36u) : 24u;
}

void TransformSpriteVertices(uint8_t* dst, const Matrix4x4f& matrix, uint32_t srcBytes, const uint8_t* src,
                             uint32_t packedColor, bool wantNormal, bool wantTangent)
{
    // The division drops an incomplete last vertex, and the end pointer below is built from the
    // whole count.
    const uint32_t count = srcBytes / kSpriteVertexSourceStride;
    if (count == 0)
        return;
    const int group = wantNormal ? (wantTangent ? kKernelPositionNormalTangent : kKernelPositionNormal) : kKernelPosition;
    GetTransformFlatVerticesKernel(group)(src, src + size_t(count) * kSpriteVertexSourceStride, matrix, dst,
                                          packedColor);
}

#pragma once
// Four-wide float kernels for the hot loops of rendering and mesh code: 4x4 matrix copies, transposes
// and products (also over arrays, for skinning matrices), strided vertex transforms for dynamic
// batching, flat position-and-texture-coordinate transforms, and one-, two- and four-bone skinning.
//
// Who calls them: the graphics device and cameras (matrices), the skinned-mesh renderer on job worker
// threads (skinning matrices and vertices), the mesh and sprite batching code (vertex transforms).
// They allocate nothing and keep no state: any number of threads may run them on disjoint data.
// Matrices use the Matrix4x4f layout (column-major, column vectors).
//
// Cost: a matrix product is 16 multiplies and 12 adds of four-wide vectors; a vertex is one matrix-
// vector product per channel (plus a 16-float blend per bone for skinning). Sums are formed in column
// order, so every kernel gives the same bits as the scalar reference of GetScalarReferenceKernels().
//
// Vertex kernels process at least one vertex: callers pass srcEnd = src + vertexCount * stride with
// vertexCount >= 1. They never read or write outside the caller's arrays (the last vertex is loaded
// and stored with exact widths). Bone indices are not checked: the skinning job validates them when
// it builds the influences.
#include <array>
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Math/Matrix4x4.h"

void CopyMatrix4x4(const Matrix4x4f* src, Matrix4x4f* dst);
// dst may be src.
void TransposeMatrix4x4(const Matrix4x4f* src, Matrix4x4f* dst);
// out = a * b; out may be a or b.
void MultiplyMatrices4x4(const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out);
// out[i] = a[i] * b[i] for i < count (count >= 1); out may be either input array.
void MultiplyMatrixArray4x4(const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out, size_t count);
// out[i] = base * a[i] * b[i] (count >= 1): the skinning matrices from the root's world-to-local matrix,
// the bones' local-to-world matrices (a, usually also out) and the bind poses (b).
void MultiplyMatrixArrayWithBase4x4(const Matrix4x4f* base, const Matrix4x4f* a, const Matrix4x4f* b,
                                    Matrix4x4f* out, size_t count);

// Vertex channel groups of the strided, flat and skinning kernels.
enum VertexKernelChannels
{
    kKernelPosition = 0,
    kKernelPositionNormal = 1,
    kKernelPositionNormalTangent = 2,
    kKernelChannelGroupCount = 3
};

// Strided vertex transform. Per vertex, reading from src (position, then the normal in the next 12
// bytes for groups 1 and 2), extra and tangents, all advanced by stride:
//   writes position' = M3 * position + col3, then normal' = M3 * normal (groups 1, 2; not renormalised),
//   then the kernel's N extra bytes copied unchanged, then tangent' = (M3 * tangent.xyz, tangent.w)
//   (group 2). The output is tightly packed.
typedef void (*TransformVerticesKernel)(const uint8_t* src, const uint8_t* srcEnd, const uint8_t* extra,
                                        const Matrix4x4f& matrix, uint8_t* dst, int stride, const uint8_t* tangents);
enum
{
    kTransformVerticesMaxExtraBytes = 20
};
// The kernel of a channel group copying extraBytes (0, 4, ..., 20) per vertex; null for other sizes,
// which the batching code serves with its generic path.
TransformVerticesKernel GetTransformVerticesKernel(int channelGroup, int extraBytes);

// Flat vertex transform of packed (position, texture coordinate) vertices, 20 bytes each. Output per
// vertex: position', [normal = -col2.xyz], colour, texture coordinate, [tangent = (col0.xyz, -1)];
// 24, 36 or 52 bytes for groups 0, 1, 2. The normal and tangent come from the matrix alone.
typedef void (*TransformFlatVerticesKernel)(const uint8_t* src, const uint8_t* srcEnd, const Matrix4x4f& matrix,
                                            uint8_t* dst, uint32_t packedColor);
TransformFlatVerticesKernel GetTransformFlatVerticesKernel(int channelGroup);

// Bone influence records, one per vertex.
struct BoneInfluence1
{
    int32_t index;
};
struct BoneInfluence2
{
    float weight[2];
    int32_t index[2];
};
struct BoneInfluence4
{
    float weight[4];
    int32_t index[4];
};

// Skinning of packed vertices (position, [normal], [tangent]; output in the same layout): the bones
// are blended element by element with the weights as given (not renormalised) and the blend transforms
// the position as a point and the normal and tangent.xyz as directions; tangent.w is copied.
typedef void (*SkinVerticesKernel)(const Matrix4x4f* bones, const uint8_t* src, const uint8_t* srcEnd,
                                   const void* influences, uint8_t* dst);
// bonesPerVertex 1, 2 or 4. Null for other counts and for a tangent without a normal: the skinning job
// then reports failure and takes its generic path.
SkinVerticesKernel GetSkinVerticesKernel(int bonesPerVertex, bool hasNormal, bool hasTangent);

// Every kernel of one build, for tests and benchmarks that run the native build beside the scalar one.
struct VectorKernelTable
{
    void (*copyMatrix)(const Matrix4x4f* src, Matrix4x4f* dst);
    void (*transposeMatrix)(const Matrix4x4f* src, Matrix4x4f* dst);
    void (*multiplyMatrices)(const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out);
    void (*multiplyMatrixArray)(const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out, size_t count);
    void (*multiplyMatrixArrayWithBase)(const Matrix4x4f* base, const Matrix4x4f* a, const Matrix4x4f* b,
                                        Matrix4x4f* out, size_t count);
    // [channel group][extra bytes / 4]
    std::array<std::array<TransformVerticesKernel, 6>, 3> transformVertices;
    std::array<TransformFlatVerticesKernel, 3> transformFlatVertices;
    // [1, 2, 4 bones][channel group]
    std::array<std::array<SkinVerticesKernel, 3>, 3> skinVertices;
    // The packed plane tests of Plane.h.
    bool (*intersectAABBPackedPlanes)(const float* centerExtents, const float* packedPlanes, int paddedCount);
    bool (*intersectSpherePackedPlanes)(const float* sphere, const float* packedPlanes, int paddedCount);
};

// The build the functions above use: SSE2 on x86-64, NEON on arm64, else the scalar one.
const VectorKernelTable& GetVectorKernels();
// The same kernels over the scalar backend, built without auto-vectorisation: the reference the
// native build is tested and benchmarked against.
const VectorKernelTable& GetScalarReferenceKernels();
// "SSE2", "NEON" or "scalar".
const char* GetVectorKernelsBackendName();

#pragma once
// SkinningJob: one skinning record — what a worker needs to turn a mesh's skin stream (position,
// normal, tangent, packed in that order) into skinned vertices: the active blend-shape weights, the
// bone influences for 1, 2 or 4 bones per vertex and the bone matrices. The skinned mesh renderer
// prepares it on the main thread; a device geometry job (Execute), a job-system job or the calling
// thread runs it, and Free releases it.
//
// One 64-byte aligned allocation: this header, then the bone matrices (64 bytes each), then the
// blend-shape weights. A record is owned by exactly one job; it reads the mesh through its
// SharedMeshData reference and writes only its destination.
#include <cstdint>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Threads/JobQueue.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

struct BlendShapeData;
class SharedMeshData;

struct SkinningJob
{
    // Written by the device when it maps the destination buffer of a geometry job (null on failure).
    void* mappedVertices;
    void* mappedIndices;
    uint32_t mappedVertexSize;
    uint32_t mappedIndexSize;

    int32_t bonesPerVertex; // 1, 2 or 4
    const void* influences; // BoneInfluence1/2/4 records, one per vertex
    int32_t boneCount;
    const uint8_t* source; // first vertex of the skin stream
    uint8_t* destination;
    int32_t sourceStride;
    int32_t destinationStride;
    int32_t normalOffset;
    int32_t tangentOffset;
    bool hasNormals;
    bool hasTangents;
    int32_t vertexCount;
    Matrix4x4f* matrices; // the bone matrices, or the single orientation matrix of a bone-less record
    float* weights;       // blend-shape weights of the first blendShapeCount channels
    int32_t blendShapeCount;
    const BlendShapeData* blendShapes;
    JobFence inputFence; // finished before skinning starts (the bone-matrix job)
    bool gpu;            // skinned by the device, never executed here
    VertexBuffer* gpuBoneWeights;
    SharedMeshData* sharedData; // reference released by Free

    // The header zeroed; matrices point at the first matrix slot when boneCount is non-zero or when
    // there are neither bones nor blend shapes (one slot kept for an orientation matrix), weights when
    // blendShapeCount is.
    static SkinningJob* Allocate(int boneCount, int blendShapeCount);
    // Waits for the input fence, releases the shared-data reference, frees the record; null is ignored.
    static void Free(SkinningJob* record);
    // Geometry-job function: the mapped vertices become the destination, then skin, then Free.
    static void Execute(GeometryJobData* job);
    // Job-system form of the same work, without the mapping and without Free.
    static void Run(void* record);
};

// Blend shapes, then bones (vector kernel when the layout fits, else portable): record's source into
// its destination. Waits for the input fence; nothing without a destination.
void ApplyBlendShapesAndSkin(SkinningJob& record);
// The core's vector kernel for the record's bones and channels; false for tangents without normals.
bool SkinVerticesNEON(const SkinningJob& record);
// The portable kernels: position only without normals (also when tangents are present), else
// position-normal or position-normal-tangent, for 1, 2 or 4 bones.
void SkinVerticesGeneric(const SkinningJob& record);

// Portable kernel: vertices [0, count) of source skinned into destination. The skin stream is packed:
// normalOffset is 12 when normals are read, tangentOffset 24 (12 in a stream without normals).
typedef void (*PortableSkinKernel)(const uint8_t* source, int count, int normalOffset, int tangentOffset,
                                   int sourceStride, uint8_t* destination, int destinationStride,
                                   const Matrix4x4f* matrices, const void* influences);
template <int Bones, int Group>
void SkinVerticesPortable(const uint8_t* source, int count, int normalOffset, int tangentOffset, int sourceStride,
                          uint8_t* destination, int destinationStride, const Matrix4x4f* matrices,
                          const void* influences);

inline constexpr PortableSkinKernel SkinVertices1BonePos = &SkinVerticesPortable<1, 0>;
inline constexpr PortableSkinKernel SkinVertices2BonesPos = &SkinVerticesPortable<2, 0>;
inline constexpr PortableSkinKernel SkinVertices4BonesPos = &SkinVerticesPortable<4, 0>;
inline constexpr PortableSkinKernel SkinVertices1BonePosNormal = &SkinVerticesPortable<1, 1>;
inline constexpr PortableSkinKernel SkinVertices2BonesPosNormal = &SkinVerticesPortable<2, 1>;
inline constexpr PortableSkinKernel SkinVertices4BonesPosNormal = &SkinVerticesPortable<4, 1>;
inline constexpr PortableSkinKernel SkinVertices1BonePosNormalTangent = &SkinVerticesPortable<1, 2>;
inline constexpr PortableSkinKernel SkinVertices2BonesPosNormalTangent = &SkinVerticesPortable<2, 2>;
inline constexpr PortableSkinKernel SkinVertices4BonesPosNormalTangent = &SkinVerticesPortable<4, 2>;

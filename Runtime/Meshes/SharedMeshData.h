#pragma once
// SharedMeshData: the part of a mesh that other threads read — vertex data, the 16-bit index buffer
// with its sub-meshes, bind poses and bone weights — kept apart from the Mesh object so that jobs
// can hold a stable snapshot while the main thread edits the mesh.
//
// Copy on write: a holder takes a reference (Mesh::AcquireSharedMeshData, an atomic increment) and
// drops it with Release(kMemVertexData) from any thread; the mesh makes its record private before
// every edit (a copy when anyone else holds it), so a held record never changes under its holder.
#include <cstdint>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/VectorKernels.h"
#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/Core/Threads/ThreadSharedObject.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Meshes/VertexData.h"

// One drawable range of the index buffer. The first seven fields are the draw range handed to the
// device (DrawBuffersRange).
struct SubMesh
{
    uint32_t topology;  // GfxPrimitiveType
    uint32_t firstByte; // of the first index in the index buffer; always even
    uint32_t indexCount;
    int32_t baseVertex;             // 0 for meshes
    uint32_t firstVertex;           // smallest index used
    uint32_t vertexCount;           // largest - smallest + 1; 0 without indices
    uint32_t instanceCount;         // 0 for meshes
    uint32_t triangleListFirstByte; // triangle-list copy of a strip or quad sub-mesh on the device
    uint32_t triangleListIndexCount;
    AABB localAABB; // of the vertices the indices reference
};

struct BoneInfluence
{
    float weight[4];
    int32_t boneIndex[4];
};

class SharedMeshData : public ThreadSharedObject
{
public:
    SharedMeshData();
    // Copies every field; the vertex block is reallocated and copied.
    explicit SharedMeshData(const SharedMeshData& source);

    VertexData m_VertexData;
    dynamic_array<uint8_t> m_IndexBuffer;
    dynamic_array<SubMesh> m_SubMeshes;
    dynamic_array<Matrix4x4f> m_BindPose;
    dynamic_array<BoneInfluence> m_Skin;
    dynamic_array<BoneInfluence2> m_Skin2; // derived cache: the first two weights renormalised
    dynamic_array<int32_t> m_Skin1;        // derived cache

    const uint16_t* GetIndices() const { return reinterpret_cast<const uint16_t*>(m_IndexBuffer.data()); }
    uint16_t* GetIndices() { return reinterpret_cast<uint16_t*>(m_IndexBuffer.data()); }
    uint32_t GetIndexCount() const { return uint32_t(m_IndexBuffer.size() / 2); }
};

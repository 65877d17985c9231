#pragma once
// BlendShapeData: a mesh's blend shapes — per-vertex position, normal and tangent offsets grouped
// into frames (shapes) and named channels of frames, each frame with the channel weight at which it
// applies fully. The mesh reads the offsets for its bounds (every shape at full weight) and uses the
// channel count to choose its stream layout; the skinning code applies them.
//
// Owned by the mesh; main thread.
#include <cstdint>
#include <vector>

#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Memory/EngineString.h"
#include "Runtime/Core/Memory/STLAllocator.h"
#include "Runtime/Core/Memory/dynamic_array.h"

struct BlendShapeVertex
{
    Vector3f vertex;  // position offset
    Vector3f normal;  // normal offset
    Vector3f tangent; // tangent offset
    uint32_t index;   // the mesh vertex the offsets apply to
};

struct MeshBlendShape
{
    uint32_t firstVertex; // first entry of this frame in the vertices
    uint32_t vertexCount;
    bool hasNormals;
    bool hasTangents;
};

struct MeshBlendShapeChannel
{
    EngineString name;
    uint32_t nameHash;
    int32_t frameIndex; // first frame of the channel in the shapes
    int32_t frameCount;
};

struct BlendShapeData
{
    dynamic_array<BlendShapeVertex> vertices{kMemGeometry};
    dynamic_array<MeshBlendShape> shapes{kMemGeometry};
    std::vector<MeshBlendShapeChannel, stl_allocator<MeshBlendShapeChannel, kMemGeometry>> channels;
    dynamic_array<float> fullWeights{kMemGeometry};

    void Clear()
    {
        vertices.clear();
        shapes.clear();
        channels.clear();
        fullWeights.clear();
    }
};

#pragma once
// What the stored-form tests share: writing and reading a mesh through the transfer kinds, and a
// hand-made streamed image of a mesh in either byte order, for readers fed data the writer never
// produces (old channel tables, the other byte order, corrupt counts).
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Serialization/TransferFlags.h"

std::vector<uint8_t> WriteMeshStreamed(Mesh& mesh, TransferFlags flags);
// True when the read neither failed nor stopped short of the end.
bool ReadMeshStreamed(Mesh& mesh, const std::vector<uint8_t>& bytes, TransferFlags flags = kNoTransferFlags);
bool ReadMeshSwapped(Mesh& mesh, const std::vector<uint8_t>& bytes);

// The field values BuildMeshImage writes, in stored order; the defaults make a small valid mesh.
struct StoredMeshFields
{
    std::string name = "image";
    // firstByte, indexCount, topology, firstVertex, vertexCount
    std::vector<std::array<uint32_t, 5>> subMeshes = {{0, 3, 0, 0, 3}};
    std::vector<uint16_t> indices = {0, 1, 2};
    std::vector<std::array<float, 8>> skin; // 4 weights, then 4 bone indices (as floats)
    uint32_t channels = 1;
    uint32_t vertexCount = 3;
    std::vector<std::array<uint8_t, 4>> table = {{0, 0, 0, 3}, {}, {}, {}, {}, {}, {}, {}};
    std::vector<float> vertexFloats = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    int64_t dataSizeOverride = -1;
    // Blend shapes: vertex indices (offsets zero), frames (first, count), channels (frame index,
    // count) and the full weights.
    std::vector<uint32_t> shapeVertexIndices;
    std::vector<std::array<uint32_t, 2>> shapeFrames;
    std::vector<std::array<int32_t, 2>> shapeChannels;
    std::vector<float> fullWeights;
    uint8_t compression = 0;
    // Cooked collision bytes as files built elsewhere may carry them.
    std::vector<uint8_t> bakedConvex;
};

std::vector<uint8_t> BuildMeshImage(const StoredMeshFields& fields, bool otherByteOrder);

#pragma once
// CompressedMesh: the stored compressed geometry of a mesh (m_MeshCompression 1 to 3), ten packed
// vectors in place of the plain index buffer, bone weights and vertex data. The mesh's streamed
// writer packs it (PackMesh) and the three readers rebuild the mesh from it (UnpackMesh); the record
// lives only for that one transfer.
//
// Lossy for floats: positions, normals, tangents, texture coordinates and colours are quantised over
// the range of their whole vector at the level's bit counts; normals and tangents keep x and y and
// rebuild z from a sign; weights keep 1/31 steps. Indices and bone indices are exact.
//
//   vector           items per vertex          level 1 / 2 / 3 bits
//   m_Vertices       3 (x, y, z)               20 / 16 / 10
//   m_UV             every present UV channel  16 / 10 / 8, + ceil(log2(range))
//   m_Normals        2 (x, y)                   8 /  8 / 6
//   m_NormalSigns    1 (z > 0)                 by value
//   m_Tangents       2 (x, y)                   8 /  8 / 6
//   m_TangentSigns   2 (z > 0, w > 0)          by value
//   m_FloatColors    4 (r, g, b, a)             8 /  6 / 4
//   m_Weights        1 to 3 weights in 31sts   by value
//   m_BoneIndices    one per weight (+1)       by value
//   m_Triangles      every index               by value
//   m_UVInfo         4 bits per UV channel: component count - 1, bit 2 = present
//
// Stored records are outside data: UnpackMesh checks every count, bit size and byte count against
// the others and the 65,535-vertex limit before it changes anything, and refuses the record with
// "Corrupt compressed mesh" (the mesh keeps its geometry).
#include <cstdint>

#include "Runtime/Meshes/PackedBitVector.h"

class Mesh;

// Bit counts of one compression level: positions, normals and tangents, texture coordinates,
// colours.
struct MeshCompressionBits
{
    int32_t vertices;
    int32_t normals;
    int32_t uv;
    int32_t colors;
};
// Levels above 3 pack as 3; level 0 has no bits (-1) and never reaches the packing.
const MeshCompressionBits& GetMeshCompressionBits(uint32_t level);

struct CompressedMesh
{
    PackedBitVector m_Vertices;
    PackedBitVector m_UV;
    PackedBitVector m_Normals;
    PackedBitVector m_Tangents;
    PackedBitVector m_Weights;
    PackedBitVector m_NormalSigns;
    PackedBitVector m_TangentSigns;
    PackedBitVector m_FloatColors;
    PackedBitVector m_BoneIndices;
    PackedBitVector m_Triangles;
    uint32_t m_UVInfo = 0;

    static const char* GetTypeString() { return "CompressedMesh"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Fills this (empty) record from the mesh; the mesh is not changed.
    void PackMesh(const Mesh& mesh, const MeshCompressionBits& bits);
    // Replaces the mesh's index buffer and vertex data, and its bone weights when weights are stored.
    // False (with the error logged, the mesh unchanged) when the record is inconsistent.
    bool UnpackMesh(Mesh& mesh) const;
    // The checks UnpackMesh runs first.
    bool CountsAgree() const;
};

template <class TransferFunction>
void CompressedMesh::Transfer(TransferFunction& transfer)
{
    TransferPackedFloats(transfer, m_Vertices, "m_Vertices");
    TransferPackedFloats(transfer, m_UV, "m_UV");
    TransferPackedFloats(transfer, m_Normals, "m_Normals");
    TransferPackedFloats(transfer, m_Tangents, "m_Tangents");
    TransferPackedInts(transfer, m_Weights, "m_Weights");
    TransferPackedInts(transfer, m_NormalSigns, "m_NormalSigns");
    TransferPackedInts(transfer, m_TangentSigns, "m_TangentSigns");
    TransferPackedFloats(transfer, m_FloatColors, "m_FloatColors");
    TransferPackedInts(transfer, m_BoneIndices, "m_BoneIndices");
    TransferPackedInts(transfer, m_Triangles, "m_Triangles");
    transfer.Transfer(m_UVInfo, "m_UVInfo");
}

/*
 * Describes, record by record, which fields are stored, under which names and in which order. Each
 * routine is a template over the transfer, so the same field list serves reading and writing, and
 * changing the order or a name changes the stored format. Larger records nest smaller ones: a
 * sub-mesh transfers its bounds through the AABB routine, and the blend-shape data transfers
 * arrays of the records defined before it. The MinimumStreamedSize values repeat the byte totals
 * of those field lists, so the two must be changed together.
 */
#pragma once
// How the records a mesh stores go through the transfers: sub-meshes, bounds, bind-pose matrices,
// bone influences, blend shapes, channel descriptors and byte vectors. The matrix, "Vector4f" and
// byte-vector routines are shared with other classes that store fields of those types (animation
// clips, terrain), which include this header beside their own transfer routine.
//
// Stored sizes (streamed): SubMesh 44 bytes, BlendShapeVertex 40, MeshBlendShape 12 (10 bytes of
// fields, then 2 bytes of alignment), BoneInfluence 32, Matrix4x4f 64, ChannelInfo 4.
#include <cstdint>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/GfxDevice/VertexChannelLayout.h"
#include "Runtime/Meshes/BlendShapeData.h"
#include "Runtime/Meshes/SharedMeshData.h"
#include "Runtime/Objects/Transform/MathSerializeTraits.h"
#include "Runtime/Serialization/SerializeTraits.h"

// A "vector" of "UInt8" whose stream is aligned right after the bytes (the alignment mark sits on
// the inner array node). Wraps the caller's array for the length of one transfer call.
struct AlignedByteVector
{
    // A reference, so reading fills the caller's array directly and the wrapper owns nothing.
    dynamic_array<uint8_t>& bytes;
    static const char* GetTypeString() { return "vector"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(bytes);
        // The byte count need not be a multiple of the alignment, so the padding belongs to the
        // vector itself and callers add none after it.
        transfer.Align();
    }
};

// The name and flags given here go on the outer vector node, while the alignment stays on the
// array inside it. Callers that pass no flags get a hidden field.
template <class TransferFunction>
void TransferAlignedBytes(TransferFunction& transfer, dynamic_array<uint8_t>& bytes, const char* name,
                          TransferMetaFlags metaFlags = kMetaHidden)
{
    AlignedByteVector wrapper{bytes};
    transfer.Transfer(wrapper, name, metaFlags);
}

// Sixteen floats "e00", "e01", ... "e33", row by row; memory is column-major, so the stream walks the
// transpose of memory.
template <>
struct SerializeTraits<Matrix4x4f>
{
    static constexpr bool kIsBasicType = false;
    static const char* GetTypeString() { return "Matrix4x4f"; }
    template <class TransferFunction>
    static void Transfer(Matrix4x4f& data, TransferFunction& transfer)
    {
        static const char* const kNames[16] = {"e00", "e01", "e02", "e03", "e10", "e11", "e12", "e13",
                                               "e20", "e21", "e22", "e23", "e30", "e31", "e32", "e33"};
        // The name index runs by row while Get hides the memory order. Row 1, column 2 uses
        // kNames[6], "e12", which lies at element 9 (2 * 4 + 1) in column-major memory.
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                transfer.Transfer(data.Get(row, column), kNames[row * 4 + column]);
    }
};

template <>
struct SerializeTraits<AABB>
{
    static constexpr bool kIsBasicType = false;
    static const char* GetTypeString() { return "AABB"; }
    template <class TransferFunction>
    static void Transfer(AABB& data, TransferFunction& transfer)
    {
        // Stored as centre and half size, not as two corners; the two vectors take 24 bytes.
        transfer.Transfer(data.m_Center, "m_Center", kMetaVector3Component);
        transfer.Transfer(data.m_Extent, "m_Extent", kMetaVector3Component);
    }
};

template <>
struct SerializeTraits<BoneInfluence>
{
    static constexpr bool kIsBasicType = false;
    static const char* GetTypeString() { return "BoneInfluence"; }
    template <class TransferFunction>
    static void Transfer(BoneInfluence& data, TransferFunction& transfer)
    {
        // Each element is a separate named field with the brackets in its name, so the stored form
        // is eight fields and not two arrays. All four weights come before the four indices.
        transfer.Transfer(data.weight[0], "weight[0]");
        transfer.Transfer(data.weight[1], "weight[1]");
        transfer.Transfer(data.weight[2], "weight[2]");
        transfer.Transfer(data.weight[3], "weight[3]");
        transfer.Transfer(data.boneIndex[0], "boneIndex[0]");
        transfer.Transfer(data.boneIndex[1], "boneIndex[1]");
        transfer.Transfer(data.boneIndex[2], "boneIndex[2]");
        transfer.Transfer(data.boneIndex[3], "boneIndex[3]");
    }
};
template <>
struct MinimumStreamedSize<BoneInfluence>
{
    // sizeof is usable because the record is four floats and four 32-bit integers with no gaps: 16
    // + 16 = 32 bytes.
    static constexpr size_t kValue = sizeof(BoneInfluence);
};

// Version 2 stores the topology; version 1 stored "isTriStrip" instead (non-zero: a strip).
template <>
struct SerializeTraits<SubMesh>
{
    static constexpr bool kIsBasicType = false;
    static const char* GetTypeString() { return "SubMesh"; }
    template <class TransferFunction>
    static void Transfer(SubMesh& data, TransferFunction& transfer)
    {
        // The version is declared ahead of the fields; the branch below then asks which version
        // the data being read has.
        transfer.SetVersion(2);
        transfer.Transfer(data.firstByte, "firstByte");
        transfer.Transfer(data.indexCount, "indexCount");
        // The topology travels through a signed local. When writing, the local carries the current
        // value out; when reading, one of the two branches replaces it.
        int32_t topology = int32_t(data.topology);
        if (transfer.FileVersionAtMost(1))
        {
            // A version-1 record without the field reads as triangles.
            uint32_t isTriStrip = 0;
            transfer.Transfer(isTriStrip, "isTriStrip");
            // Any non-zero flag becomes topology 1, and zero becomes topology 0.
            topology = isTriStrip != 0 ? 1 : 0;
        }
        else
            transfer.Transfer(topology, "topology");
        transfer.Transfer(data.firstVertex, "firstVertex");
        transfer.Transfer(data.vertexCount, "vertexCount");
        transfer.Transfer(data.localAABB, "localAABB");
        // Only a reading transfer copies the local back, so writing leaves the record untouched.
        if constexpr (TransferFunction::kIsReading)
            data.topology = uint32_t(topology);
    }
};
template <>
struct MinimumStreamedSize<SubMesh>
{
    // Five 4-byte fields (20 bytes) plus the bounds (24 bytes).
    static constexpr size_t kValue = 44;
};

template <>
struct SerializeTraits<BlendShapeVertex>
{
    static constexpr bool kIsBasicType = false;
    static const char* GetTypeString() { return "BlendShapeVertex"; }
    template <class TransferFunction>
    static void Transfer(BlendShapeVertex& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.vertex, "vertex", kMetaVector3Component);
        transfer.Transfer(data.normal, "normal", kMetaVector3Component);
        transfer.Transfer(data.tangent, "tangent", kMetaVector3Component);
        transfer.Transfer(data.index, "index");
    }
};
template <>
struct MinimumStreamedSize<BlendShapeVertex>
{
    // Three vectors of 12 bytes and a 4-byte index: 36 + 4.
    static constexpr size_t kValue = 40;
};

template <>
struct SerializeTraits<MeshBlendShape>
{
    static constexpr bool kIsBasicType = false;
    static const char* GetTypeString() { return "MeshBlendShape"; }
    template <class TransferFunction>
    static void Transfer(MeshBlendShape& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.firstVertex, "firstVertex");
        transfer.Transfer(data.vertexCount, "vertexCount");
        transfer.Transfer(data.hasNormals, "hasNormals");
        transfer.Transfer(data.hasTangents, "hasTangents");
        // The two flags end the fields at 4 + 4 + 1 + 1 = 10 bytes. Aligning brings each element
        // to 12, so the next one starts on a 4-byte boundary.
        transfer.Align();
    }
};
template <>
struct MinimumStreamedSize<MeshBlendShape>
{
    static constexpr size_t kValue = 12;
};

template <>
struct SerializeTraits<MeshBlendShapeChannel>
{
    static constexpr bool kIsBasicType = false;
    static const char* GetTypeString() { return "MeshBlendShapeChannel"; }
    template <class TransferFunction>
    static void Transfer(MeshBlendShapeChannel& data, TransferFunction& transfer)
    {
        // The name has no fixed length, so this record has no fixed stored size. The hash is
        // stored beside it and is not recomputed from the name here.
        transfer.Transfer(data.name, "name");
        transfer.Transfer(data.nameHash, "nameHash");
        transfer.Transfer(data.frameIndex, "frameIndex");
        transfer.Transfer(data.frameCount, "frameCount");
    }
};

template <>
struct SerializeTraits<BlendShapeData>
{
    static constexpr bool kIsBasicType = false;
    static const char* GetTypeString() { return "BlendShapeData"; }
    template <class TransferFunction>
    static void Transfer(BlendShapeData& data, TransferFunction& transfer)
    {
        // Four independent arrays, stored whole. Nothing is derived from another array while
        // reading, so all four have to be written in agreement.
        transfer.Transfer(data.vertices, "vertices");
        transfer.Transfer(data.shapes, "shapes");
        transfer.Transfer(data.channels, "channels");
        transfer.Transfer(data.fullWeights, "fullWeights");
    }
};

template <>
struct SerializeTraits<ChannelInfo>
{
    static constexpr bool kIsBasicType = false;
    static const char* GetTypeString() { return "ChannelInfo"; }
    template <class TransferFunction>
    static void Transfer(ChannelInfo& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.stream, "stream");
        transfer.Transfer(data.offset, "offset");
        transfer.Transfer(data.format, "format");
        transfer.Transfer(data.dimension, "dimension");
    }
};
template <>
struct MinimumStreamedSize<ChannelInfo>
{
    // Four fields of one byte each.
    static constexpr size_t kValue = 4;
};

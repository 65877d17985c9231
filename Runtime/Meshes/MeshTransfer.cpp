// The mesh's stored form: one transfer routine for the six transfer kinds, the vertex-data record,
// the layouts older files use, and the checks a read ends with.
//
// Field order (the root node has layout version 8):
//   m_Name, m_SubMeshes, m_Shapes, m_BindPose, m_BoneNameHashes, m_RootBoneNameHash,
//   m_MeshCompression, m_IsReadable, m_KeepVertices, m_KeepIndices, align,
//   m_IndexBuffer, m_Skin, m_VertexData, align       (empty when stored compressed)
//   m_CompressedMesh                                   (empty when stored plain)
//   m_LocalAABB, m_MeshUsageFlags, m_BakedConvexCollisionMesh, m_BakedTriangleCollisionMesh
//
// Stored data is outside data. Whatever the reader, a read ends with ValidateAfterRead; a mesh that
// fails it is logged once by name and left empty, so nothing downstream (upload, skinning, bounds,
// collision cooking) ever indexes past an array because a file said so.
#include <algorithm>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__ARM_NEON) && defined(__aarch64__)
#include <arm_neon.h>
#endif

#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Core/Utilities/StringUtilities.h"
#include "Runtime/Meshes/CompressedMesh.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshSerializeTraits.h"
#include "Runtime/Objects/Transform/Vector2.h"
#include "Runtime/Player/IPhysics.h"
#include "Runtime/Player/ModuleInterfaces.h"
#include "Runtime/Serialization/TransferKindsAll.h"

namespace
{
template <class TransferFunction>
constexpr bool kIsSafeReader = std::is_same_v<TransferFunction, SafeReader>;

template <class TransferFunction>
bool IsByteSwapped(TransferFunction& transfer)
{
    if constexpr (std::is_same_v<TransferFunction, SwappedReader>)
        return true;
    else if constexpr (kIsSafeReader<TransferFunction>)
        return (transfer.GetFlags() & kTransferByteSwapped) != 0;
    else
        return false;
}

// The vertex payload: channel set, vertex count, the channel table and the bytes. Reading rebuilds
// the layout from the table (VertexData::RebuildAfterRead checks streams, formats, dimensions and
// that the stored bytes cover the layout); rejected is set when it refused the stored layout.
struct VertexDataField
{
    VertexData& data;
    bool rejected = false;

    static const char* GetTypeString() { return "VertexData"; }

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        uint32_t channels = data.GetChannelMask();
        uint32_t vertexCount = data.GetVertexCount();
        transfer.Transfer(channels, "m_CurrentChannels");
        transfer.Transfer(vertexCount, "m_VertexCount");
        dynamic_array<ChannelInfo> table(kMemTempAlloc);
        if constexpr (!TransferFunction::kIsReading)
            table.AssignRange(data.GetChannelLayout().channels, data.GetChannelLayout().channels + kShaderChannelCount);
        transfer.Transfer(table, "m_Channels");

        uint32_t dataSize = data.GetDataPtr() != nullptr ? data.GetDataSize() : 0;
        if constexpr (TransferFunction::kIsReading)
        {
            VertexChannelLayout layout = {};
            TakeOverChannelTable(table, layout, channels);
            transfer.TransferTypelessDataHeader(dataSize, "m_DataSize");
            uint8_t* block = data.RebuildAfterRead(vertexCount, channels, layout, dataSize);
            rejected = data.GetVertexCount() != vertexCount || (block == nullptr && dataSize != 0);
            transfer.TransferTypelessDataBody(dataSize, block);
        }
        else
        {
            transfer.TransferTypelessDataHeader(dataSize, "m_DataSize");
            transfer.TransferTypelessDataBody(dataSize, data.GetDataPtr());
        }
    }

    // 8 entries are the channels in order; 6 the layout before texture coordinates 2 and 3 (the
    // sixth is the tangent, and colour bytes then had 3 stored components); 0 the layout before
    // descriptors, where the channel set's bit 5 was the tangent.
    static void TakeOverChannelTable(const dynamic_array<ChannelInfo>& table, VertexChannelLayout& layout,
                                     uint32_t& channels)
    {
        switch (table.size())
        {
            case 8:
                std::memcpy(layout.channels, table.data(), sizeof(layout.channels));
                break;
            case 6:
                for (int c = 0; c < 5; ++c)
                    layout.channels[c] = table[c];
                layout.channels[kShaderChannelTangent] = table[5];
                if (layout.channels[kShaderChannelColor].format == kChannelFormatColor)
                    layout.channels[kShaderChannelColor].dimension = 4;
                break;
            case 0:
                channels = (channels & 0x1F) | ((channels & 0x20) << 2);
                break;
            default:
                ErrorString("Unknown shader channel count");
                channels = 0;
                break;
        }
    }
};

// "ColorRGBA" of the oldest layout: the four colour bytes in one "unsigned int".
struct OldColor
{
    uint32_t rgba = 0;
    static const char* GetTypeString() { return "ColorRGBA"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(rgba, "rgba");
    }
};

// The largest of count indices, eight at a time where the machine has 16-bit vector lanes: a test
// per index ran at half the speed of copying the whole stored mesh.
uint32_t LargestIndex(const uint16_t* indices, uint32_t count)
{
    uint32_t largest = 0;
    uint32_t i = 0;
#if defined(__SSE2__)
    // SSE2 has only a signed 16-bit maximum: flipping the top bit maps unsigned order onto signed.
    const __m128i flip = _mm_set1_epi16(int16_t(0x8000));
    __m128i lanes = _mm_set1_epi16(int16_t(0x8000));
    for (; i + 8 <= count; i += 8)
    {
        const __m128i values = _mm_loadu_si128(reinterpret_cast<const __m128i*>(indices + i));
        lanes = _mm_max_epi16(lanes, _mm_xor_si128(values, flip));
    }
    uint16_t stored[8];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(stored), _mm_xor_si128(lanes, flip));
    for (uint16_t lane : stored)
        largest = std::max<uint32_t>(largest, lane);
#elif defined(__ARM_NEON) && defined(__aarch64__)
    uint16x8_t lanes = vdupq_n_u16(0);
    for (; i + 8 <= count; i += 8)
        lanes = vmaxq_u16(lanes, vld1q_u16(indices + i));
    largest = vmaxvq_u16(lanes);
#endif
    for (; i < count; ++i)
        largest = std::max<uint32_t>(largest, indices[i]);
    return largest;
}

template <class T>
void CopyIntoChannel(VertexData& data, int channel, const dynamic_array<T>& values, uint32_t vertexCount)
{
    uint8_t* out = data.GetChannelPointer(channel);
    if (out == nullptr || values.empty() || !data.HasChannel(channel))
        return;
    const uint32_t stride = data.GetChannelStride(channel);
    const uint32_t count = std::min<uint32_t>(vertexCount, uint32_t(values.size()));
    const size_t size = std::min<size_t>(sizeof(T), data.GetChannel(channel).GetByteSize());
    for (uint32_t v = 0; v < count; ++v)
        std::memcpy(out + size_t(v) * stride, &values[v], size);
}
} // namespace

template <class TransferFunction>
void Mesh::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // A mesh holds no references.
    if constexpr (!TransferFunction::kIsRemapping)
    {
        transfer.SetVersion(8);
        // Jobs that hold the current record keep an unchanged snapshot; the blend shapes are not in it.
        if constexpr (TransferFunction::kIsReading)
            WaitForUsersSkinningJobs();
        UnshareMeshData();
        const bool colorsWereInDeviceOrder = (m_StateBits & kColorsInDeviceOrder) != 0;
        ConvertColorsFromDeviceOrder();

        SharedMeshData& shared = *m_SharedData;
        transfer.Transfer(shared.m_SubMeshes, "m_SubMeshes", kMetaHidden);
        transfer.Transfer(m_Shapes, "m_Shapes", kMetaHidden);
        transfer.Transfer(shared.m_BindPose, "m_BindPose", kMetaHidden);
        transfer.Transfer(m_BoneNameHashes, "m_BoneNameHashes", kMetaHidden);
        transfer.Transfer(m_RootBoneNameHash, "m_RootBoneNameHash", kMetaHidden);
        transfer.Transfer(m_MeshCompression, "m_MeshCompression", kMetaHidden);
        transfer.Transfer(m_IsReadable, "m_IsReadable", kMetaHidden);
        transfer.Transfer(m_KeepVertices, "m_KeepVertices", kMetaHidden);
        transfer.Transfer(m_KeepIndices, "m_KeepIndices", kMetaHidden);
        transfer.Align();

        // An in-memory copy never passes through the lossy compression.
        const bool plain = m_MeshCompression == 0 || (transfer.GetFlags() & kTransferCloning) != 0;
        bool vertexDataRejected = false;
        if (plain)
        {
            TransferAlignedBytes(transfer, shared.m_IndexBuffer, "m_IndexBuffer");
            if constexpr (TransferFunction::kIsReading)
                if (IsByteSwapped(transfer))
                    SwapIndexByteOrder();
            transfer.Transfer(shared.m_Skin, "m_Skin", kMetaHidden);
            if constexpr (kIsSafeReader<TransferFunction>)
            {
                if (transfer.FileVersionAtMost(5))
                    vertexDataRejected = !TransferOldVertexArrays(transfer);
                else
                    vertexDataRejected = !TransferVertexDataField(transfer, shared.m_VertexData);
            }
            else
                vertexDataRejected = !TransferVertexDataField(transfer, shared.m_VertexData);
        }
        else
        {
            // The stored form not in use: written empty, read and dropped.
            dynamic_array<uint8_t> indices(kMemTempAlloc);
            dynamic_array<BoneInfluence> skin(kMemTempAlloc);
            VertexData unused;
            TransferAlignedBytes(transfer, indices, "m_IndexBuffer");
            transfer.Transfer(skin, "m_Skin", kMetaHidden);
            TransferVertexDataField(transfer, unused);
        }
        transfer.Align();

        CompressedMesh compressed;
        if constexpr (TransferFunction::kIsWriting)
            if (!plain)
                compressed.PackMesh(*this, GetMeshCompressionBits(m_MeshCompression));
        transfer.Transfer(compressed, "m_CompressedMesh", kMetaHidden);
        bool unpackFailed = false;
        if constexpr (TransferFunction::kIsReading)
        {
            bool present = true;
            if constexpr (kIsSafeReader<TransferFunction>)
                present = transfer.DidReadLastField();
            if (!plain && present)
                unpackFailed = !compressed.UnpackMesh(*this);
        }
        if (colorsWereInDeviceOrder)
            m_StateBits |= kColorsInDeviceOrder;

        transfer.Transfer(m_LocalAABB, "m_LocalAABB", kMetaHidden);
        transfer.Transfer(m_MeshUsageFlags, "m_MeshUsageFlags", kMetaHidden);
        TransferBakedCollisionMeshes(transfer);

        if constexpr (TransferFunction::kIsReading)
            FinishRead(vertexDataRejected, unpackFailed);
    }
}

template <class TransferFunction>
bool Mesh::TransferVertexDataField(TransferFunction& transfer, VertexData& data)
{
    VertexDataField field{data};
    transfer.Transfer(field, "m_VertexData", kMetaHidden);
    if constexpr (TransferFunction::kIsReading)
        if (!field.rejected && IsByteSwapped(transfer))
            data.SwapByteOrder();
    return !field.rejected;
}

template <class TransferFunction>
bool Mesh::TransferOldVertexArrays(TransferFunction& transfer)
{
    dynamic_array<Vector3f> positions(kMemTempAlloc);
    dynamic_array<Vector2f> uv0(kMemTempAlloc);
    dynamic_array<Vector2f> uv1(kMemTempAlloc);
    dynamic_array<Vector4f> tangents(kMemTempAlloc);
    dynamic_array<Vector3f> normals(kMemTempAlloc);
    dynamic_array<OldColor> colors(kMemTempAlloc);
    transfer.Transfer(positions, "m_Vertices", kMetaHidden);
    transfer.Transfer(uv0, "m_UV", kMetaHidden);
    transfer.Transfer(uv1, "m_UV1", kMetaHidden);
    transfer.Transfer(tangents, "m_Tangents", kMetaHidden);
    transfer.Transfer(normals, "m_Normals", kMetaHidden);
    transfer.Transfer(colors, "m_Colors", kMetaHidden);

    const uint32_t count = uint32_t(positions.size());
    if (count > kMaxVertexCount)
        return false;
    uint32_t mask = 0;
    mask |= count > 0 ? uint32_t(kShaderChannelVertexMask) : 0u;
    mask |= !normals.empty() ? uint32_t(kShaderChannelNormalMask) : 0u;
    mask |= !colors.empty() ? uint32_t(kShaderChannelColorMask) : 0u;
    mask |= !uv0.empty() ? (1u << kShaderChannelTexCoord0) : 0u;
    mask |= !uv1.empty() ? (1u << kShaderChannelTexCoord1) : 0u;
    mask |= !tangents.empty() ? uint32_t(kShaderChannelTangentMask) : 0u;
    ResizeVertexData(count, mask, 0, GetDefaultChannelFormats());

    VertexData& data = m_SharedData->m_VertexData;
    CopyIntoChannel(data, kShaderChannelVertex, positions, count);
    CopyIntoChannel(data, kShaderChannelNormal, normals, count);
    CopyIntoChannel(data, kShaderChannelColor, colors, count);
    CopyIntoChannel(data, kShaderChannelTexCoord0, uv0, count);
    CopyIntoChannel(data, kShaderChannelTexCoord1, uv1, count);
    CopyIntoChannel(data, kShaderChannelTangent, tangents, count);
    return true;
}

template <class TransferFunction>
void Mesh::TransferBakedCollisionMeshes(TransferFunction& transfer)
{
    // Never written (the physics kit cooks on demand); files built elsewhere may carry cooked data.
    dynamic_array<uint8_t> convex(kMemTempAlloc);
    dynamic_array<uint8_t> triangles(kMemTempAlloc);
    TransferAlignedBytes(transfer, convex, "m_BakedConvexCollisionMesh");
    TransferAlignedBytes(transfer, triangles, "m_BakedTriangleCollisionMesh");
    if constexpr (TransferFunction::kIsReading)
    {
        IPhysics* physics = GetPhysicsModule();
        // Without a physics module the cooked data has no one to read it.
        if (physics == nullptr || (convex.empty() && triangles.empty()))
            return;
        PxBase* convexMesh = convex.empty() ? nullptr
                                            : physics->CreateMeshFromCookedData(IPhysics::kConvexCollisionMesh,
                                                                                convex.data(), convex.size());
        PxBase* triangleMesh =
            triangles.empty() ? nullptr
                              : physics->CreateMeshFromCookedData(IPhysics::kTriangleCollisionMesh, triangles.data(),
                                                                  triangles.size());
        m_CollisionCache.SetBakedMeshes(convexMesh, triangleMesh);
    }
}

void Mesh::FinishRead(bool vertexDataRejected, bool unpackFailed)
{
    for (SubMesh& subMesh : m_SharedData->m_SubMeshes)
    {
        // Members that are not stored describe the previous data.
        subMesh.baseVertex = 0;
        subMesh.instanceCount = 0;
        subMesh.triangleListFirstByte = 0;
        subMesh.triangleListIndexCount = 0;
    }
    ClearSkinCaches();
    m_CachedBonesAABB.clear();
    m_StateBits |= kVerticesDirty | kIndicesDirty;

    const char* problem = vertexDataRejected ? "its vertex layout does not fit its data" : nullptr;
    if (problem == nullptr && ValidateAfterRead(problem))
        return;
    // A refused compressed record has already been reported.
    MakeEmptyAfterCorruptRead(unpackFailed ? nullptr : problem);
}

bool Mesh::ValidateAfterRead(const char*& problem) const
{
    const SharedMeshData& shared = *m_SharedData;
    const uint32_t vertexCount = shared.m_VertexData.GetVertexCount();
    const uint64_t indexBytes = shared.m_IndexBuffer.size();
    if (vertexCount > kMaxVertexCount)
        return problem = "more than 65535 vertices", false;
    if (indexBytes % 2 != 0)
        return problem = "its index buffer has an odd byte count", false;
    for (const SubMesh& subMesh : shared.m_SubMeshes)
    {
        if (subMesh.firstByte % 2 != 0 || uint64_t(subMesh.firstByte) + uint64_t(subMesh.indexCount) * 2 > indexBytes)
            return problem = "a sub-mesh lies outside the index buffer", false;
    }
    if (shared.GetIndexCount() > 0 && LargestIndex(shared.GetIndices(), shared.GetIndexCount()) >= vertexCount)
        return problem = "an index is past the vertex count", false;
    if (!shared.m_Skin.empty() && shared.m_Skin.size() != vertexCount)
        return problem = "its bone weights do not match its vertices", false;

    const BlendShapeData& shapes = m_Shapes;
    for (const MeshBlendShape& shape : shapes.shapes)
    {
        if (uint64_t(shape.firstVertex) + shape.vertexCount > shapes.vertices.size())
            return problem = "a blend-shape frame lies outside its vertices", false;
    }
    for (const BlendShapeVertex& vertex : shapes.vertices)
    {
        if (vertex.index >= vertexCount)
            return problem = "a blend-shape vertex is past the vertex count", false;
    }
    if (shapes.fullWeights.size() != shapes.shapes.size())
        return problem = "its blend-shape weights do not match its frames", false;
    for (const MeshBlendShapeChannel& channel : shapes.channels)
    {
        if (channel.frameIndex < 0 || channel.frameCount < 0 ||
            int64_t(channel.frameIndex) + channel.frameCount > int64_t(shapes.shapes.size()))
            return problem = "a blend shape lies outside its frames", false;
        for (int32_t f = 1; f < channel.frameCount; ++f)
        {
            // Not strictly increasing (NaN included) would break the frame search.
            if (!(shapes.fullWeights[channel.frameIndex + f] > shapes.fullWeights[channel.frameIndex + f - 1]))
                return problem = "the full weights of a blend shape do not increase", false;
        }
    }
    return true;
}

void Mesh::MakeEmptyAfterCorruptRead(const char* problem)
{
    if (problem != nullptr)
        ErrorString(FormatString("Mesh '%s' is corrupt (%s) and was left empty", GetName(), problem).c_str(),
                    GetInstanceID());
    SharedMeshData& shared = *m_SharedData;
    shared.m_SubMeshes.clear();
    shared.m_SubMeshes.push_back(SubMesh{});
    shared.m_IndexBuffer.clear();
    shared.m_BindPose.clear();
    shared.m_Skin.clear();
    VertexData empty;
    shared.m_VertexData.Swap(empty);
    m_Shapes.Clear();
    m_BoneNameHashes.clear();
    m_StateBits &= uint8_t(~kColorsInDeviceOrder);
    ClearSkinCaches();
}

ZENTU_IMPLEMENT_OBJECT_TRANSFERS(Mesh)

/*
 * Packs a mesh's geometry into quantised bit vectors and rebuilds a mesh from them. PackMesh turns
 * each vertex channel into plain floats, drops what can be derived again (the z of normals and
 * tangents, the last bone weight) and stores the rest. UnpackMesh reverses this, but only after
 * CountsAgree has compared the vectors with each other, because the unpacking steps size their
 * buffers from those counts and do not check again. WalkWeights serves both sides of that: as a
 * dry run inside the check and as the real decoder afterwards. The weight loop in PackMesh and
 * WalkWeights must follow the same rule for where a vertex ends, so change them together.
 */
#include "Runtime/Meshes/CompressedMesh.h"

#include <cmath>
#include <cstring>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Serialization/TransferKindsAll.h"

namespace
{
// Rows are levels 0 to 3; columns follow the field order of MeshCompressionBits: positions,
// normals and tangents, texture coordinates, colours.
const MeshCompressionBits kMeshCompressionBits[4] = {
    {-1, -1, -1, -1},
    {20, 8, 16, 8},
    {16, 8, 10, 6},
    {10, 6, 8, 4},
};

const char* const kCorruptText = "Corrupt compressed mesh";

// No stored vector may describe more items than this: with 0 bits an item costs no bytes, so the
// byte count cannot bound an index count on its own.
constexpr uint32_t kMaxPackedItems = 1u << 24;

// One channel of every vertex as float components, whatever its stored format; zeros without a CPU
// copy.
void ExtractChannelFloats(const VertexData& data, int channel, uint8_t dimension, float* destination)
{
    const uint32_t count = data.GetVertexCount();
    // Callers pass uninitialised buffers, so the zeros must be written before the early return;
    // otherwise a mesh without a CPU copy would pack random memory.
    std::memset(destination, 0, size_t(count) * dimension * sizeof(float));
    if (count == 0 || data.GetDataPtr() == nullptr)
        return;
    // The destination is described as a one-channel float vertex layout, so the general channel
    // converter does the format conversion and no per-format code is needed here.
    const VertexStreamsLayout external = DescribeExternalArray(count, channel, kChannelFormatFloat, dimension);
    CopyVertexChannelsConverting(count, 1u << channel, data.GetStreamsLayout(), data.GetDataPtr(), external,
                                 reinterpret_cast<uint8_t*>(destination));
}

// Walks the stored weights onto skin records (or only counts when skin is null): each weight takes
// the next bone index; a vertex ends when its weights reach 31 or after its third weight, whose
// fourth slot gets the rest of 31 and one more bone index. False when the weights describe more than
// vertexCount vertices or need more bone indices than stored.
bool WalkWeights(const uint32_t* weights, uint32_t weightCount, const uint32_t* bones, uint32_t boneCount,
                 uint32_t vertexCount, BoneInfluence* skin)
{
    // Example: weights 20, 11 end a vertex after two bones (20 + 11 = 31) and slots 2 and 3 become
    // zero. Weights 10, 10, 5 reach only 25 at the third slot, so the fourth weight becomes 6/31
    // and takes a fourth bone index.
    uint32_t vertex = 0;
    uint32_t slot = 0;
    uint32_t bone = 0;
    // 64 bits, because a stored weight may be any 32-bit value: up to 30 from earlier slots plus
    // such a value could wrap a 32-bit sum and hide the end of the vertex.
    uint64_t total = 0;
    for (uint32_t i = 0; i < weightCount; ++i)
    {
        // Tested before anything is written, and also when only counting, so a run that succeeds
        // with a null skin guarantees that the same data fits the real skin array.
        if (vertex >= vertexCount || bone >= boneCount)
            return false;
        const uint32_t q = weights[i];
        if (skin != nullptr)
        {
            skin[vertex].weight[slot] = float(double(q) / 31.0);
            skin[vertex].boneIndex[slot] = int32_t(bones[bone]);
        }
        ++bone;
        total += q;
        if (total >= 31)
        {
            if (skin != nullptr)
                for (uint32_t rest = slot + 1; rest < 4; ++rest)
                {
                    skin[vertex].weight[rest] = 0.0f;
                    skin[vertex].boneIndex[rest] = 0;
                }
            ++vertex;
            slot = 0;
            total = 0;
        }
        else if (slot == 2)
        {
            // The test at the top of the loop covered only this weight's own bone index; the
            // derived fourth weight uses one more.
            if (bone >= boneCount)
                return false;
            if (skin != nullptr)
            {
                skin[vertex].weight[3] = float(double(31 - total) / 31.0);
                skin[vertex].boneIndex[3] = int32_t(bones[bone]);
            }
            ++bone;
            ++vertex;
            slot = 0;
            total = 0;
        }
        else
            ++slot;
    }
    // Weights that run out in the middle of a vertex are accepted: its remaining slots keep what
    // the caller put there. Unused bone indices are ignored too.
    return true;
}

PackedColorRGBA ColorToBytes(const float* c)
{
    // The clamp comes first because converting a float outside the range of uint8_t is undefined.
    // Adding 0.5 rounds to nearest: 0.5 gives 127.5 + 0.5 = 128.
    auto channel = [](float v) {
        v = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
        return uint8_t(v * 255.0f + 0.5f);
    };
    return PackedColorRGBA(channel(c[0]), channel(c[1]), channel(c[2]), channel(c[3]));
}

// Texture-coordinate channels and their component counts as the record describes them.
uint32_t DescribeUVChannels(const CompressedMesh& compressed, uint32_t vertexCount, uint8_t dimensions[4])
{
    uint32_t mask = 0;
    for (int k = 0; k < 4; ++k)
        dimensions[k] = 0;
    if (compressed.m_UVInfo != 0)
    {
        for (int k = 0; k < 4; ++k)
        {
            // The shifted word still holds the higher sets' bits, but only bits 0 to 2 are looked
            // at. For 0x65, set 0 reads 5 (present, 2 components) and set 1 reads 6 (present, 3
            // components).
            const uint32_t info = compressed.m_UVInfo >> (4 * k);
            if (info & 4)
            {
                dimensions[k] = uint8_t((info & 3) + 1);
                mask |= 1u << (kShaderChannelTexCoord0 + k);
            }
        }
        return mask;
    }
    // Data packed before the layout word existed: one or two 2-component sets.
    if (compressed.m_UV.m_NumItems > 0)
    {
        dimensions[0] = 2;
        mask |= 1u << kShaderChannelTexCoord0;
    }
    if (compressed.m_UV.m_NumItems == uint64_t(4) * vertexCount)
    {
        dimensions[1] = 2;
        mask |= 1u << kShaderChannelTexCoord1;
    }
    return mask;
}
} // namespace

const MeshCompressionBits& GetMeshCompressionBits(uint32_t level)
{
    return kMeshCompressionBits[level > 3 ? 3 : level];
}

void CompressedMesh::PackMesh(const Mesh& mesh, const MeshCompressionBits& bits)
{
    // The record must start empty because m_UVInfo is built by or-ing bits into it, and a channel
    // the mesh lacks leaves its vector untouched.
    const VertexData& data = mesh.GetVertexData();
    const SharedMeshData& shared = mesh.GetSharedMeshData();
    const uint32_t vertexCount = data.GetVertexCount();

    // Scratch for one channel at a time, sized for the widest ones (tangents and colours, 4 floats
    // per vertex). Three-component channels use only the front of it.
    dynamic_array<float> buffer(kMemTempAlloc);
    buffer.resize_uninitialized(size_t(vertexCount) * 4);
    if (data.HasChannel(kShaderChannelVertex))
    {
        ExtractChannelFloats(data, kShaderChannelVertex, 3, buffer.data());
        m_Vertices.StoreFloats(buffer.data(), 3, 12, vertexCount, bits.vertices, false);
    }
    m_Triangles.StoreInts(shared.GetIndices(), shared.GetIndexCount());

    // Texture coordinates: every present set, set after set, in one vector.
    uint32_t totalDimension = 0;
    for (int k = 0; k < 4; ++k)
    {
        const uint8_t dimension = data.GetChannel(kShaderChannelTexCoord0 + k).dimension;
        if (dimension == 0)
            continue;
        // Component counts 1 to 4 are stored as 0 to 3 so that they fit two bits, and the 4 marks
        // the set as present even with one component. Two components in set 0 and three in set 1
        // give 5 | (6 << 4) = 0x65.
        m_UVInfo |= (uint32_t(dimension - 1) | 4u) << (4 * k);
        totalDimension += dimension;
    }
    if (totalDimension > 0 && vertexCount > 0)
    {
        dynamic_array<float> uv(kMemTempAlloc);
        uv.resize_uninitialized(size_t(vertexCount) * totalDimension);
        size_t offset = 0;
        for (int k = 0; k < 4; ++k)
        {
            const uint8_t dimension = data.GetChannel(kShaderChannelTexCoord0 + k).dimension;
            if (dimension == 0)
                continue;
            // Sets lie one after another, not interleaved per vertex; the offset counts floats.
            // UnpackMesh walks the sets in the same order to find each one's start.
            ExtractChannelFloats(data, kShaderChannelTexCoord0 + k, dimension, uv.data() + offset);
            offset += size_t(vertexCount) * dimension;
        }
        // Passed as a single run of all floats, so every set shares one start and range.
        m_UV.StoreFloats(uv.data(), uint32_t(uv.size()), 0, 1, bits.uv, true);
    }

    dynamic_array<uint32_t> signs(kMemTempAlloc);
    dynamic_array<float> pairs(kMemTempAlloc);
    pairs.resize_uninitialized(size_t(vertexCount) * 2);
    if (data.HasChannel(kShaderChannelNormal))
    {
        ExtractChannelFloats(data, kShaderChannelNormal, 3, buffer.data());
        signs.resize_uninitialized(vertexCount);
        for (uint32_t v = 0; v < vertexCount; ++v)
        {
            // Only x and y are kept; the length of z follows from the normal being a unit vector,
            // so a normal of another length does not come back as it was. (0.6, 0, -0.8) stores
            // the pair (0.6, 0) and flag 0. A z of exactly 0 also gets flag 0.
            pairs[v * 2] = buffer[v * 3];
            pairs[v * 2 + 1] = buffer[v * 3 + 1];
            signs[v] = buffer[v * 3 + 2] > 0.0f ? 1 : 0;
        }
        m_Normals.StoreFloats(pairs.data(), 2, 8, vertexCount, bits.normals, false);
        m_NormalSigns.StoreInts(signs.data(), vertexCount);
    }
    if (data.HasChannel(kShaderChannelTangent))
    {
        ExtractChannelFloats(data, kShaderChannelTangent, 4, buffer.data());
        signs.resize_uninitialized(size_t(vertexCount) * 2);
        for (uint32_t v = 0; v < vertexCount; ++v)
        {
            // Same scheme as the normals, with two flags per vertex, z then w. Of w only the sign
            // survives: it comes back as 1 or -1.
            pairs[v * 2] = buffer[v * 4];
            pairs[v * 2 + 1] = buffer[v * 4 + 1];
            signs[v * 2] = buffer[v * 4 + 2] > 0.0f ? 1 : 0;
            signs[v * 2 + 1] = buffer[v * 4 + 3] > 0.0f ? 1 : 0;
        }
        m_Tangents.StoreFloats(pairs.data(), 2, 8, vertexCount, bits.normals, false);
        m_TangentSigns.StoreInts(signs.data(), vertexCount * 2);
    }
    if (data.HasChannel(kShaderChannelColor))
    {
        ExtractChannelFloats(data, kShaderChannelColor, 4, buffer.data());
        m_FloatColors.StoreFloats(buffer.data(), 4, 16, vertexCount, bits.colors, false);
    }

    const dynamic_array<BoneInfluence>& skin = shared.m_Skin;
    if (!skin.empty())
    {
        dynamic_array<uint32_t> weights(kMemTempAlloc);
        dynamic_array<uint32_t> bones(kMemTempAlloc);
        weights.Reserve(skin.size() * 3);
        bones.Reserve(skin.size() * 4);
        for (const BoneInfluence& influence : skin)
        {
            // A NaN weight counts as present (not equal to 0).
            int last = 0;
            // Finds the last weight in use. Zero weights before it are still stored, because the
            // reader assigns slots purely by order.
            for (int l = 3; l >= 1; --l)
                if (!(influence.weight[l] == 0.0f))
                {
                    last = l;
                    break;
                }
            // Stops as soon as the sum reaches 31, since the reader ends the vertex there and
            // would take any further weight as the start of the next one. The first weight is
            // always stored, so each influence yields at least one entry.
            uint32_t total = 0;
            for (int l = 0; l <= 2 && l <= last && total <= 30; ++l)
            {
                const float scaled = influence.weight[l] * 31.0f;
                // Negative and NaN weights become 0. The cap is the largest float below 2^32,
                // which keeps the conversion defined, and even with 30 already in the total the
                // sum still fits 32 bits.
                const uint32_t q = scaled > 0.0f ? uint32_t(std::min(scaled, 4294967040.0f)) : 0u;
                weights.push_back(q);
                bones.push_back(uint32_t(influence.boneIndex[l]));
                total += q;
            }
            // Truncation usually leaves the sum short of 31. With four weights the reader derives
            // the last one, so only its bone index is stored: 0.4, 0.3, 0.2, 0.1 store 12, 9, 6
            // and the fourth returns as 4/31. With fewer, the shortfall goes to the last stored
            // weight so the vertex ends there: 0.5, 0.5 become 15 and 15, then 15 and 16. An
            // all-zero influence therefore comes back with full weight on its first bone.
            if (last == 3)
            {
                if (total <= 30)
                    bones.push_back(uint32_t(influence.boneIndex[3]));
            }
            else if (total <= 30)
                weights.back() += 31 - total;
        }
        m_Weights.StoreInts(weights.data(), uint32_t(weights.size()));
        m_BoneIndices.StoreInts(bones.data(), uint32_t(bones.size()));
    }
}

bool CompressedMesh::CountsAgree() const
{
    const PackedBitVector* const all[] = {&m_Vertices, &m_UV, &m_Normals, &m_Tangents, &m_Weights,
                                          &m_NormalSigns, &m_TangentSigns, &m_FloatColors, &m_BoneIndices,
                                          &m_Triangles};
    // Runs before any other test, since the later ones multiply these counts, allocate by them and
    // unpack the weights.
    for (const PackedBitVector* vector : all)
    {
        if (!vector->IsConsistent() || vector->m_NumItems > kMaxPackedItems)
            return false;
    }
    if (m_Vertices.m_NumItems % 3 != 0)
        return false;
    // The position count defines the vertex count that every per-vertex vector is measured
    // against.
    const uint64_t v = m_Vertices.m_NumItems / 3;
    if (v > Mesh::kMaxVertexCount)
        return false;
    // An empty vector means the channel is absent. Otherwise the flag count must match exactly,
    // because UnpackMesh sizes its flag buffer by the vertex count while LoadInts is given no
    // limit.
    if (m_Normals.m_NumItems != 0 && (m_Normals.m_NumItems != 2 * v || m_NormalSigns.m_NumItems != v))
        return false;
    if (m_Tangents.m_NumItems != 0 && (m_Tangents.m_NumItems != 2 * v || m_TangentSigns.m_NumItems != 2 * v))
        return false;
    if (m_FloatColors.m_NumItems != 0 && m_FloatColors.m_NumItems != 4 * v)
        return false;

    // The texture-coordinate channels the record describes must all be stored.
    uint8_t dimensions[4];
    DescribeUVChannels(*this, uint32_t(v), dimensions);
    // A lower bound only: surplus items are tolerated, because UnpackMesh reads each set with an
    // explicit offset and count.
    const uint64_t uvNeeded = v * (dimensions[0] + dimensions[1] + dimensions[2] + dimensions[3]);
    if (m_UV.m_NumItems < uvNeeded)
        return false;

    // Dry run of the decoder with no skin to write to. It is the reason UnpackMesh can ignore the
    // result of its own WalkWeights call.
    if (m_Weights.m_NumItems != 0)
    {
        dynamic_array<uint32_t> weights(kMemTempAlloc);
        dynamic_array<uint32_t> bones(kMemTempAlloc);
        weights.resize_uninitialized(m_Weights.m_NumItems);
        bones.resize_uninitialized(m_BoneIndices.m_NumItems);
        m_Weights.LoadInts(weights.data());
        m_BoneIndices.LoadInts(bones.data());
        if (!WalkWeights(weights.data(), uint32_t(weights.size()), bones.data(), uint32_t(bones.size()), uint32_t(v),
                         nullptr))
            return false;
    }
    return true;
}

bool CompressedMesh::UnpackMesh(Mesh& mesh) const
{
    if (!CountsAgree())
    {
        ErrorString(kCorruptText);
        return false;
    }
    const uint32_t vertexCount = m_Vertices.m_NumItems / 3;
    // Comes after the check, so a refused record leaves the mesh's data as it was.
    mesh.UnshareMeshData();
    SharedMeshData& shared = *mesh.m_SharedData;

    // The index buffer is sized in bytes, two per index.
    shared.m_IndexBuffer.resize_uninitialized(size_t(m_Triangles.m_NumItems) * 2);
    m_Triangles.LoadInts(shared.GetIndices());

    if (m_Weights.m_NumItems != 0)
    {
        dynamic_array<uint32_t> weights(kMemTempAlloc);
        dynamic_array<uint32_t> bones(kMemTempAlloc);
        weights.resize_uninitialized(m_Weights.m_NumItems);
        bones.resize_uninitialized(m_BoneIndices.m_NumItems);
        m_Weights.LoadInts(weights.data());
        m_BoneIndices.LoadInts(bones.data());
        // Vertices the weights do not reach keep all-zero influences.
        shared.m_Skin.clear();
        // The array was just cleared, so each record is a new zeroed one and no influence of the
        // old geometry survives.
        shared.m_Skin.ResizeWithValue(vertexCount, BoneInfluence{});
        WalkWeights(weights.data(), uint32_t(weights.size()), bones.data(), uint32_t(bones.size()), vertexCount,
                    shared.m_Skin.data());
        mesh.ClearSkinCaches();
    }

    // The channel set and formats the record describes.
    ChannelFormats formats = GetDefaultChannelFormats();
    uint32_t channels = 0;
    if (m_Vertices.m_NumItems > 0)
        channels |= kShaderChannelVertexMask;
    if (m_Normals.m_NumItems > 0)
        channels |= kShaderChannelNormalMask;
    if (m_Tangents.m_NumItems > 0)
        channels |= kShaderChannelTangentMask;
    // Judged on the range of the whole vector: one component above 1 or below 0 anywhere switches
    // all colours to floats. Start 0 with range 1 keeps the default colour format; start 0 with
    // range 2.5 needs floats, as bytes would clamp.
    const bool floatColors =
        m_FloatColors.m_Start < 0.0f || m_FloatColors.m_Start + m_FloatColors.m_Range > 1.0f;
    if (m_FloatColors.m_NumItems > 0)
    {
        channels |= kShaderChannelColorMask;
        if (floatColors)
            formats.channels[kShaderChannelColor] = {kChannelFormatFloat, 4};
    }
    uint8_t dimensions[4];
    channels |= DescribeUVChannels(*this, vertexCount, dimensions);
    for (int k = 0; k < 4; ++k)
        if (dimensions[k] != 0)
            formats.channels[kShaderChannelTexCoord0 + k] = {kChannelFormatFloat, dimensions[k]};

    uint32_t streamMasks[kMaxVertexStreams];
    mesh.GetStreamLayout(streamMasks);
    // The new layout is built aside and swapped in; the old vertex data leaves with this local
    // when the function returns.
    VertexData fresh;
    fresh.Resize(vertexCount, channels, 0, streamMasks, formats);
    shared.m_VertexData.Swap(fresh);
    mesh.ConvertColorsFromDeviceOrder();
    VertexData& data = shared.m_VertexData;

    if (vertexCount > 0 && data.GetDataPtr() != nullptr)
    {
        // Floats are written straight into the vertex buffer. Only texture coordinates and colours
        // get their format set above, so this relies on positions, normals and tangents being
        // float channels by default.
        if (data.HasChannel(kShaderChannelVertex))
            m_Vertices.LoadFloats(reinterpret_cast<float*>(data.GetChannelPointer(kShaderChannelVertex)), 3,
                                  data.GetChannelStride(kShaderChannelVertex), 0, -1);
        uint32_t uvOffset = 0;
        for (int k = 0; k < 4; ++k)
        {
            const int channel = kShaderChannelTexCoord0 + k;
            if (dimensions[k] == 0 || !data.HasChannel(channel))
                continue;
            // The offset counts stored items, not vertices: with 100 vertices and a 2-component
            // set 0, set 1 starts at item 200.
            m_UV.LoadFloats(reinterpret_cast<float*>(data.GetChannelPointer(channel)), dimensions[k],
                            data.GetChannelStride(channel), uvOffset, vertexCount);
            uvOffset += uint32_t(dimensions[k]) * vertexCount;
        }

        dynamic_array<float> pairs(kMemTempAlloc);
        dynamic_array<uint32_t> signs(kMemTempAlloc);
        pairs.resize_uninitialized(size_t(vertexCount) * 2);
        // Restores z from x² + y² + z² = 1 and the stored flag: (0.6, 0) gives zz = 0.64, so z is
        // 0.8, or -0.8 with the flag clear. The pair (0.8, 0.7) gives zz = -0.13 and is scaled
        // back to about (0.753, 0.659, 0).
        auto rebuild = [&](uint32_t v, float* out, bool positive) {
            float x = pairs[v * 2];
            float y = pairs[v * 2 + 1];
            const float zz = 1.0f - x * x - y * y;
            float z;
            if (zz >= 0.0f)
                z = std::sqrt(zz);
            else
            {
                // Quantisation pushed the pair past the unit circle: keep its direction in the plane.
                z = 0.0f;
                // A finite pair that gets here has a length above 1, so the division cannot be by
                // zero.
                const float length = std::sqrt(x * x + y * y);
                x /= length;
                y /= length;
            }
            out[0] = x;
            out[1] = y;
            out[2] = positive ? z : -z;
        };
        if (m_Normals.m_NumItems > 0 && data.HasChannel(kShaderChannelNormal))
        {
            signs.resize_uninitialized(vertexCount);
            m_Normals.LoadFloats(pairs.data(), 2, 8, 0, -1);
            m_NormalSigns.LoadInts(signs.data());
            uint8_t* out = data.GetChannelPointer(kShaderChannelNormal);
            const uint32_t stride = data.GetChannelStride(kShaderChannelNormal);
            for (uint32_t v = 0; v < vertexCount; ++v)
                rebuild(v, reinterpret_cast<float*>(out + size_t(v) * stride), signs[v] != 0);
        }
        if (m_Tangents.m_NumItems > 0 && data.HasChannel(kShaderChannelTangent))
        {
            signs.resize_uninitialized(size_t(vertexCount) * 2);
            // Overwrites the pairs of the normals, which must be finished by now because rebuild
            // reads this same buffer.
            m_Tangents.LoadFloats(pairs.data(), 2, 8, 0, -1);
            m_TangentSigns.LoadInts(signs.data());
            uint8_t* out = data.GetChannelPointer(kShaderChannelTangent);
            const uint32_t stride = data.GetChannelStride(kShaderChannelTangent);
            for (uint32_t v = 0; v < vertexCount; ++v)
            {
                float* tangent = reinterpret_cast<float*>(out + size_t(v) * stride);
                rebuild(v, tangent, signs[v * 2] != 0);
                tangent[3] = signs[v * 2 + 1] != 0 ? 1.0f : -1.0f;
            }
        }
        if (m_FloatColors.m_NumItems > 0 && data.HasChannel(kShaderChannelColor))
        {
            uint8_t* out = data.GetChannelPointer(kShaderChannelColor);
            const uint32_t stride = data.GetChannelStride(kShaderChannelColor);
            if (floatColors)
                m_FloatColors.LoadFloats(reinterpret_cast<float*>(out), 4, stride, 0, -1);
            else
            {
                // Decoded to floats first, because the packed vector yields floats while the
                // channel holds four bytes per vertex.
                dynamic_array<float> colors(kMemTempAlloc);
                colors.resize_uninitialized(size_t(vertexCount) * 4);
                m_FloatColors.LoadFloats(colors.data(), 4, 16, 0, -1);
                for (uint32_t v = 0; v < vertexCount; ++v)
                {
                    const PackedColorRGBA color = ColorToBytes(colors.data() + size_t(v) * 4);
                    std::memcpy(out + size_t(v) * stride, &color, 4);
                }
                // Done once, after all colours are written in plain RGBA order; float colours are
                // left as they are.
                mesh.ConvertColorsToDeviceOrder();
            }
        }
    }
    mesh.m_StateBits |= Mesh::kVerticesDirty | Mesh::kIndicesDirty;
    return true;
}

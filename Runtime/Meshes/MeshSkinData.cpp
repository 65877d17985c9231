// The mesh's skinning data: blend-shape channel lookups, bind poses and bone-name hashes, the derived
// 1- and 2-bone influence arrays with their device copies, the bone-index check and the per-bone
// bounds.
#include <alloca.h>
#include <algorithm>
#include <cstring>

#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/GfxDevice/GfxBufferData.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Meshes/Mesh.h"

namespace
{
// Markers held in m_LargestBoneIndex beside real results, which are zero or more: -1 means the
// skin has not been scanned, -2 that a scan met a negative index.
constexpr int kLargestBoneIndexUnknown = -1;
constexpr int kNegativeBoneIndex = -2;
// A per-vertex corner array this small lives on the stack while the bone bounds are computed.
constexpr size_t kCornerStackBytes = 2000;

// Index into m_SkinBuffers for 4, 2 or 1 bones per vertex; other counts give -1, which callers
// must test before indexing.
int SkinSlotOf(int bonesPerVertex)
{
    return bonesPerVertex == 4 ? 0 : bonesPerVertex == 2 ? 1 : bonesPerVertex == 1 ? 2 : -1;
}

// Two weights that sum to zero would scale to infinity; such a vertex follows its first bone.
BoneInfluence2 RenormalisedFirstTwo(const BoneInfluence& influence)
{
    const float sum = influence.weight[0] + influence.weight[1];
    BoneInfluence2 out{{1.0f, 0.0f}, {influence.boneIndex[0], influence.boneIndex[1]}};
    if (sum != 0.0f)
    {
        // Scales the two kept weights back to a sum of one: 0.5 and 0.3 sum to 0.8, the scale is
        // 1.25, and the results are 0.625 and 0.375.
        const float scale = 1.0f / sum;
        out.weight[0] = influence.weight[0] * scale;
        out.weight[1] = influence.weight[1] * scale;
    }
    return out;
}

// Carries a mesh-space point into the space of each bone that influences it and grows that bone's
// box. Bone indices are used unchecked, so CheckBoneIndices must have passed for the number of
// bind poses and boxes.
void ExtendBoneBoxes(const BoneInfluence& influence, const Matrix4x4f* bindPoses, const Vector3f& point,
                     MinMaxAABB* boxes)
{
    for (int k = 0; k < 4; ++k)
    {
        if (influence.weight[k] > 0.0f)
        {
            const int bone = influence.boneIndex[k];
            boxes[bone].Encapsulate(bindPoses[bone].MultiplyPoint3(point));
        }
    }
}
} // namespace

const char* Mesh::GetBlendShapeChannelName(int index) const
{
    // An index out of range gives an empty string, so the result is never null. Otherwise the
    // pointer belongs to the channel's own string and lasts only as long as that string is
    // unchanged.
    if (index < 0 || size_t(index) >= m_Shapes.channels.size())
        return "";
    return m_Shapes.channels[size_t(index)].name.c_str();
}

int Mesh::FindBlendShapeChannelIndex(const char* name) const
{
    // The name must not be null. Comparing lengths first rules out prefixes and keeps memcmp
    // inside both strings; the match is case-sensitive and the first one wins.
    const size_t length = std::strlen(name);
    for (size_t i = 0; i < m_Shapes.channels.size(); ++i)
    {
        const EngineString& channelName = m_Shapes.channels[i].name;
        if (channelName.size() == length && std::memcmp(channelName.data(), name, length) == 0)
            return int(i);
    }
    return -1;
}

int Mesh::FindBlendShapeChannelIndexByHash(uint32_t nameHash) const
{
    for (size_t i = 0; i < m_Shapes.channels.size(); ++i)
    {
        // Only hashes are compared, so if two channels share one, the earlier is returned.
        if (m_Shapes.channels[i].nameHash == nameHash)
            return int(i);
    }
    return -1;
}

void Mesh::SetBindPoses(const Matrix4x4f* poses, uint32_t count)
{
    UnshareMeshData();
    m_SharedData->m_BindPose.AssignRange(poses, poses + count);
    // GetCachedBoneBounds recognises its cache by bone count alone, so new poses of the same count
    // would go unnoticed without this.
    ClearSkinCaches();
}

void Mesh::SetBoneNameHashes(const uint32_t* hashes, uint32_t count)
{
    m_BoneNameHashes.AssignRange(hashes, hashes + count);
}

const void* Mesh::GetBoneWeights(int bonesPerVertex)
{
    SharedMeshData& shared = *m_SharedData;
    if (shared.m_Skin.empty())
        return nullptr;
    if (bonesPerVertex == 4)
        return shared.m_Skin.data();
    if (bonesPerVertex == 2)
    {
        // The reduced arrays are built on first request and kept in the shared data. Being empty
        // is the only sign that they need building, so whoever changes m_Skin must also empty
        // them.
        if (shared.m_Skin2.empty())
        {
            shared.m_Skin2.resize_uninitialized(shared.m_Skin.size());
            for (size_t v = 0; v < shared.m_Skin.size(); ++v)
                shared.m_Skin2[v] = RenormalisedFirstTwo(shared.m_Skin[v]);
        }
        return shared.m_Skin2.data();
    }
    if (bonesPerVertex == 1)
    {
        if (shared.m_Skin1.empty())
        {
            shared.m_Skin1.resize_uninitialized(shared.m_Skin.size());
            // One bone needs no weight, so the element is just an index. It is the first
            // influence, not the heaviest one found by a search.
            for (size_t v = 0; v < shared.m_Skin.size(); ++v)
                shared.m_Skin1[v] = shared.m_Skin[v].boneIndex[0];
        }
        return shared.m_Skin1.data();
    }
    return nullptr;
}

VertexBuffer* Mesh::GetSkinBuffer(int bonesPerVertex)
{
    const int slot = SkinSlotOf(bonesPerVertex);
    GfxDevice* device = PeekGfxDevice();
    if (slot < 0 || device == nullptr || m_SharedData->m_Skin.empty())
        return nullptr;
    // Preparing the draw buffers uploads a dirty mesh, which drops the skin buffers: it comes first.
    MeshBuffers buffers;
    PrepareVertexStreams(buffers, kShaderChannelVertexMask);
    // The index buffer serves as the sign that preparation succeeded; without it no skin buffer is
    // created.
    if (m_IndexBuffer == nullptr)
        return nullptr;
    if (m_SkinBuffers[slot] == nullptr)
    {
        const void* weights = GetBoneWeights(bonesPerVertex);
        // Must match the arrays GetBoneWeights returns: one index is 4 bytes, two weights and two
        // indices 16, four of each 32.
        const uint32_t elementSize = bonesPerVertex == 1 ? 4 : bonesPerVertex == 2 ? 16 : 32;
        const uint32_t vertexCount = uint32_t(m_SharedData->m_Skin.size());
        m_SkinBuffers[slot] = device->CreateVertexBuffer();
        const VertexBufferData data{weights, size_t(elementSize) * vertexCount, vertexCount, elementSize,
                                    kGfxBufferStatic};
        device->UpdateVertexBuffer(m_SkinBuffers[slot], data);
    }
    return m_SkinBuffers[slot];
}

bool Mesh::CheckBoneIndices(int boneCount)
{
    if (m_LargestBoneIndex == kNegativeBoneIndex)
        return false;
    if (m_LargestBoneIndex == kLargestBoneIndexUnknown)
    {
        // Set before the scan so that the early return below leaves it in place, and later calls
        // fail at once without scanning again.
        m_LargestBoneIndex = kNegativeBoneIndex;
        int largest = 0;
        for (const BoneInfluence& influence : m_SharedData->m_Skin)
        {
            for (int32_t index : influence.boneIndex)
            {
                if (index < 0)
                    return false;
                largest = std::max(largest, int(index));
            }
        }
        m_LargestBoneIndex = largest;
    }
    // Indices count from zero: a largest index of 5 passes with 6 bones and fails with 5.
    // Influences of zero weight count too, and a mesh without skin is treated as having largest
    // index 0.
    return m_LargestBoneIndex < boneCount;
}

const dynamic_array<MinMaxAABB>& Mesh::GetCachedBoneBounds()
{
    const SharedMeshData& shared = *m_SharedData;
    const size_t boneCount = shared.m_BindPose.size();
    // Equal counts mean the cache is current. A failed check leaves it empty, so a mesh with bind
    // poses is checked, and its error logged, again on the next call.
    if (m_CachedBonesAABB.size() == boneCount)
        return m_CachedBonesAABB;
    if (!CheckBoneIndices(int(boneCount)))
    {
        ErrorString("Bone influences index is not within the number of bones.", GetInstanceID());
        m_CachedBonesAABB.clear();
        return m_CachedBonesAABB;
    }
    m_CachedBonesAABB.clear();
    // A bone that no vertex follows keeps its empty box, so users of the result must expect such
    // boxes.
    m_CachedBonesAABB.ResizeWithValue(boneCount, MinMaxAABB::Empty());
    const VertexData& data = shared.m_VertexData;
    // The skin and vertex arrays may differ in length; the loops below index both, so they stop at
    // the shorter.
    const size_t vertexCount = std::min<size_t>(data.GetVertexCount(), shared.m_Skin.size());
    StrideIterator<Vector3f> positions =
        data.MakeStrideIterator<Vector3f>(kShaderChannelVertex, kChannelFormatFloat, 3);
    // Without vertices, or without positions as three floats, the boxes stay empty but are still
    // cached, since their count matches.
    if (vertexCount == 0 || positions.IsNull())
        return m_CachedBonesAABB;
    const Matrix4x4f* bindPoses = shared.m_BindPose.data();
    MinMaxAABB* boxes = m_CachedBonesAABB.data();
    if (m_Shapes.vertices.empty())
    {
        for (size_t v = 0; v < vertexCount; ++v, ++positions)
            ExtendBoneBoxes(shared.m_Skin[v], bindPoses, *positions, boxes);
        return m_CachedBonesAABB;
    }
    // Every blend-shape offset at full weight may move a vertex: each vertex spans a low and a high
    // corner, both carried into the bones' spaces.
    const size_t cornerBytes = vertexCount * sizeof(Vector3f);
    // Declared outside the branch because low and high may point into them until the end of the
    // function. The alloca blocks also last until the function returns.
    dynamic_array<Vector3f> heapLow(kMemTempAlloc), heapHigh(kMemTempAlloc);
    Vector3f* low;
    Vector3f* high;
    // The limit applies to each array separately. With 12-byte vectors, 166 vertices need 1992
    // bytes and use the stack, while 167 need 2004 and use the heap.
    if (cornerBytes < kCornerStackBytes)
    {
        low = static_cast<Vector3f*>(alloca(cornerBytes));
        high = static_cast<Vector3f*>(alloca(cornerBytes));
    }
    else
    {
        heapLow.resize_uninitialized(vertexCount);
        heapHigh.resize_uninitialized(vertexCount);
        low = heapLow.data();
        high = heapHigh.data();
    }
    for (size_t v = 0; v < vertexCount; ++v, ++positions)
        low[v] = high[v] = *positions;
    for (const BlendShapeVertex& offset : m_Shapes.vertices)
    {
        if (offset.index >= vertexCount)
            continue;
        // Reads the base position afresh, since low and high may already hold moved values. Each
        // offset is measured from the base alone: base x = 0 with offsets -1 and 2 gives low -1
        // and high 2.
        const Vector3f moved =
            *data.MakeStrideIterator<Vector3f>(kShaderChannelVertex, kChannelFormatFloat, 3, offset.index) +
            offset.vertex;
        low[offset.index] = Min(low[offset.index], moved);
        high[offset.index] = Max(high[offset.index], moved);
    }
    for (size_t v = 0; v < vertexCount; ++v)
    {
        ExtendBoneBoxes(shared.m_Skin[v], bindPoses, low[v], boxes);
        ExtendBoneBoxes(shared.m_Skin[v], bindPoses, high[v], boxes);
    }
    return m_CachedBonesAABB;
}

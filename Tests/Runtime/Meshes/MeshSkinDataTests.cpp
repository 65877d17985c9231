/*
 * Checks the skinning side of Mesh: bone weights in their one, two and four influence forms, bone
 * index validation, per-bone bounds, blend shape lookups and the skin buffer. The fixture holds
 * one mesh of three vertices, each on its own axis, so an expected box can be read off the
 * coordinates. Tests add weights, bind poses or blend shapes to it as needed and then query the
 * mesh. The bounds tests need both bind poses and weights in place before they ask for the boxes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Core/Math/VectorKernels.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Tests/Runtime/Meshes/MeshesTestSupport.h"

namespace
{
class MeshSkinDataTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Mesh = NewMesh();
        const Vector3f positions[3] = {Vector3f(1, 0, 0), Vector3f(0, 2, 0), Vector3f(0, 0, 3)};
        // A failed assertion in SetUp also skips the test body, so no test runs on a mesh without
        // its vertices.
        ASSERT_TRUE(m_Mesh->SetVertices(positions, 3));
    }
    void TearDown() override { DeleteObject(m_Mesh); }
    void SetWeights(std::vector<BoneInfluence> weights)
    {
        // One influence per vertex is expected, which is why the callers that go on to query the
        // mesh pass three.
        m_Mesh->SetBoneWeights(weights.data(), uint32_t(weights.size()));
    }
    void SetBones(int count)
    {
        std::vector<Matrix4x4f> poses(size_t(count), Matrix4x4f::identity);
        // Element 12 is the x translation of the matrix, so bone 0 keeps the mesh's own space.
        for (int i = 0; i < count; ++i)
            poses[size_t(i)].m_Data[12] = float(10 * i); // bone i's bind space is shifted by 10 i in x
        m_Mesh->SetBindPoses(poses.data(), uint32_t(count));
    }

    Mesh* m_Mesh = nullptr;
};

// Puts the full weight on bone 0.
const BoneInfluence kFirstBone{{1, 0, 0, 0}, {0, 0, 0, 0}};
} // namespace

TEST_F(MeshSkinDataTest, TwoBoneWeightsRenormaliseTheFirstTwo)
{
    // Vertex 0 keeps 0.6 and 0.2 and loses its third weight; dividing by their sum 0.8 gives 0.75
    // and 0.25. Vertex 1 has all its weight on the last two influences, so that sum is zero.
    SetWeights({BoneInfluence{{0.6f, 0.2f, 0.2f, 0}, {3, 1, 2, 0}}, BoneInfluence{{0, 0, 0.5f, 0.5f}, {2, 4, 1, 0}},
                kFirstBone});
    const BoneInfluence2* two = static_cast<const BoneInfluence2*>(m_Mesh->GetBoneWeights(2));
    ASSERT_NE(two, nullptr);
    EXPECT_FLOAT_EQ(two[0].weight[0], 0.75f);
    EXPECT_FLOAT_EQ(two[0].weight[1], 0.25f);
    EXPECT_EQ(two[0].index[0], 3);
    EXPECT_EQ(two[0].index[1], 1);
    // No weight on the first two: the first bone, never an infinite scale.
    EXPECT_EQ(two[1].weight[0], 1.0f);
    EXPECT_EQ(two[1].weight[1], 0.0f);

    const BoneInfluence1* one = static_cast<const BoneInfluence1*>(m_Mesh->GetBoneWeights(1));
    ASSERT_NE(one, nullptr);
    // The one-bone form takes the first index as it stands: vertex 1 yields bone 2 although its
    // weight there is zero.
    EXPECT_EQ(one[0].index, 3);
    EXPECT_EQ(one[1].index, 2);
    // Four influences are the stored form, so the stored array itself comes back without
    // conversion. Three is not a supported count and gives null.
    EXPECT_EQ(m_Mesh->GetBoneWeights(4), m_Mesh->GetBoneWeights().data());
    EXPECT_EQ(m_Mesh->GetBoneWeights(3), nullptr);
}

TEST_F(MeshSkinDataTest, NoBoneWeightsGiveNoInfluences)
{
    for (int bones : {1, 2, 4})
        EXPECT_EQ(m_Mesh->GetBoneWeights(bones), nullptr);
}

TEST_F(MeshSkinDataTest, SkinStreamHoldsExactlyPositionNormalAndTangent)
{
    const Vector3f normals[3] = {};
    const Vector4f tangents[3] = {};
    const float uv[6] = {};
    ASSERT_TRUE(m_Mesh->SetNormals(normals, 3));
    ASSERT_TRUE(m_Mesh->SetTangents(tangents, 3));
    ASSERT_TRUE(m_Mesh->SetUV(0, uv, 3));
    SetWeights({kFirstBone, kFirstBone, kFirstBone});
    const StreamInfo& stream = m_Mesh->GetVertexData().GetStream(0);
    // The UV channel was set as well but must stay out of stream 0. Position, normal and tangent
    // take 12 + 12 + 16 = 40 bytes.
    EXPECT_EQ(stream.channelMask, kShaderChannelVertexMask | kShaderChannelNormalMask | kShaderChannelTangentMask);
    EXPECT_EQ(stream.stride, 40);
}

TEST_F(MeshSkinDataTest, BoneIndicesMustBeNonNegativeAndBelowTheBoneCount)
{
    SetWeights({kFirstBone, BoneInfluence{{0.5f, 0.5f, 0, 0}, {1, 2, 0, 0}}, kFirstBone});
    // The largest index is 2, so three bones are just enough and two are not.
    EXPECT_TRUE(m_Mesh->CheckBoneIndices(3));
    EXPECT_FALSE(m_Mesh->CheckBoneIndices(2));
    // Weights are not looked at: a zero-weight negative index still fails.
    SetWeights({kFirstBone, BoneInfluence{{1, 0, 0, 0}, {0, 0, 0, -1}}, kFirstBone});
    // A bone count of 100 rules out the upper limit, leaving the -1 as the cause of the failure.
    EXPECT_FALSE(m_Mesh->CheckBoneIndices(100));
}

TEST_F(MeshSkinDataTest, BoneBoundsSurroundTheVerticesInEachBindSpace)
{
    SetBones(2);
    // Vertex 2 names bone 0 with weight zero. That must not count, or bone 0's box would reach z =
    // 3.
    SetWeights({kFirstBone, BoneInfluence{{0.5f, 0.5f, 0, 0}, {0, 1, 0, 0}}, BoneInfluence{{0, 1, 0, 0}, {0, 1, 0, 0}}});
    const dynamic_array<MinMaxAABB>& boxes = m_Mesh->GetCachedBoneBounds();
    ASSERT_EQ(boxes.size(), 2u);
    // Bone 0: vertices 0 and 1; bone 1 (shifted by 10): vertices 1 and 2.
    EXPECT_EQ(boxes[0].m_Min, Vector3f(0, 0, 0));
    EXPECT_EQ(boxes[0].m_Max, Vector3f(1, 2, 0));
    EXPECT_EQ(boxes[1].m_Min, Vector3f(10, 0, 0));
    EXPECT_EQ(boxes[1].m_Max, Vector3f(10, 2, 3));
}

TEST_F(MeshSkinDataTest, BoneBoundsReachEveryBlendShapeAtFullWeight)
{
    SetBones(1);
    SetWeights({kFirstBone, kFirstBone, kFirstBone});
    BlendShapeData& shapes = m_Mesh->GetBlendShapeData();
    // The last field is the vertex moved: vertex 0 goes to (1, 0, -5) and vertex 2 to (4, 0, 3).
    // The box must hold both the resting and the moved positions.
    shapes.vertices.push_back(BlendShapeVertex{Vector3f(0, 0, -5), Vector3f(), Vector3f(), 0});
    shapes.vertices.push_back(BlendShapeVertex{Vector3f(4, 0, 0), Vector3f(), Vector3f(), 2});
    shapes.shapes.push_back(MeshBlendShape{0, 2, false, false});
    const dynamic_array<MinMaxAABB>& boxes = m_Mesh->GetCachedBoneBounds();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].m_Min, Vector3f(0, 0, -5));
    EXPECT_EQ(boxes[0].m_Max, Vector3f(4, 2, 3));
}

TEST_F(MeshSkinDataTest, BoneIndexAtTheBoneCountLogsAndGivesNoBoxes)
{
    SetBones(2);
    // With two bones the valid indices are 0 and 1. A single bad index empties the whole result,
    // not just one box, and is logged once.
    SetWeights({kFirstBone, BoneInfluence{{1, 0, 0, 0}, {2, 0, 0, 0}}, kFirstBone});
    LogCapture log;
    EXPECT_TRUE(m_Mesh->GetCachedBoneBounds().empty());
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_EQ(log.Messages()[0], "Bone influences index is not within the number of bones.");
}

TEST_F(MeshSkinDataTest, ChannelLookups)
{
    // With no channels yet, a failed search gives -1, and looking up the name for -1 gives an
    // empty string, not null.
    EXPECT_EQ(m_Mesh->FindBlendShapeChannelIndex("smile"), -1);
    EXPECT_STREQ(m_Mesh->GetBlendShapeChannelName(-1), "");
    BlendShapeData& shapes = m_Mesh->GetBlendShapeData();
    // One name is the beginning of the other, so a match on a prefix would return 0 for "smiles".
    // Case counts too.
    shapes.channels.push_back(MeshBlendShapeChannel{EngineString("smile"), 11, 0, 0});
    shapes.channels.push_back(MeshBlendShapeChannel{EngineString("smiles"), 22, 0, 0});
    EXPECT_EQ(m_Mesh->FindBlendShapeChannelIndex("smiles"), 1);
    EXPECT_EQ(m_Mesh->FindBlendShapeChannelIndex("Smile"), -1);
    EXPECT_EQ(m_Mesh->FindBlendShapeChannelIndexByHash(22), 1);
    EXPECT_EQ(m_Mesh->FindBlendShapeChannelIndexByHash(33), -1);
    EXPECT_STREQ(m_Mesh->GetBlendShapeChannelName(1), "smiles");
    // Index 2 is one past the last channel.
    EXPECT_STREQ(m_Mesh->GetBlendShapeChannelName(2), "");
}

TEST_F(MeshSkinDataTest, SkinBufferHoldsTheWeightArray)
{
    ScopedRecordingDevice device;
    const uint32_t triangle[3] = {0, 1, 2};
    ASSERT_TRUE(m_Mesh->SetTrianglesChecked(triangle, 3, 0, kPrimitiveTriangles));
    // Triangles and vertices are in place, but without bone weights there is nothing to put in a
    // skin buffer.
    EXPECT_EQ(m_Mesh->GetSkinBuffer(2), nullptr);
    SetWeights({BoneInfluence{{0.6f, 0.2f, 0.2f, 0}, {3, 1, 2, 0}}, kFirstBone, kFirstBone});
    VertexBuffer* buffer = m_Mesh->GetSkinBuffer(2);
    ASSERT_NE(buffer, nullptr);
    // A repeated request returns the same buffer instead of making another.
    EXPECT_EQ(m_Mesh->GetSkinBuffer(2), buffer);
    EXPECT_EQ(m_Mesh->GetSkinBuffer(3), nullptr);
}

/*
 * Tests Mesh as a container that is edited and read back: vertex channels, index ranges of
 * sub-meshes, bounds, copying, and the messages sent to users and listeners. The fixture owns one
 * fresh mesh, and its helpers fill it with predictable positions and read the indices out again.
 * Refused edits are checked in two ways, by the text written to the console and by the mesh
 * keeping its earlier state. Near the end a log hook collects errors in a static list shared by
 * its helpers, to see which instance ID each error carries.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/ObjectUserList.h"
#include "Tests/Runtime/Meshes/MeshesTestSupport.h"
#include "Tests/Runtime/Objects/ObjectTestSupport.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
// Vertex i lies at (i * scale, i % 3, -i), so vertex 4 with scale 2 is (8, 1, -4). Every vertex is
// distinct for a non-zero scale, and scale stretches x alone.
std::vector<Vector3f> Positions(uint32_t count, float scale = 1.0f)
{
    std::vector<Vector3f> positions(count);
    for (uint32_t i = 0; i < count; ++i)
        positions[i] = Vector3f(float(i) * scale, float(i % 3), -float(i));
    return positions;
}

class MeshTest : public testing::Test
{
protected:
    void SetUp() override { m_Mesh = NewMesh(); }
    void TearDown() override
    {
        // Tests that delete the mesh themselves set the pointer to null, which keeps it from being
        // deleted twice.
        if (m_Mesh != nullptr)
            DeleteObject(m_Mesh);
    }
    // A mesh of count vertices with one triangle list sub-mesh.
    void MakeTriangles(uint32_t count, const std::vector<uint32_t>& indices)
    {
        // Vertices go in first because the checked triangle setter compares each index with the
        // vertex count. A failed assertion leaves this helper but not the test that called it.
        std::vector<Vector3f> positions = Positions(count);
        ASSERT_TRUE(m_Mesh->SetVertices(positions.data(), count));
        ASSERT_TRUE(m_Mesh->SetTrianglesChecked(indices.data(), uint32_t(indices.size()), 0, kPrimitiveTriangles));
    }
    std::vector<uint32_t> Indices(uint32_t subMesh)
    {
        dynamic_array<uint32_t> out;
        m_Mesh->GetIndices(subMesh, out);
        // Copied into a std::vector so that a test can compare the result with a literal list.
        return std::vector<uint32_t>(out.begin(), out.end());
    }

    Mesh* m_Mesh = nullptr;
};
} // namespace

TEST_F(MeshTest, NewMeshHasOneEmptySubMeshBothDirtyBitsAndAnID)
{
    EXPECT_EQ(m_Mesh->GetSubMeshCount(), 1u);
    EXPECT_EQ(m_Mesh->GetSubMesh(0).indexCount, 0u);
    // The mask keeps the two lowest state bits, and both must be set on a new mesh.
    EXPECT_EQ(m_Mesh->GetStateBits() & 3, 3);
    // Zero is not handed out as a mesh ID.
    EXPECT_NE(m_Mesh->GetMeshID(), 0u);
    EXPECT_TRUE(m_Mesh->IsReadable());
    EXPECT_TRUE(m_Mesh->SkipReferencesWhenUnloading());
}

TEST_F(MeshTest, MeshIDsComeBackToTheFreeList)
{
    Mesh* other = NewMesh();
    // The ID is read while the mesh still exists; once it is deleted, the next new mesh receives
    // that same number.
    const uint32_t id = other->GetMeshID();
    EXPECT_NE(id, m_Mesh->GetMeshID());
    DeleteObject(other);
    Mesh* again = NewMesh();
    EXPECT_EQ(again->GetMeshID(), id);
    DeleteObject(again);
}

TEST_F(MeshTest, VertexCountLimitIs65535)
{
    std::vector<Vector3f> positions = Positions(65536);
    // Three vertices are set first so that a refused call can be seen to leave them in place.
    ASSERT_TRUE(m_Mesh->SetVertices(positions.data(), 3));
    ConsoleCapture console;
    EXPECT_FALSE(m_Mesh->SetVertices(positions.data(), 65536));
    EXPECT_NE(console.Text().find("Mesh.vertices is too large. A mesh may not have more than 65000 vertices."),
              std::string::npos);
    EXPECT_EQ(m_Mesh->GetVertexCount(), 3u);
    // The largest accepted count is 65535, one below the refused one, whatever rounder number the
    // message text gives.
    EXPECT_TRUE(m_Mesh->SetVertices(positions.data(), 65535));
    EXPECT_EQ(m_Mesh->GetVertexCount(), 65535u);
}

TEST_F(MeshTest, ShrinkingBelowAnyUsedIndexIsRefused)
{
    MakeTriangles(6, {0, 1, 2});
    // The second sub-mesh holds the largest index. A check that looked at sub-mesh 0 alone would
    // find 2 and let the shrink to five vertices through.
    m_Mesh->SetSubMeshCount(2, false);
    const uint32_t second[] = {3, 4, 5};
    ASSERT_TRUE(m_Mesh->SetTrianglesChecked(second, 3, 1, kPrimitiveTriangles));
    std::vector<Vector3f> positions = Positions(6);
    ConsoleCapture console;
    EXPECT_FALSE(m_Mesh->SetVertices(positions.data(), 5));
    EXPECT_NE(console.Text().find("Mesh.vertices is too small. The supplied vertex array has less vertices than are "
                                  "referenced by the triangles array."),
              std::string::npos);
    EXPECT_EQ(m_Mesh->GetVertexCount(), 6u);
    // A null pointer is accepted together with a count of zero and empties the sub-mesh. The
    // largest index left is then 2, so three vertices are enough.
    EXPECT_TRUE(m_Mesh->SetTrianglesChecked(nullptr, 0, 1, kPrimitiveTriangles));
    EXPECT_TRUE(m_Mesh->SetVertices(positions.data(), 3)); // exactly the largest index + 1
}

TEST_F(MeshTest, GrowingGivesNewVerticesWhiteColoursAndZeroNormals)
{
    std::vector<Vector3f> positions = Positions(5);
    ASSERT_TRUE(m_Mesh->SetVertices(positions.data(), 3));
    const Vector3f normals[3] = {Vector3f(0, 1, 0), Vector3f(0, 1, 0), Vector3f(0, 1, 0)};
    const PackedColorRGBA colours[3] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}};
    ASSERT_TRUE(m_Mesh->SetNormals(normals, 3));
    ASSERT_TRUE(m_Mesh->SetColors32(colours, 3));
    // Going from three to five vertices keeps the data of the first three and gives vertices 3 and
    // 4 their defaults.
    ASSERT_TRUE(m_Mesh->SetVertices(positions.data(), 5));

    PackedColorRGBA gotColours[5];
    ASSERT_TRUE(m_Mesh->GetColors32(gotColours, 5));
    EXPECT_EQ(gotColours[2], colours[2]);
    EXPECT_EQ(gotColours[3], PackedColorRGBA(255, 255, 255, 255));
    EXPECT_EQ(gotColours[4], PackedColorRGBA(255, 255, 255, 255));
    const VertexData& data = m_Mesh->GetVertexData();
    // The last argument is the vertex to start at, here the first of the new ones; the 3 before it
    // is the number of components.
    StrideIterator<Vector3f> normal =
        data.MakeStrideIterator<Vector3f>(kShaderChannelNormal, kChannelFormatFloat, 3, 3);
    EXPECT_EQ(*normal, Vector3f::zero);
    Vector3f gotPositions[5];
    ASSERT_TRUE(m_Mesh->ExtractVertices(gotPositions, 5));
    EXPECT_EQ(gotPositions[4], positions[4]);

    // Float colours grow white too.
    const ColorRGBA floats[5] = {};
    // Zero colours are used so that old vertices stay distinguishable from new ones, which are
    // filled with white: index 4 remains zero and index 6 becomes one.
    ASSERT_TRUE(m_Mesh->SetColors(floats, 5));
    std::vector<Vector3f> seven = Positions(7);
    ASSERT_TRUE(m_Mesh->SetVertices(seven.data(), 7));
    ColorRGBA gotFloats[7];
    ASSERT_TRUE(m_Mesh->GetColors(gotFloats, 7));
    EXPECT_EQ(gotFloats[6], ColorRGBA(1, 1, 1, 1));
    EXPECT_EQ(gotFloats[4], ColorRGBA(0, 0, 0, 0));
}

TEST_F(MeshTest, BoundsFollowTheVertexCountOnly)
{
    std::vector<Vector3f> positions = Positions(4, 2.0f);
    ASSERT_TRUE(m_Mesh->SetVertices(positions.data(), 4));
    const AABB bounds = m_Mesh->GetLocalAABB();
    // With scale 2 the four points span x 0 to 6, y 0 to 2 and z -3 to 0, which gives this centre
    // and half size.
    EXPECT_EQ(bounds.m_Center, Vector3f(3, 1, -1.5f));
    EXPECT_EQ(bounds.m_Extent, Vector3f(3, 1, 1.5f));
    // The count is the same as before, so the stored box is not recomputed although the points
    // moved. RecalculateBounds then sees x 0 to 30, centre 15.
    std::vector<Vector3f> moved = Positions(4, 10.0f);
    ASSERT_TRUE(m_Mesh->SetVertices(moved.data(), 4));
    EXPECT_EQ(m_Mesh->GetLocalAABB().m_Center, bounds.m_Center);
    m_Mesh->RecalculateBounds();
    EXPECT_EQ(m_Mesh->GetLocalAABB().m_Center, Vector3f(15, 1, -1.5f));
}

TEST_F(MeshTest, SetterSizeMismatchesNameTheArray)
{
    std::vector<Vector3f> positions = Positions(4);
    ASSERT_TRUE(m_Mesh->SetVertices(positions.data(), 4));
    const float uv[6] = {};
    const Vector3f normals[3] = {};
    const Vector4f tangents[3] = {};
    const PackedColorRGBA colours[3] = {};
    struct Case
    {
        std::string name;
        bool result;
    };
    // The capture must exist before the table below, because the setters run while the table is
    // being initialised.
    ConsoleCapture console;
    // Each array is one element short of the four vertices. The name is the one expected in the
    // message: set 1 is called uv2, while set 2 is reported as plain uv.
    const Case cases[] = {
        {"normals", m_Mesh->SetNormals(normals, 3)},
        {"tangents", m_Mesh->SetTangents(tangents, 3)},
        {"uv", m_Mesh->SetUV(0, uv, 3)},
        {"uv2", m_Mesh->SetUV(1, uv, 3)},
        {"uv", m_Mesh->SetUVWithDimension(2, uv, 2, 3)},
        {"colors", m_Mesh->SetColors32(colours, 3)},
    };
    for (const Case& c : cases)
    {
        EXPECT_FALSE(c.result) << c.name;
        const std::string text = "Mesh." + c.name +
                                 " is out of bounds. The supplied array needs to be the same size as the "
                                 "Mesh.vertices array.";
        EXPECT_NE(console.Text().find(text), std::string::npos) << c.name;
    }
    // A refused setter must not leave its channel behind.
    EXPECT_EQ(m_Mesh->GetAvailableChannels(), uint32_t(kShaderChannelVertexMask));
}

TEST_F(MeshTest, UVSetAndDimensionOutsideTheRangeChangeNothingSilently)
{
    std::vector<Vector3f> positions = Positions(2);
    ASSERT_TRUE(m_Mesh->SetVertices(positions.data(), 2));
    // Ten floats are enough for five components on two vertices, so the dimension is at fault and
    // not the size of the array.
    const float values[10] = {};
    ConsoleCapture console;
    EXPECT_FALSE(m_Mesh->SetUVWithDimension(4, values, 2, 2));
    EXPECT_FALSE(m_Mesh->SetUVWithDimension(0, values, 5, 2));
    // Unlike a wrong array size, these refusals write no message, so the return value is the one
    // sign of failure.
    EXPECT_TRUE(console.Text().empty());
    EXPECT_EQ(m_Mesh->GetAvailableChannels(), uint32_t(kShaderChannelVertexMask));

    // Two vertices with three components each. Reading them back as pairs gives (1, 2) and (4, 5),
    // so out[2] is 4 and the third component is dropped.
    const float uv3[6] = {1, 2, 3, 4, 5, 6};
    ASSERT_TRUE(m_Mesh->SetUVWithDimension(2, uv3, 3, 2));
    EXPECT_EQ(m_Mesh->GetVertexData().GetChannel(kShaderChannelTexCoord2).dimension, 3);
    float out[4];
    ASSERT_TRUE(m_Mesh->GetUV(2, out, 2, 2));
    EXPECT_EQ(out[2], 4.0f);
    // A null array with a count of zero removes the channel.
    EXPECT_TRUE(m_Mesh->SetUV(2, nullptr, 0));
    EXPECT_FALSE(m_Mesh->GetVertexData().HasChannel(kShaderChannelTexCoord2));
}

TEST_F(MeshTest, GettersRefuseAShortDestination)
{
    std::vector<Vector3f> positions = Positions(4);
    ASSERT_TRUE(m_Mesh->SetVertices(positions.data(), 4));
    // The sevens are markers: if they survive, the refused call has written nothing to the
    // caller's array.
    Vector3f out[3] = {Vector3f(7, 7, 7), Vector3f(7, 7, 7), Vector3f(7, 7, 7)};
    ConsoleCapture console;
    EXPECT_FALSE(m_Mesh->ExtractVertices(out, 3));
    EXPECT_EQ(out[0], Vector3f(7, 7, 7));
    EXPECT_NE(console.Text().find("Mesh.vertices is out of bounds."), std::string::npos);
}

TEST_F(MeshTest, SetTrianglesChecksInTheirOrder)
{
    std::vector<Vector3f> positions = Positions(3);
    ASSERT_TRUE(m_Mesh->SetVertices(positions.data(), 3));
    const uint32_t four[] = {0, 1, 2, 0};
    const uint32_t outside[] = {0, 1, 3};
    struct Case
    {
        const uint32_t* indices;
        uint32_t count;
        uint32_t subMesh;
        uint32_t topology;
        const char* text;
    };
    // The first case also names a sub-mesh that does not exist, yet the null message is expected,
    // which fixes the order of those two checks. The last case uses index 3 where three vertices
    // allow 0 to 2.
    const Case cases[] = {
        {nullptr, 3, 5, kPrimitiveTriangles, "failed setting triangles. triangles is NULL"},
        {four, 3, 1, kPrimitiveTriangles, "Failed setting triangles. Submesh index is out of bounds."},
        {four, 4, 0, kPrimitiveTriangles,
         "Failed setting triangles. The number of supplied triangle indices must be a multiple of 3."},
        {outside, 3, 0, kPrimitiveTriangles,
         "Failed setting triangles. Some indices are referencing out of bounds vertices. IndexCount: 3, VertexCount: "
         "3"},
    };
    for (const Case& c : cases)
    {
        // A fresh capture per case keeps text from an earlier case from satisfying this one.
        ConsoleCapture console;
        EXPECT_FALSE(m_Mesh->SetTrianglesChecked(c.indices, c.count, c.subMesh, c.topology));
        EXPECT_NE(console.Text().find(c.text), std::string::npos) << c.text << "\n" << console.Text();
    }
    EXPECT_EQ(m_Mesh->GetSubMesh(0).indexCount, 0u);
    // Five indices are neither a multiple of 3 nor even, and lines accept them: the multiple-of-3
    // rule belongs to triangles.
    const uint32_t lines[] = {0, 1, 2, 1, 0};
    EXPECT_TRUE(m_Mesh->SetTrianglesChecked(lines, 5, 0, kPrimitiveLines));
}

TEST_F(MeshTest, ResizingOneSubMeshMovesOnlyTheFollowingOnes)
{
    MakeTriangles(6, {0, 1, 2});
    m_Mesh->SetSubMeshCount(3, false);
    const uint32_t tri[] = {3, 4, 5};
    const uint32_t six[] = {1, 2, 3, 3, 4, 5};
    ASSERT_TRUE(m_Mesh->SetTrianglesChecked(tri, 3, 1, kPrimitiveTriangles));
    ASSERT_TRUE(m_Mesh->SetTrianglesChecked(tri, 3, 2, kPrimitiveTriangles));
    // Indices are stored in two bytes each, so two sub-meshes of three indices end at byte 12.
    EXPECT_EQ(m_Mesh->GetSubMesh(2).firstByte, 12u);
    // Sub-mesh 1 grows from 6 to 12 bytes. Its own start stays at 6, while sub-mesh 2 is pushed to
    // 6 + 12 = 18 with its contents unchanged.
    ASSERT_TRUE(m_Mesh->SetTrianglesChecked(six, 6, 1, kPrimitiveTriangles));
    EXPECT_EQ(m_Mesh->GetSubMesh(0).firstByte, 0u);
    EXPECT_EQ(m_Mesh->GetSubMesh(1).firstByte, 6u);
    EXPECT_EQ(m_Mesh->GetSubMesh(2).firstByte, 18u);
    EXPECT_EQ(Indices(0), (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_EQ(Indices(1), (std::vector<uint32_t>{1, 2, 3, 3, 4, 5}));
    EXPECT_EQ(Indices(2), (std::vector<uint32_t>{3, 4, 5}));
    // The vertex range runs from the smallest to the largest index used, here 1 to 5, which makes
    // five vertices.
    EXPECT_EQ(m_Mesh->GetSubMesh(1).firstVertex, 1u);
    EXPECT_EQ(m_Mesh->GetSubMesh(1).vertexCount, 5u);
    // Shrinking takes the bytes out.
    ASSERT_TRUE(m_Mesh->SetTrianglesChecked(nullptr, 0, 1, kPrimitiveTriangles));
    // With sub-mesh 1 empty, sub-mesh 2 starts right after the 6 bytes of sub-mesh 0.
    EXPECT_EQ(m_Mesh->GetSubMesh(2).firstByte, 6u);
    EXPECT_EQ(Indices(2), (std::vector<uint32_t>{3, 4, 5}));
    EXPECT_EQ(m_Mesh->GetSubMesh(1).vertexCount, 0u);
}

TEST_F(MeshTest, SubMeshBoundsCoverTheReferencedVertices)
{
    MakeTriangles(6, {3, 4, 5});
    const AABB& box = m_Mesh->GetSubMesh(0).localAABB;
    // Vertices 3 to 5 are (3, 0, -3), (4, 1, -4) and (5, 2, -5). The unused vertices 0 to 2 would
    // pull the box to the origin if they were counted.
    EXPECT_EQ(box.GetMin(), Vector3f(3, 0, -5));
    EXPECT_EQ(box.GetMax(), Vector3f(5, 2, -3));
}

TEST_F(MeshTest, TrianglesOfEveryTopology)
{
    std::vector<Vector3f> positions = Positions(8);
    ASSERT_TRUE(m_Mesh->SetVertices(positions.data(), 8));
    m_Mesh->SetSubMeshCount(3, false);
    // Nine indices make two quads with one index left over, which yields nothing. Each quad a, b,
    // c, d is split into (a, b, c) and (a, c, d).
    const uint16_t quads[] = {0, 1, 2, 3, 4, 5, 6, 7, 1};
    // The repeated 2 joins two pieces of strip. Seven indices give five candidate triangles, two
    // of which use a vertex twice and are dropped.
    const uint16_t strip[] = {0, 1, 2, 2, 3, 4, 5};
    const uint16_t points[] = {1, 2};
    ASSERT_TRUE(m_Mesh->SetTriangles16Bit(quads, 9, 0, kPrimitiveQuads));
    ASSERT_TRUE(m_Mesh->SetTriangles16Bit(strip, 7, 1, kPrimitiveTriangleStrip));
    ASSERT_TRUE(m_Mesh->SetTriangles16Bit(points, 2, 2, kPrimitivePoints));
    dynamic_array<uint32_t> out;
    ASSERT_TRUE(m_Mesh->AppendTriangles(0, out));
    EXPECT_EQ(std::vector<uint32_t>(out.begin(), out.end()),
              (std::vector<uint32_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));
    // AppendTriangles adds to what the array already holds, so it is emptied between the two
    // sub-meshes.
    out.clear();
    ASSERT_TRUE(m_Mesh->AppendTriangles(1, out));
    // (0,1,2); (1,2,2) and (2,2,3) are degenerate; (2,3,4) is odd and flips; (3,4,5).
    EXPECT_EQ(std::vector<uint32_t>(out.begin(), out.end()), (std::vector<uint32_t>{0, 1, 2, 3, 2, 4, 3, 4, 5}));
    ConsoleCapture console;
    EXPECT_FALSE(m_Mesh->AppendTriangles(2, out));
    EXPECT_NE(console.Text().find("Failed getting triangles. Submesh topology is lines or points."), std::string::npos);
    EXPECT_FALSE(m_Mesh->AppendTriangles(3, out));
    EXPECT_NE(console.Text().find("Failed getting triangles. Submesh index is out of bounds."), std::string::npos);
    EXPECT_FALSE(m_Mesh->GetIndices(3, out));
    // After a failed GetIndices the caller finds an empty array and not the result of an earlier
    // read.
    EXPECT_TRUE(out.empty());
    EXPECT_NE(console.Text().find("Failed getting indices. Submesh index is out of bounds."), std::string::npos);
}

TEST_F(MeshTest, PrimitiveCountsNeverGoNegative)
{
    std::vector<Vector3f> positions = Positions(8);
    ASSERT_TRUE(m_Mesh->SetVertices(positions.data(), 8));
    const uint16_t indices[] = {0, 1, 2, 3, 4, 5, 6, 7};
    struct Case
    {
        uint32_t topology;
        uint32_t count;
        uint32_t primitives;
    };
    // Quads count as two triangles each, so 8 indices give 4. A triangle strip gives count - 2 and
    // a line strip count - 1, held at zero because the unsigned result would otherwise wrap. Five
    // line indices give two lines and a spare index.
    const Case cases[] = {
        {kPrimitiveQuads, 8, 4},         {kPrimitiveLineStrip, 5, 4}, {kPrimitiveTriangleStrip, 1, 0},
        {kPrimitiveTriangleStrip, 0, 0}, {kPrimitiveLineStrip, 0, 0}, {kPrimitiveTriangles, 6, 2},
        {kPrimitiveLines, 5, 2},         {kPrimitivePoints, 3, 3},
    };
    for (const Case& c : cases)
    {
        ASSERT_TRUE(m_Mesh->SetTriangles16Bit(indices, c.count, 0, c.topology));
        EXPECT_EQ(m_Mesh->GetPrimitiveCount(), c.primitives) << c.topology << " " << c.count;
    }
}

TEST_F(MeshTest, SubMeshCountChanges)
{
    MakeTriangles(4, {0, 1, 2, 1, 2, 3});
    m_Mesh->SetSubMeshCount(2, false);
    // The added sub-mesh is empty and begins where the six existing two-byte indices end, at byte
    // 12.
    EXPECT_EQ(m_Mesh->GetSubMesh(1).firstByte, 12u);
    EXPECT_EQ(m_Mesh->GetSubMesh(1).topology, uint32_t(kPrimitiveTriangles));
    EXPECT_EQ(m_Mesh->GetSubMeshIndexPointer(1), nullptr); // starts at the end of the buffer
    // Dropping the empty sub-mesh leaves the indices of sub-mesh 0 alone, whereas a count of zero
    // is allowed and discards the whole index buffer.
    m_Mesh->SetSubMeshCount(1, false);
    EXPECT_EQ(Indices(0).size(), 6u);
    m_Mesh->SetSubMeshCount(0, false);
    EXPECT_EQ(m_Mesh->GetSubMeshCount(), 0u);
    EXPECT_EQ(m_Mesh->GetSharedMeshData().GetIndexCount(), 0u);
}

TEST_F(MeshTest, ClearLeavesOneEmptySubMesh)
{
    MakeTriangles(3, {0, 1, 2});
    const Vector3f normals[3] = {};
    ASSERT_TRUE(m_Mesh->SetNormals(normals, 3));
    // Passing true keeps the channel layout while the vertices go, so the mask still lists
    // position and normal. Passing false below drops the layout as well.
    m_Mesh->Clear(true);
    EXPECT_EQ(m_Mesh->GetSubMeshCount(), 1u);
    EXPECT_EQ(m_Mesh->GetSubMesh(0).indexCount, 0u);
    EXPECT_EQ(m_Mesh->GetVertexCount(), 0u);
    EXPECT_EQ(m_Mesh->GetAvailableChannels(), uint32_t(kShaderChannelVertexMask | kShaderChannelNormalMask));

    // The mesh is filled again to show that it can be used after a clear, and to give the second
    // clear something to remove.
    MakeTriangles(3, {0, 1, 2});
    m_Mesh->Clear(false);
    EXPECT_EQ(m_Mesh->GetSubMeshCount(), 1u);
    EXPECT_EQ(m_Mesh->GetAvailableChannels(), 0u);
}

TEST_F(MeshTest, BoneWeightsSelectTheSplitLayout)
{
    std::vector<Vector3f> positions = Positions(5);
    ASSERT_TRUE(m_Mesh->SetVertices(positions.data(), 5));
    // The weights are all zero; having them at all is what selects the split layout.
    BoneInfluence weights[5] = {};
    m_Mesh->SetBoneWeights(weights, 5);
    const Vector3f normals[5] = {};
    const float uv[10] = {};
    ASSERT_TRUE(m_Mesh->SetNormals(normals, 5));
    ASSERT_TRUE(m_Mesh->SetUV(0, uv, 5));
    const VertexData& data = m_Mesh->GetVertexData();
    // Position and normal share stream 0 and the UV set moves to stream 1. Stream 0 needs 5 * 24 =
    // 120 bytes, and the next stream starts at the rounded-up offset 128.
    EXPECT_EQ(data.GetStream(0).channelMask, 0x3u);
    EXPECT_EQ(data.GetStream(1).channelMask, 0x8u);
    EXPECT_EQ(data.GetStream(1).offset, 128u);
    // Growing resizes the bone weights with zeros.
    std::vector<Vector3f> more = Positions(7);
    ASSERT_TRUE(m_Mesh->SetVertices(more.data(), 7));
    // The weight array has to keep one entry per vertex, so it follows the vertex count.
    EXPECT_EQ(m_Mesh->GetBoneWeights().size(), 7u);
}

TEST_F(MeshTest, CopyTransformedMovesPointsAndNormalisesNormals)
{
    MakeTriangles(3, {0, 1, 2});
    // These normals cover three cases: one too long, one of zero length, and one that the scaling
    // below stretches.
    const Vector3f normals[3] = {Vector3f(0, 2, 0), Vector3f(0, 0, 0), Vector3f(1, 0, 0)};
    ASSERT_TRUE(m_Mesh->SetNormals(normals, 3));
    Mesh* copy = NewMesh();
    Matrix4x4f matrix;
    matrix.SetIdentity();
    // Doubles x and then adds 10, so vertex 1 at (1, 1, -1) lands at (12, 1, -1).
    matrix.Get(0, 0) = 2.0f;
    matrix.Get(0, 3) = 10.0f;
    copy->CopyTransformed(*m_Mesh, matrix);
    Vector3f positions[3];
    ASSERT_TRUE(copy->ExtractVertices(positions, 3));
    EXPECT_EQ(positions[1], Vector3f(12, 1, -1));
    StrideIterator<Vector3f> normal =
        copy->GetVertexData().MakeStrideIterator<Vector3f>(kShaderChannelNormal, kChannelFormatFloat, 3);
    // Normals come out at unit length and ignore the translation. The zero normal stays zero,
    // since it has no length to divide by, and the x normal is brought back from 2 to 1.
    EXPECT_EQ(*normal, Vector3f(0, 1, 0));
    ++normal;
    EXPECT_EQ(*normal, Vector3f::zero);
    ++normal;
    EXPECT_EQ(*normal, Vector3f(1, 0, 0));
    EXPECT_EQ(copy->GetSharedMeshData().GetIndexCount(), 3u);
    // The box is taken over from the source untransformed: its centre stays at x = 1 although the
    // points now lie between 10 and 14. RecalculateBounds would fit it to the moved points.
    EXPECT_EQ(copy->GetLocalAABB().m_Center, m_Mesh->GetLocalAABB().m_Center);
    // Copying a mesh onto itself works from a snapshot.
    m_Mesh->CopyTransformed(*m_Mesh, matrix);
    ASSERT_TRUE(m_Mesh->ExtractVertices(positions, 3));
    // The same result as in the separate copy shows that the matrix was applied once, to the
    // original points.
    EXPECT_EQ(positions[1], Vector3f(12, 1, -1));
    EXPECT_EQ(m_Mesh->GetSharedMeshData().GetIndexCount(), 3u);
    DeleteObject(copy);
}

TEST_F(MeshTest, UsersHearChangesBoundsAndDeletion)
{
    TestObject* user = NewTestObject(kClassMeshFilter);
    TakeNextRuntimeInstanceID(*user);
    ObjectUserNode node(user);
    // Linking the node into the mesh's user list is what makes the test object a receiver of its
    // messages.
    node.LinkTo(m_Mesh->GetUsers());
    // The message record is shared, so it is emptied before each step to be checked.
    MeshMessages().clear();

    std::vector<Vector3f> positions = Positions(3);
    // The vertex count goes from zero to three, which recomputes the bounds, so the bounds message
    // follows the mesh message.
    ASSERT_TRUE(m_Mesh->SetVertices(positions.data(), 3));
    std::vector<int> ids;
    for (const MeshMessageRecord& record : MeshMessages())
    {
        EXPECT_EQ(record.receiver, user);
        // The message carries the mesh itself, as a pointer stored in an integer.
        EXPECT_EQ(record.value, reinterpret_cast<intptr_t>(m_Mesh));
        ids.push_back(record.messageID);
    }
    EXPECT_EQ(ids, (std::vector<int>{kOnDidModifyMesh.messageID, kOnDidModifyMeshBounds.messageID}));

    MeshMessages().clear();
    // Setting the box by hand touches no vertex data, so the users hear of the bounds and nothing
    // else.
    m_Mesh->SetBounds(AABB(Vector3f::one, Vector3f::one));
    ASSERT_EQ(MeshMessages().size(), 1u);
    EXPECT_EQ(MeshMessages()[0].messageID, kOnDidModifyMeshBounds.messageID);

    MeshMessages().clear();
    DeleteObject(m_Mesh);
    // TearDown must not delete the mesh a second time.
    m_Mesh = nullptr;
    ASSERT_EQ(MeshMessages().size(), 1u);
    EXPECT_EQ(MeshMessages()[0].messageID, kOnDidModifyMeshDelete.messageID);
    // Deleting the mesh also unlinks the node, so it holds no pointer to the dead mesh.
    EXPECT_EQ(node.GetTarget(), nullptr);
    DeleteObject(user);
}

namespace
{
// Counts the callbacks, so a test can tell one notification from a repeated one.
struct RecordingListener : MeshListener
{
    void OnAssetDeleted() override { ++deleted; }
    void OnAssetBoundsChanged() override { ++boundsChanged; }
    int deleted = 0;
    int boundsChanged = 0;
};
} // namespace

TEST_F(MeshTest, ListenersHearBoundsAndDeletion)
{
    RecordingListener listener;
    // Listeners are registered directly with the mesh and are called through virtual methods,
    // without the messages that go to the user list.
    m_Mesh->AddListener(&listener);
    m_Mesh->RecalculateBounds();
    EXPECT_EQ(listener.boundsChanged, 1);
    DeleteObject(m_Mesh);
    m_Mesh = nullptr;
    EXPECT_EQ(listener.deleted, 1);
}

namespace
{
// The list is a function-local static because RecordError is a free function with nowhere else to
// store what it hears. It survives between calls, so a test must empty it before recording.
std::vector<std::pair<std::string, int>>& LoggedErrors()
{
    static std::vector<std::pair<std::string, int>> logged;
    return logged;
}

// Keeps the message text and the instance ID in the last parameter; the other arguments are
// ignored. The text is copied into a std::string, so the entry does not depend on the caller's
// string.
void RecordError(const ScratchString& message, ScratchString&, ScratchString&, int, ScratchString&, int*, unsigned,
                 int instanceID)
{
    LoggedErrors().push_back({std::string(message.c_str()), instanceID});
}

int InstanceIDLoggedWith(const std::string& prefix)
{
    for (const auto& entry : LoggedErrors())
    {
        // Searching backwards from position 0 can match at the very start alone, which makes this
        // a prefix test. The first matching entry wins.
        if (entry.first.rfind(prefix, 0) == 0)
            return entry.second;
    }
    // Returns -1 when nothing matches, because 0 is a real answer: an error logged without an
    // instance ID.
    return -1;
}
} // namespace

TEST_F(MeshTest, ErrorsCarryTheInstanceIDWhereTheTableSays)
{
    std::vector<Vector3f> positions = Positions(65536);
    ASSERT_TRUE(m_Mesh->SetVertices(positions.data(), 3));
    LoggedErrors().clear();
    // From here until the hook is taken out, each of the four refused calls below adds its error
    // to the list.
    SetLogMessageHook(&RecordError);
    ConsoleCapture console;
    m_Mesh->SetVertices(positions.data(), 65536);
    m_Mesh->SetNormals(positions.data(), 2);
    m_Mesh->SetTrianglesChecked(nullptr, 3, 0, kPrimitiveTriangles);
    dynamic_array<uint32_t> out;
    m_Mesh->GetIndices(9, out);
    // The hook is removed before the checks, so later log output no longer reaches the list.
    SetLogMessageHook(nullptr);
    const int id = m_Mesh->GetInstanceID();
    // A non-zero ID is required first, or the expected 0 for the normals error would prove
    // nothing.
    EXPECT_NE(id, 0);
    EXPECT_EQ(InstanceIDLoggedWith("Mesh.vertices is too large."), id);
    // Array size errors carry no instance ID, unlike the other three.
    EXPECT_EQ(InstanceIDLoggedWith("Mesh.normals is out of bounds."), 0);
    EXPECT_EQ(InstanceIDLoggedWith("failed setting triangles."), id);
    EXPECT_EQ(InstanceIDLoggedWith("Failed getting indices."), id);
}

TEST_F(MeshTest, ReserveOnlyAndWholeMeshRangeOptions)
{
    std::vector<Vector3f> positions = Positions(4, 2.0f);
    ASSERT_TRUE(m_Mesh->SetVertices(positions.data(), 4));
    ConsoleCapture console;
    // Reserve: no index check (the pointer may be null), the range grows with zero indices.
    ASSERT_TRUE(m_Mesh->SetTriangles(nullptr, 6, 0, kPrimitiveTriangles,
                                     Mesh::kReserveOnly | Mesh::kWholeMeshRange | Mesh::kIndices16Bit));
    EXPECT_TRUE(console.Text().empty());
    // The six reserved indices read back as zeros, so the caller gets a range of the right size to
    // fill in later.
    EXPECT_EQ(Indices(0), (std::vector<uint32_t>(6, 0)));
    const SubMesh& range = m_Mesh->GetSubMesh(0);
    // Taken from the indices, which are all 0, the range would hold one vertex. The whole-mesh
    // option makes it cover all four and use the mesh's own box.
    EXPECT_EQ(range.firstVertex, 0u);
    EXPECT_EQ(range.vertexCount, 4u);
    EXPECT_EQ(range.localAABB.m_Center, m_Mesh->GetLocalAABB().m_Center);
    // Reserving space still marks the indices as dirty.
    EXPECT_EQ(m_Mesh->GetStateBits() & Mesh::kIndicesDirty, Mesh::kIndicesDirty);
}

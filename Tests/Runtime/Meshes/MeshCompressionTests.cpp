/*
 * Packs meshes and rotation curves into bit vectors, unpacks them again, and checks both the
 * stored bits and the precision that survives. The tests climb from the bit vector itself, which
 * stores integers, floats spread over their range and quaternions, to the mesh record and the
 * curve record that are built of such vectors. Many expected bytes and counts are worked out by
 * hand, so they pin the stored format as well as the round trip. Other tests edit a valid record
 * and expect it to be refused or cut short.
 */
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Meshes/CompressedAnimationCurve.h"
#include "Runtime/Meshes/CompressedMesh.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Tests/Runtime/Meshes/MeshesTestSupport.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
// A plain vector, which EXPECT_EQ can compare and print.
std::vector<uint8_t> Bytes(const PackedBitVector& vector)
{
    return std::vector<uint8_t>(vector.m_Data.begin(), vector.m_Data.end());
}

// Reads the stored items as single floats, 4 bytes apart, from item 0; the count -1 stands for all
// the rest. The fill of -99 makes an item that was not written stand out.
std::vector<float> Floats(const PackedBitVector& vector)
{
    std::vector<float> out(vector.m_NumItems, -99.0f);
    vector.LoadFloats(out.data(), 1, 4, 0, -1);
    return out;
}

// Owns its mesh, so the mesh is deleted also when a failed ASSERT leaves the test early.
class ScopedMesh
{
public:
    ScopedMesh() : m_Mesh(NewMesh()) {}
    ~ScopedMesh() { DeleteObject(m_Mesh); }
    Mesh& operator*() { return *m_Mesh; }
    Mesh* operator->() { return m_Mesh; }

private:
    Mesh* m_Mesh;
};
} // namespace

TEST(PackedBitVector, IntegersPackLeastSignificantBitFirst)
{
    PackedBitVector vector;
    const uint32_t values[] = {0, 5, 3};
    vector.StoreInts(values, 3);
    // The largest value, 5, needs 3 bits. Packed, 5 << 3 = 0x28 and 3 << 6 = 0xC0 make 0xE8, and
    // the ninth bit, a 0, still takes a second byte.
    EXPECT_EQ(3, vector.m_BitSize);
    EXPECT_EQ((std::vector<uint8_t>{0xE8, 0x00}), Bytes(vector));
    uint32_t back[3];
    vector.LoadInts(back);
    EXPECT_EQ(5u, back[1]);
    EXPECT_EQ(3u, back[2]);

    PackedBitVector zeros;
    const uint16_t none[] = {0, 0, 0, 0};
    zeros.StoreInts(none, 4);
    // When all values are 0 no bits are needed, and the item count alone describes them.
    EXPECT_EQ(0, zeros.m_BitSize);
    EXPECT_TRUE(zeros.m_Data.empty());

    PackedBitVector wide;
    const uint16_t indices[] = {65535, 0, 1};
    wide.StoreInts(indices, 3);
    EXPECT_EQ(16, wide.m_BitSize);
}

TEST(PackedBitVector, FloatsQuantiseOverTheirRange)
{
    PackedBitVector vector;
    const float values[] = {0.0f, 0.5f, 1.0f};
    // 2 bits give the steps 0 to 3 over the range 0 to 1. 0.5 falls at 1.5 and is stored as 2, so
    // the byte is 2 << 2 | 3 << 4 = 0x38 and the value reads back as 2 / 3.
    vector.StoreFloats(values, 1, 4, 3, 2, false);
    EXPECT_EQ(2, vector.m_BitSize);
    EXPECT_EQ(1.0f, vector.m_Range);
    EXPECT_EQ((std::vector<uint8_t>{0x38}), Bytes(vector));
    std::vector<float> back = Floats(vector);
    EXPECT_EQ(0.0f, back[0]);
    EXPECT_NEAR(0.6667f, back[1], 0.0001f);
    EXPECT_EQ(1.0f, back[2]);

    PackedBitVector equal;
    const float same[] = {2.5f, 2.5f, 2.5f};
    equal.StoreFloats(same, 1, 4, 3, 8, false);
    // A range of 0 leaves nothing to tell apart: no bits are stored and each item reads back as
    // the start.
    EXPECT_EQ(0, equal.m_BitSize);
    EXPECT_TRUE(equal.m_Data.empty());
    EXPECT_EQ((std::vector<float>{2.5f, 2.5f, 2.5f}), Floats(equal));

    PackedBitVector empty;
    empty.StoreFloats(values, 1, 4, 0, 8, false);
    // With no items there is no smallest value: the start stays at infinity and the bit size as
    // asked.
    EXPECT_EQ(8, empty.m_BitSize);
    EXPECT_EQ(std::numeric_limits<float>::infinity(), empty.m_Start);
    EXPECT_TRUE(Floats(empty).empty());
}

TEST(PackedBitVector, AdjustedBitSizesGrowWithTheRangeAndSaturateAt32)
{
    const float wide[] = {0.0f, 4.0f};
    PackedBitVector level2;
    // The last argument lets the bit size follow the range, one bit for each doubling: a range of
    // 4 adds 2 to the 10, and the 0.25 below takes 2 from the 8.
    level2.StoreFloats(wide, 1, 4, 2, 10, true);
    EXPECT_EQ(12, level2.m_BitSize);

    const float narrow[] = {0.0f, 0.25f};
    PackedBitVector level3;
    level3.StoreFloats(narrow, 1, 4, 2, 8, true);
    EXPECT_EQ(6, level3.m_BitSize);

    const float huge[] = {0.0f, 1.0e9f};
    PackedBitVector saturated;
    saturated.StoreFloats(huge, 1, 4, 2, 16, true);
    // 1e9 is nearly 2 to the power 30, and 16 + 30 would pass the 32 bits an item can have.
    EXPECT_EQ(32, saturated.m_BitSize);
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}), Bytes(saturated));
    EXPECT_EQ(1.0e9f, Floats(saturated)[1]);

    // A tiny range leaves no bits: every item comes back as the start.
    const float tiny[] = {1.0f, 1.001f};
    PackedBitVector none;
    none.StoreFloats(tiny, 1, 4, 2, 8, true);
    // 0.001 is about 2 to the power -10, which would take more than the 8 bits there are; the size
    // stops at 0 instead of going negative.
    EXPECT_EQ(0, none.m_BitSize);
    EXPECT_EQ(1.0f, Floats(none)[1]);
}

TEST(PackedBitVector, LoadersStopAtWhatIsStored)
{
    PackedBitVector vector;
    const float values[] = {0.0f, 1.0f, 2.0f, 3.0f};
    vector.StoreFloats(values, 1, 4, 4, 8, false);
    float out[8];
    std::fill(out, out + 8, -1.0f);
    // Starting at item 2 of 4, two are left of the eight asked for. The return value is the number
    // read, and the rest of out is not touched.
    EXPECT_EQ(2u, vector.LoadFloats(out, 1, 4, 2, 8));
    EXPECT_EQ(-1.0f, out[2]);
    // Four items of 8 bits need 4 bytes. With 3 the whole vector is refused, including the items
    // that still have their data.
    vector.m_Data.resize_uninitialized(3);
    EXPECT_FALSE(vector.IsConsistent());
    EXPECT_EQ(0u, vector.LoadFloats(out, 1, 4, 0, -1));
    vector.m_BitSize = 33;
    EXPECT_FALSE(vector.IsConsistent());
}

// ---- meshes ---------------------------------------------------------------------------------------

TEST(CompressedMesh, NormalsRebuildZAndWeightsKeep31sts)
{
    CompressedMesh compressed;
    const float positions[] = {0, 0, 0, 1, 1, 1};
    compressed.m_Vertices.StoreFloats(positions, 3, 12, 2, 16, false);
    // x and y alone are stored; z is rebuilt from them and the sign, 1 for positive and 0 for
    // negative. For (0.8, 0.8) the squares add up to 1.28, more than 1, so z becomes 0 and the
    // pair is scaled to length 1: 0.7071 each.
    const float normals[] = {0.8f, 0.8f, 0.0f, 0.0f};
    compressed.m_Normals.StoreFloats(normals, 2, 8, 2, 8, false);
    const uint32_t signs[] = {1, 0};
    compressed.m_NormalSigns.StoreInts(signs, 2);
    // Vertex 0: (0.4, 0.3, 0.2, 0.1) packed as 12, 9, 6 with four bones; vertex 1: the single weight 31.
    const uint32_t weights[] = {12, 9, 6, 31};
    // A vertex ends when its weights reach 31 or after three of them. 12 + 9 + 6 = 27 leaves 4 for
    // the fourth, which is not stored but has a bone index, hence four weights and five indices.
    const uint32_t bones[] = {1, 2, 3, 4, 9};
    compressed.m_Weights.StoreInts(weights, 4);
    compressed.m_BoneIndices.StoreInts(bones, 5);

    ScopedMesh mesh;
    ASSERT_TRUE(compressed.UnpackMesh(*mesh));
    ASSERT_EQ(2u, mesh->GetVertexCount());
    const float* n0 = reinterpret_cast<const float*>(mesh->GetVertexData().GetChannelPointer(kShaderChannelNormal, 0));
    EXPECT_NEAR(0.7071f, n0[0], 0.002f);
    EXPECT_NEAR(0.7071f, n0[1], 0.002f);
    EXPECT_EQ(0.0f, n0[2]);
    const float* n1 = reinterpret_cast<const float*>(mesh->GetVertexData().GetChannelPointer(kShaderChannelNormal, 1));
    EXPECT_EQ(-1.0f, n1[2]) << "(0, 0) with sign 0";

    const dynamic_array<BoneInfluence>& skin = mesh->GetBoneWeights();
    ASSERT_EQ(2u, skin.size());
    EXPECT_FLOAT_EQ(12.0f / 31.0f, skin[0].weight[0]);
    EXPECT_FLOAT_EQ(4.0f / 31.0f, skin[0].weight[3]);
    EXPECT_EQ(4, skin[0].boneIndex[3]);
    EXPECT_EQ(1.0f, skin[1].weight[0]);
    EXPECT_EQ(9, skin[1].boneIndex[0]);
    EXPECT_EQ(0.0f, skin[1].weight[1]);
}

TEST(CompressedMesh, PackingSkinSumsTo31)
{
    ScopedMesh mesh;
    const Vector3f positions[3] = {};
    ASSERT_TRUE(mesh->SetVertices(positions, 3));
    // 0.5 x 31 = 15.5 is stored as 15, and the second weight takes the 16 left. A vertex without
    // weights is bound wholly to its first bone, 31 to bone 4. The third vertex stores 12, 9 and
    // 6, its fourth weight following from the sum, but all four bone indices.
    const BoneInfluence skin[3] = {
        {{0.5f, 0.5f, 0, 0}, {3, 7, 0, 0}},
        {{0, 0, 0, 0}, {4, 0, 0, 0}},
        {{0.4f, 0.3f, 0.2f, 0.1f}, {1, 2, 3, 4}},
    };
    mesh->SetBoneWeights(skin, 3);
    CompressedMesh compressed;
    compressed.PackMesh(*mesh, GetMeshCompressionBits(2));
    std::vector<uint32_t> weights(compressed.m_Weights.m_NumItems);
    std::vector<uint32_t> bones(compressed.m_BoneIndices.m_NumItems);
    compressed.m_Weights.LoadInts(weights.data());
    compressed.m_BoneIndices.LoadInts(bones.data());
    EXPECT_EQ((std::vector<uint32_t>{15, 16, 31, 12, 9, 6}), weights);
    EXPECT_EQ((std::vector<uint32_t>{3, 7, 4, 1, 2, 3, 4}), bones);
}

TEST(CompressedMesh, WholeMeshRoundTripsWithinTheLevelsPrecision)
{
    ScopedMesh mesh;
    std::vector<Vector3f> positions, normals;
    std::vector<Vector4f> tangents;
    std::vector<float> uv;
    std::vector<ColorRGBA> colors;
    std::vector<uint32_t> indices;
    for (uint32_t i = 0; i < 100; ++i)
    {
        const float a = float(i) * 0.1f;
        positions.push_back(Vector3f(std::cos(a) * 10, float(i) * 0.05f, std::sin(a) * 10));
        normals.push_back(Vector3f(std::cos(a), 0, std::sin(a)));
        tangents.push_back(Vector4f(-std::sin(a), 0, std::cos(a), i % 2 ? 1.0f : -1.0f));
        uv.insert(uv.end(), {float(i) / 100.0f, 0.5f});
        colors.push_back(ColorRGBA(float(i) / 100.0f, 0.5f, 0.25f, 1.0f));
        // From the third vertex on, each closes a triangle with the two before it: 98 triangles,
        // 294 indices.
        if (i >= 2)
            indices.insert(indices.end(), {i - 2, i - 1, i});
    }
    ASSERT_TRUE(mesh->SetVertices(positions.data(), 100));
    ASSERT_TRUE(mesh->SetNormals(normals.data(), 100));
    ASSERT_TRUE(mesh->SetTangents(tangents.data(), 100));
    ASSERT_TRUE(mesh->SetUV(0, uv.data(), 100));
    ASSERT_TRUE(mesh->SetColors(colors.data(), 100));
    ASSERT_TRUE(mesh->SetTrianglesChecked(indices.data(), uint32_t(indices.size()), 0, kPrimitiveTriangles));

    CompressedMesh compressed;
    compressed.PackMesh(*mesh, GetMeshCompressionBits(7)); // above 3 packs as 3
    EXPECT_EQ(10, compressed.m_Vertices.m_BitSize);
    // The low four bits describe the first UV set; 5 is what a set with two floats per vertex
    // gives.
    EXPECT_EQ(0x4u | 0x1u, compressed.m_UVInfo & 0xF);
    ScopedMesh back;
    ASSERT_TRUE(compressed.UnpackMesh(*back));
    ASSERT_EQ(100u, back->GetVertexCount());
    std::vector<Vector3f> out(100);
    ASSERT_TRUE(back->ExtractVertices(out.data(), 100));
    // The coordinates run from about -10 to 10, and 10 bits split that range of 20 into 1023
    // steps; the tolerance is one such step.
    for (uint32_t i = 0; i < 100; ++i)
        EXPECT_NEAR(positions[i].x, out[i].x, 20.0f / 1023.0f) << i;
    const float* t = reinterpret_cast<const float*>(back->GetVertexData().GetChannelPointer(kShaderChannelTangent, 1));
    // Odd vertices were given w = 1, so vertex 1 shows that the sign of w is kept.
    EXPECT_EQ(1.0f, t[3]);
    EXPECT_NEAR(tangents[1].z, t[2], 0.05f);
    EXPECT_EQ(kChannelFormatColor, back->GetVertexData().GetChannel(kShaderChannelColor).format);
    // Sub-meshes are stored plain beside the record; the index buffer comes back whole.
    const SharedMeshData& shared = back->GetSharedMeshData();
    ASSERT_EQ(indices.size(), shared.GetIndexCount());
    for (size_t i = 0; i < indices.size(); ++i)
        EXPECT_EQ(indices[i], shared.GetIndices()[i]);
}

TEST(CompressedMesh, ColoursOutsideZeroToOneStayFloat)
{
    ScopedMesh mesh;
    const Vector3f positions[2] = {};
    ASSERT_TRUE(mesh->SetVertices(positions, 2));
    // 1.5 does not fit the packed colour format, so the whole channel must stay float, the second
    // colour included.
    const ColorRGBA colors[2] = {ColorRGBA(1.5f, 0, 0, 1), ColorRGBA(0, 0, 0, 1)};
    ASSERT_TRUE(mesh->SetColors(colors, 2));
    CompressedMesh compressed;
    compressed.PackMesh(*mesh, GetMeshCompressionBits(1));
    ScopedMesh back;
    ASSERT_TRUE(compressed.UnpackMesh(*back));
    EXPECT_EQ(kChannelFormatFloat, back->GetVertexData().GetChannel(kShaderChannelColor).format);
}

// Each case breaks one part of a record that otherwise describes two vertices. The target mesh
// starts with four, so a count still at 4 afterwards shows that the record was refused before the
// geometry was replaced.
TEST(CompressedMesh, InconsistentRecordsAreRefused)
{
    struct Case
    {
        const char* what;
        void (*edit)(CompressedMesh&);
    } cases[] = {
        {"7 position items",
         [](CompressedMesh& c) {
             // Three floats make a position, so seven cannot be split into whole vertices.
             const float p[7] = {1, 2, 3, 4, 5, 6, 7};
             c.m_Vertices = PackedBitVector();
             c.m_Vertices.StoreFloats(p, 1, 4, 7, 8, false);
         }},
        {"wrong normal sign count", [](CompressedMesh& c) { c.m_NormalSigns.m_NumItems = 1; }},
        {"short data", [](CompressedMesh& c) { c.m_Vertices.m_Data.resize_uninitialized(1); }},
        {"bit size above 32", [](CompressedMesh& c) { c.m_Triangles.m_BitSize = 40; }},
        {"uv fewer than the channels need", [](CompressedMesh& c) { c.m_UVInfo = 0x5 | 0x50; }},
        {"weights past the vertices",
         [](CompressedMesh& c) {
             // Each 31 completes a vertex, so these weights describe three where the record has
             // two.
             const uint32_t w[] = {31, 31, 31};
             const uint32_t b[] = {0, 0, 0};
             c.m_Weights.StoreInts(w, 3);
             c.m_BoneIndices.StoreInts(b, 3);
         }},
        {"too few bone indices",
         [](CompressedMesh& c) {
             // 10 + 10 + 10 = 30 falls short of 31, so a fourth weight of 1 is implied, and the
             // index of its bone is missing.
             const uint32_t w[] = {10, 10, 10};
             const uint32_t b[] = {0, 0, 0};
             c.m_Weights.StoreInts(w, 3);
             c.m_BoneIndices.StoreInts(b, 3);
         }},
        {"huge zero-bit index count", [](CompressedMesh& c) { c.m_Triangles.m_NumItems = 0xFFFFFFF0u; }},
    };
    // In the zero-bit case the items need no data, so the data size cannot expose the count
    // 0xFFFFFFF0; the count itself has to be refused.
    for (const Case& c : cases)
    {
        CompressedMesh compressed;
        const float positions[6] = {0, 0, 0, 1, 1, 1};
        compressed.m_Vertices.StoreFloats(positions, 3, 12, 2, 16, false);
        const float uv[4] = {0, 0.5f, 1, 0};
        compressed.m_UV.StoreFloats(uv, 4, 16, 1, 8, true);
        // One UV set of two floats, so the two vertices use up all four values; the uv case above
        // declares a second set, which would need four more.
        compressed.m_UVInfo = 0x5;
        const float normals[4] = {0, 0, 0, 0};
        compressed.m_Normals.StoreFloats(normals, 2, 8, 2, 8, false);
        const uint32_t signs[2] = {1, 1};
        compressed.m_NormalSigns.StoreInts(signs, 2);
        c.edit(compressed);

        ScopedMesh mesh;
        const Vector3f before[4] = {};
        ASSERT_TRUE(mesh->SetVertices(before, 4));
        ConsoleCapture console;
        EXPECT_FALSE(compressed.UnpackMesh(*mesh)) << c.what;
        EXPECT_NE(std::string::npos, console.Text().find("Corrupt compressed mesh")) << c.what;
        EXPECT_EQ(4u, mesh->GetVertexCount()) << c.what << ": the mesh keeps its geometry";
    }
}

TEST(CompressedMesh, NoPositionsAndNoLayoutWordGiveAnEmptyMeshWithASecondUVSet)
{
    CompressedMesh compressed;
    ScopedMesh mesh;
    ASSERT_TRUE(compressed.UnpackMesh(*mesh));
    EXPECT_EQ(0u, mesh->GetVertexCount());
    // m_UVInfo is left as constructed, and the mesh still declares its second UV channel and no
    // other.
    EXPECT_EQ(1u << kShaderChannelTexCoord1, mesh->GetAvailableChannels());
}

// ---- rotation curves -----------------------------------------------------------------------------

namespace
{
uint32_t QuaternionHeader(const PackedBitVector& values, uint32_t index)
{
    // Each quaternion takes 4 bytes. Its low three bits tell which component was left out, 0 to 3,
    // plus 4 when that component was negative.
    return values.m_Data[index * 4] & 7;
}

// Equal in and out slopes let the curve use the shorter slope form, and the differing infinity
// modes 1 and 2 would show a swap.
QuaternionCurve MakeCurve(const std::vector<float>& times)
{
    QuaternionCurve curve;
    curve.path = "Diver/Arm";
    for (float time : times)
    {
        KeyframeQuaternion key;
        key.time = time;
        key.value = Quaternionf::identity();
        key.inSlope = Quaternionf(0.1f, 0, 0, 0);
        key.outSlope = key.inSlope;
        curve.curve.GetKeysForRead().push_back(key);
    }
    curve.curve.SetPreInfinity(1);
    curve.curve.SetPostInfinity(2);
    return curve;
}
} // namespace

TEST(CompressedAnimationCurve, QuaternionsPackIntoThirtyTwoBits)
{
    PackedBitVector values;
    const float q[8] = {0, 0, 0, 1, 0, 0, 0, -1};
    values.StoreQuaternions(q, 2);
    ASSERT_EQ(8u, values.m_Data.size());
    EXPECT_EQ(3u, QuaternionHeader(values, 0));
    EXPECT_EQ(7u, QuaternionHeader(values, 1));
    float back[8];
    values.LoadQuaternions(back);
    // The three kept components get 9, 10 and 10 bits beside the 3-bit header. No step falls on 0:
    // with 9 bits it is stored as 255 and reads 255 / 255.5 - 1 = -0.00196, with 10 bits 511 /
    // 511.5 - 1 = -0.00098. w is then rebuilt from the unit length.
    EXPECT_NEAR(-0.00196f, back[0], 0.00001f);
    EXPECT_NEAR(-0.00098f, back[1], 0.00001f);
    EXPECT_NEAR(0.999997f, back[3], 0.000001f);
    EXPECT_LT(back[7], -0.99f);
}

TEST(CompressedAnimationCurve, TimesKeepWholeHundredths)
{
    struct Case
    {
        std::vector<float> times;
        std::vector<uint32_t> items;
        std::vector<float> back;
    } cases[] = {
        {{0.0f, 0.5f, 1.25f}, {0, 50, 75}, {0.0f, 0.5f, 1.25f}},
        {{-0.5f, 0.0f, 1.0f}, {0, 50, 100}, {0.0f, 0.5f, 1.5f}},
        {{0.129f}, {12}, {0.12f}},
    };
    for (const Case& c : cases)
    {
        CompressedAnimationCurve compressed;
        compressed.CompressCurve(MakeCurve(c.times));
        std::vector<uint32_t> items(compressed.m_Times.m_NumItems);
        compressed.m_Times.LoadInts(items.data());
        EXPECT_EQ(c.items, items);
        QuaternionCurve back;
        compressed.DecompressCurve(back);
        ASSERT_EQ(c.back.size(), back.curve.GetKeys().size());
        for (size_t i = 0; i < c.back.size(); ++i)
            EXPECT_FLOAT_EQ(c.back[i], back.curve.GetKeys()[i].time);
        EXPECT_EQ("Diver/Arm", std::string(back.path.c_str()));
        EXPECT_EQ(1, back.curve.GetPreInfinity());
        EXPECT_EQ(2, back.curve.GetPostInfinity());
    }
}

TEST(CompressedAnimationCurve, SlopesStoreFourOrEightPerKey)
{
    QuaternionCurve curve = MakeCurve({0.0f, 1.0f});
    CompressedAnimationCurve same;
    same.CompressCurve(curve);
    // Four floats per key suffice while the out slopes equal the in slopes. One key that differs,
    // as below, makes both keys store the two slopes: 2 x 8 = 16.
    EXPECT_EQ(8u, same.m_Slopes.m_NumItems);

    curve.curve.GetKeysForRead()[1].outSlope = Quaternionf(0, 0, 0.5f, 0);
    CompressedAnimationCurve different;
    different.CompressCurve(curve);
    EXPECT_EQ(16u, different.m_Slopes.m_NumItems);
    QuaternionCurve back;
    different.DecompressCurve(back);
    ASSERT_EQ(2u, back.curve.GetKeys().size());
    EXPECT_NEAR(0.5f, back.curve.GetKeys()[1].outSlope.z, 0.01f);
    EXPECT_NEAR(0.1f, back.curve.GetKeys()[0].outSlope.x, 0.01f);

    // All slopes equal: 0 bits, every slope reads back as that value.
    QuaternionCurve flat = MakeCurve({0.0f, 1.0f});
    for (KeyframeQuaternion& key : flat.curve.GetKeysForRead())
        key.inSlope = key.outSlope = Quaternionf(0.25f, 0.25f, 0.25f, 0.25f);
    CompressedAnimationCurve zero;
    zero.CompressCurve(flat);
    EXPECT_EQ(0, zero.m_Slopes.m_BitSize);
    zero.DecompressCurve(back);
    EXPECT_EQ(0.25f, back.curve.GetKeys()[1].inSlope.w);
}

TEST(CompressedAnimationCurve, DisagreeingCountsAreCutToTheShortest)
{
    CompressedAnimationCurve compressed;
    compressed.CompressCurve(MakeCurve({0.0f, 1.0f, 2.0f}));
    compressed.m_Values.m_NumItems = 2;
    QuaternionCurve back;
    compressed.DecompressCurve(back);
    EXPECT_EQ(2u, back.curve.GetKeys().size());

    // The values are whole again, but slopes without data cannot be read, so no key is produced at
    // all.
    compressed.m_Values.m_NumItems = 3;
    compressed.m_Slopes.m_NumItems = 5;
    compressed.m_Slopes.m_Data.clear();
    compressed.DecompressCurve(back);
    EXPECT_EQ(0u, back.curve.GetKeys().size()) << "slope data shorter than its items";

    CompressedAnimationCurve huge;
    huge.CompressCurve(MakeCurve({0.0f}));
    // At 4 bytes each this count needs exactly 2 to the power 32 bytes, which is 0 in 32 bits. The
    // single time still limits the curve to one key.
    huge.m_Values.m_NumItems = 0x40000000u;
    huge.DecompressCurve(back);
    EXPECT_EQ(1u, back.curve.GetKeys().size());
}

TEST(CompressedMesh, SkinnedMeshRoundTrips)
{
    ScopedMesh mesh;
    const Vector3f positions[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(1, 1, 0)};
    const BoneInfluence skin[4] = {{{1, 0, 0, 0}, {0, 0, 0, 0}},
                                   {{0.5f, 0.5f, 0, 0}, {0, 1, 0, 0}},
                                   {{1, 0, 0, 0}, {1, 0, 0, 0}},
                                   {{0.4f, 0.3f, 0.2f, 0.1f}, {0, 1, 0, 1}}};
    ASSERT_TRUE(mesh->SetVertices(positions, 4));
    mesh->SetBoneWeights(skin, 4);
    CompressedMesh compressed;
    compressed.PackMesh(*mesh, GetMeshCompressionBits(1));
    EXPECT_TRUE(compressed.CountsAgree());
    ScopedMesh back;
    ASSERT_TRUE(compressed.UnpackMesh(*back));
    const dynamic_array<BoneInfluence>& out = back->GetBoneWeights();
    ASSERT_EQ(4u, out.size());
    // The halves are stored as 15 and 16, so the second weight reads 16 / 31. The fourth bone
    // index of vertex 3 comes back because it is stored even though its weight is implied.
    EXPECT_FLOAT_EQ(16.0f / 31.0f, out[1].weight[1]);
    EXPECT_EQ(1, out[3].boneIndex[3]);
}

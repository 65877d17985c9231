/*
 * Checks that a mesh survives being stored and read back, and that stored data which contradicts
 * itself is refused. Meshes come from the fixture, their bytes from the real writer, from
 * BuildMeshImage or from small structs that imitate other layouts, and they go back in through the
 * streamed, swapped or type-tree-driven read. Results are compared as geometry, exact bytes or
 * captured console text. In a type-tree-driven read the tree must describe the very bytes
 * supplied, and Begin and InitRead come before TransferSafeRead, with EndRead last.
 */
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Meshes/MeshSerializeTraits.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Vector2.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Tests/Runtime/Meshes/MeshTransferTestSupport.h"
#include "Tests/Runtime/Meshes/MeshesTestSupport.h"
#include "Tests/Runtime/Serialization/SerializationTestSupport.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
// The fixture owns the meshes it hands out and deletes them in TearDown, so a test must not delete
// one itself.
class MeshTransferTest : public testing::Test
{
protected:
    void TearDown() override
    {
        for (Mesh* mesh : m_Meshes)
            DeleteObject(mesh);
    }
    Mesh& Make()
    {
        // The vector holds pointers, so references returned earlier stay valid when a later call
        // makes it grow.
        m_Meshes.push_back(NewMesh());
        return *m_Meshes.back();
    }
    // Six vertices with positions, normals, two UV sets and colours; two triangle sub-meshes; one
    // blend shape of two frames; two bones.
    Mesh& MakeFull()
    {
        Mesh& mesh = Make();
        mesh.SetName("full");
        std::vector<Vector3f> positions, normals;
        std::vector<float> uv, uv1;
        std::vector<PackedColorRGBA> colors;
        std::vector<BoneInfluence> skin;
        for (uint32_t i = 0; i < 6; ++i)
        {
            // Each vertex gets its own position, so a mixed-up order shows: vertex 5 is (5, 2.5,
            // -5). The compression test relies on these values.
            positions.push_back(Vector3f(float(i), float(i) * 0.5f, -float(i)));
            normals.push_back(Vector3f(0, i % 2 ? 1.0f : -1.0f, 0));
            uv.insert(uv.end(), {float(i) / 6.0f, 1.0f - float(i) / 6.0f});
            uv1.insert(uv1.end(), {0.25f, float(i)});
            colors.push_back(PackedColorRGBA(uint8_t(i * 40), 10, 200, 255));
            skin.push_back(BoneInfluence{{0.75f, 0.25f, 0, 0}, {0, 1, 0, 0}});
        }
        EXPECT_TRUE(mesh.SetVertices(positions.data(), 6));
        EXPECT_TRUE(mesh.SetNormals(normals.data(), 6));
        EXPECT_TRUE(mesh.SetUV(0, uv.data(), 6));
        EXPECT_TRUE(mesh.SetUV(1, uv1.data(), 6));
        EXPECT_TRUE(mesh.SetColors32(colors.data(), 6));
        // The second sub-mesh has to exist before triangles are assigned to sub-mesh 1 below.
        mesh.SetSubMeshCount(2, false);
        const uint32_t first[] = {0, 1, 2, 2, 1, 3};
        const uint32_t second[] = {3, 4, 5};
        EXPECT_TRUE(mesh.SetTrianglesChecked(first, 6, 0, kPrimitiveTriangles));
        EXPECT_TRUE(mesh.SetTrianglesChecked(second, 3, 1, kPrimitiveTriangles));
        mesh.SetBoneWeights(skin.data(), 6);
        BlendShapeData& shapes = mesh.GetBlendShapeData();
        // Both records move vertex 2, by 1 and by 2 along y, and each belongs to a frame of its
        // own.
        shapes.vertices.push_back(BlendShapeVertex{Vector3f(0, 1, 0), Vector3f::zero, Vector3f::zero, 2});
        shapes.vertices.push_back(BlendShapeVertex{Vector3f(0, 2, 0), Vector3f::zero, Vector3f::zero, 2});
        // A frame is given as first record and record count: the first frame uses record 0, the
        // second record 1. The channel below then spans frames 0 and 1.
        shapes.shapes.push_back(MeshBlendShape{0, 1, true, false});
        shapes.shapes.push_back(MeshBlendShape{1, 1, false, true});
        shapes.channels.push_back(MeshBlendShapeChannel{"smile", 77, 0, 2});
        // There is one weight per frame, and weights must rise within a channel: the read refuses
        // two equal ones, as the corrupt-data test shows.
        shapes.fullWeights.push_back(50.0f);
        shapes.fullWeights.push_back(100.0f);
        return mesh;
    }

    std::vector<Mesh*> m_Meshes;
};

// Gathers one channel vertex by vertex, so two meshes compare equal even if their streams, offsets
// or strides differ. Padding between channels is left out.
std::vector<uint8_t> ChannelBytes(const Mesh& mesh, int channel)
{
    const VertexData& data = mesh.GetVertexData();
    std::vector<uint8_t> out;
    const uint32_t size = data.GetChannel(channel).GetByteSize();
    for (uint32_t v = 0; v < data.GetVertexCount(); ++v)
    {
        const uint8_t* p = data.GetChannelPointer(channel, v);
        out.insert(out.end(), p, p + size);
    }
    return out;
}

// Compares vertex channels, indices, sub-mesh ranges and skin bit for bit, so it suits lossless
// paths. Names, bounds and blend shapes are left to the calling test. An ASSERT that fails here
// returns from this helper, not from the test that called it.
void ExpectSameGeometry(const Mesh& a, const Mesh& b)
{
    ASSERT_EQ(a.GetVertexCount(), b.GetVertexCount());
    EXPECT_EQ(a.GetAvailableChannels(), b.GetAvailableChannels());
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        if (a.GetVertexData().HasChannel(c))
        {
            EXPECT_EQ(ChannelBytes(a, c), ChannelBytes(b, c)) << "channel " << c;
        }
    }
    const SharedMeshData& x = a.GetSharedMeshData();
    const SharedMeshData& y = b.GetSharedMeshData();
    EXPECT_EQ(std::vector<uint8_t>(x.m_IndexBuffer.begin(), x.m_IndexBuffer.end()),
              std::vector<uint8_t>(y.m_IndexBuffer.begin(), y.m_IndexBuffer.end()));
    ASSERT_EQ(x.m_SubMeshes.size(), y.m_SubMeshes.size());
    for (size_t i = 0; i < x.m_SubMeshes.size(); ++i)
    {
        EXPECT_EQ(x.m_SubMeshes[i].firstByte, y.m_SubMeshes[i].firstByte);
        EXPECT_EQ(x.m_SubMeshes[i].indexCount, y.m_SubMeshes[i].indexCount);
        EXPECT_EQ(x.m_SubMeshes[i].vertexCount, y.m_SubMeshes[i].vertexCount);
    }
    ASSERT_EQ(x.m_Skin.size(), y.m_Skin.size());
    // An empty array may have no storage to point at, so memcmp runs only when there are
    // influences.
    if (!x.m_Skin.empty())
    {
        EXPECT_EQ(0, std::memcmp(x.m_Skin.data(), y.m_Skin.data(), x.m_Skin.size() * sizeof(BoneInfluence)));
    }
}

// Describes the state a refused read leaves: no vertices or indices, but still one sub-mesh, with
// an index count of 0. A mesh with no sub-meshes at all does not count as empty here.
bool IsEmptyMesh(const Mesh& mesh)
{
    return mesh.GetVertexCount() == 0 && mesh.GetSubMeshCount() == 1 && mesh.GetSubMesh(0).indexCount == 0 &&
           mesh.GetSharedMeshData().m_IndexBuffer.empty();
}
} // namespace

TEST_F(MeshTransferTest, StreamedRoundTripKeepsEveryField)
{
    Mesh& source = MakeFull();
    std::vector<uint8_t> bytes = WriteMeshStreamed(source, kNoTransferFlags);
    Mesh& copy = Make();
    // Success also means that the reader stopped exactly at the last byte, so writer and reader
    // agree on the length of the whole mesh.
    ASSERT_TRUE(ReadMeshStreamed(copy, bytes));
    EXPECT_STREQ("full", copy.GetName());
    ExpectSameGeometry(source, copy);
    const BlendShapeData& shapes = copy.GetBlendShapeData();
    ASSERT_EQ(1u, shapes.channels.size());
    EXPECT_EQ("smile", std::string(shapes.channels[0].name.c_str()));
    EXPECT_EQ(2u, shapes.shapes.size());
    EXPECT_TRUE(shapes.shapes[1].hasTangents);
    EXPECT_EQ(100.0f, shapes.fullWeights[1]);
    EXPECT_EQ(source.GetLocalAABB().m_Extent, copy.GetLocalAABB().m_Extent);
    EXPECT_EQ(3, copy.GetStateBits() & 3) << "both dirty bits: the device buffers are rebuilt";
}

TEST_F(MeshTransferTest, RecordByteImagesHaveTheirStoredSizes)
{
    dynamic_array<SubMesh> subMeshes(kMemTempAlloc);
    dynamic_array<BlendShapeVertex> vertices(kMemTempAlloc);
    dynamic_array<MeshBlendShape> shapes(kMemTempAlloc);
    subMeshes.ResizeWithValue(1, SubMesh{});
    vertices.ResizeWithValue(1, BlendShapeVertex{});
    shapes.ResizeWithValue(1, MeshBlendShape{});
    // Each array is stored as a 4-byte count followed by its records, so one sub-mesh gives 48
    // bytes. BuildMeshImage writes the same record sizes by hand and has to change along with
    // them.
    EXPECT_EQ(4u + 44u, WriteStreamed(subMeshes).size());
    EXPECT_EQ(4u + 40u, WriteStreamed(vertices).size());
    EXPECT_EQ(4u + 12u, WriteStreamed(shapes).size());

    // Rows are streamed: element (row 0, column 1) comes second.
    Matrix4x4f matrix;
    // Every element holds its own memory index. Get(0, 1) is expected to be 4, so memory runs
    // column by column while the stream runs row by row.
    for (int i = 0; i < 16; ++i)
        matrix.m_Data[i] = float(i);
    std::vector<uint8_t> bytes = WriteStreamed(matrix);
    ASSERT_EQ(64u, bytes.size());
    float second;
    std::memcpy(&second, bytes.data() + 4, 4);
    EXPECT_EQ(matrix.Get(0, 1), second);
    EXPECT_EQ(4.0f, second);
}

TEST_F(MeshTransferTest, TypeTreeHasVersionsAlignmentAndFlags)
{
    Mesh& mesh = MakeFull();
    TypeTree tree;
    // The tree is generated from a mesh object without writing any data; the checks below look at
    // the version, size and flags of single nodes.
    GenerateObjectTypeTree(mesh, tree, kNoTransferFlags);
    EXPECT_EQ(8, tree.Root().Node().m_Version);
    EXPECT_EQ(2, tree.Root().FindDescendant("m_SubMeshes.Array.data").Node().m_Version);
    EXPECT_EQ(44, tree.Root().FindDescendant("m_SubMeshes.Array.data").Node().m_ByteSize);
    EXPECT_NE(0u, tree.Root().FindDescendant("m_KeepIndices").Node().m_MetaFlag & kMetaAlignAfter);
    EXPECT_NE(0u, tree.Root().FindDescendant("m_IndexBuffer.Array").Node().m_MetaFlag & kMetaAlignAfter);
    EXPECT_NE(0u, tree.Root().FindDescendant("m_LocalAABB.m_Center.x").Node().m_MetaFlag & 0x200000u);
    EXPECT_STREQ("TypelessData", tree.Root().FindDescendant("m_VertexData.m_DataSize").TypeName());
    EXPECT_STREQ("PackedBitVector", tree.Root().FindDescendant("m_CompressedMesh.m_Weights").TypeName());
    // The integer form of a packed vector has no m_Range node, which is why the hand-made image
    // writes it without floats.
    EXPECT_TRUE(tree.Root().FindDescendant("m_CompressedMesh.m_Weights.m_Range").IsEnd()) << "integer form";
    EXPECT_NE(0u, tree.Root().FindDescendant("m_MeshUsageFlags").Node().m_MetaFlag & 1u);

    // The tree never depends on the data.
    Mesh& compressed = MakeFull();
    TypeTree other;
    GenerateObjectTypeTree(compressed, other, kNoTransferFlags);
    EXPECT_EQ(tree.GetNodeCount(), other.GetNodeCount());
}

TEST_F(MeshTransferTest, TypeTreeDrivenReadMatchesTheStreamedOne)
{
    Mesh& source = MakeFull();
    TypeTree tree;
    // The tree comes from the same mesh and flags as the bytes, so it describes their layout
    // exactly. The reader finds fields through it, yet the result must equal the source just as in
    // the streamed round trip.
    GenerateObjectTypeTree(source, tree, kNoTransferFlags);
    std::vector<uint8_t> bytes = WriteMeshStreamed(source, kNoTransferFlags);
    Mesh& copy = Make();
    ByteVectorCacher cacher(bytes);
    SafeReader reader;
    reader.Begin(tree.Root(), 0, bytes.size(), kNoTransferFlags, kMemBaseObject).InitRead(cacher, 0, bytes.size());
    copy.TransferSafeRead(reader);
    EXPECT_FALSE(reader.GetCachedReader().HasFailed());
    reader.GetCachedReader().EndRead();
    ExpectSameGeometry(source, copy);
}

TEST_F(MeshTransferTest, CompressedMeshWritesEmptyPlainFieldsAndCopiesGoPlain)
{
    Mesh& mesh = MakeFull();
    mesh.SetBoneWeights(nullptr, 0);
    std::vector<uint8_t> plain = WriteMeshStreamed(mesh, kNoTransferFlags);
    // Name 8, sub-meshes 4 + 2 x 44, blend shapes 4 + 2 x 40, 4 + 2 x 12, 4 + 24, 4 + 8, bind poses 4,
    // hashes 4, root hash 4.
    const size_t levelOffset = 264;
    // This is the byte of the compression level. It shares its 4-byte word with three other single
    // bytes, so the plain fields start at 268.
    ASSERT_EQ(0, plain[levelOffset]);

    mesh.SetMeshCompression(2);
    std::vector<uint8_t> compressed = WriteMeshStreamed(mesh, kNoTransferFlags);
    const size_t plainStart = levelOffset + 4;
    // With no indices or skin to store, the words sit at fixed places: four zero counts, the table
    // count 8, eight table entries in words 5 to 12 and the data size in word 13. Word 14 then
    // opens the compressed record with 18 items, 6 vertices times 3 components.
    uint32_t words[15];
    std::memcpy(words, compressed.data() + plainStart, sizeof(words));
    EXPECT_EQ(0u, words[0]) << "index bytes";
    EXPECT_EQ(0u, words[1]) << "skin";
    EXPECT_EQ(0u, words[2]) << "channel set";
    EXPECT_EQ(0u, words[3]) << "vertex count";
    EXPECT_EQ(8u, words[4]) << "channel table";
    for (int i = 5; i < 14; ++i)
        EXPECT_EQ(0u, words[i]) << "channel table and data size, word " << i;
    EXPECT_EQ(18u, words[14]) << "position items";

    // The copy keeps the level but stores plain, with ten empty packed vectors.
    std::vector<uint8_t> copy = WriteMeshStreamed(mesh, kTransferCloning);
    // Patching the level byte makes the plain image the exact expectation, so the comparison
    // proves that a cloned mesh differs from the uncompressed one in that byte alone.
    plain[levelOffset] = 2;
    EXPECT_EQ(plain, copy);

    Mesh& reread = Make();
    ASSERT_TRUE(ReadMeshStreamed(reread, compressed));
    ASSERT_EQ(6u, reread.GetVertexCount());
    Vector3f positions[6];
    ASSERT_TRUE(reread.ExtractVertices(positions, 6));
    // Packed positions lose precision, so they are compared with a tolerance; index and sub-mesh
    // counts must still match exactly.
    EXPECT_NEAR(5.0f, positions[5].x, 0.001f);
    EXPECT_NEAR(-3.0f, positions[3].z, 0.001f);
    EXPECT_EQ(mesh.GetSharedMeshData().m_IndexBuffer.size(), reread.GetSharedMeshData().m_IndexBuffer.size());
    EXPECT_EQ(2u, reread.GetSubMeshCount());

    Mesh& cloned = Make();
    // The clone is read with the flag it was written with. It holds plain data, so the exact
    // comparison applies again.
    ASSERT_TRUE(ReadMeshStreamed(cloned, copy, kTransferCloning));
    ExpectSameGeometry(mesh, cloned);
}

TEST_F(MeshTransferTest, OtherByteOrderReadsIndicesAndVerticesBack)
{
    StoredMeshFields fields;
    // The first index is 1 because 0 looks the same in both byte orders. Left unswapped, it would
    // read as 256.
    fields.indices = {1, 0, 2};
    std::vector<uint8_t> image = BuildMeshImage(fields, true);
    Mesh& mesh = Make();
    ASSERT_TRUE(ReadMeshSwapped(mesh, image));
    ASSERT_EQ(3u, mesh.GetSharedMeshData().GetIndexCount());
    EXPECT_EQ(1, mesh.GetSharedMeshData().GetIndices()[0]) << "stored as 0x00 0x01";
    Vector3f positions[3];
    ASSERT_TRUE(mesh.ExtractVertices(positions, 3));
    EXPECT_EQ(Vector3f(1, 0, 0), positions[1]);

    // Reading the same fields in the native order gives a reference mesh, so the whole geometry is
    // compared and not just the samples above.
    Mesh& plain = Make();
    ASSERT_TRUE(ReadMeshStreamed(plain, BuildMeshImage(fields, false)));
    ExpectSameGeometry(plain, mesh);
}

TEST_F(MeshTransferTest, OlderChannelTablesAreTakenOver)
{
    {
        // Six entries: colour bytes stored with 3 components read as 4; the sixth is the tangent.
        StoredMeshFields fields;
        // A table entry is stream, offset, format and dimension. Position takes bytes 0 to 11,
        // colour 12 to 15 and tangent 16 to 31, so a vertex is 32 bytes, or 8 floats. The old set
        // 0x25 must come back as 0x85, because the tangent moves from bit 5 to bit 7.
        fields.channels = 0x1 | 0x4 | 0x20;
        fields.table = {{0, 0, 0, 3}, {}, {0, 12, 2, 3}, {}, {}, {0, 16, 0, 4}};
        fields.vertexFloats.assign(3 * 8, 0.0f);
        Mesh& mesh = Make();
        ASSERT_TRUE(ReadMeshStreamed(mesh, BuildMeshImage(fields, false)));
        EXPECT_EQ(4, mesh.GetVertexData().GetChannel(kShaderChannelColor).dimension);
        EXPECT_EQ(4, mesh.GetVertexData().GetChannel(kShaderChannelTangent).dimension);
        EXPECT_EQ(0x1u | 0x4u | 0x80u, mesh.GetAvailableChannels());
    }
    {
        // No entries: the channel set is renumbered (old bit 5 is the tangent).
        StoredMeshFields fields;
        // Without a table the layout follows from the channel set: 3 position floats and 4 tangent
        // floats make the 7 per vertex. Bit 5 becomes bit 7, so 0x21 turns into 0x81.
        fields.channels = 0x1 | 0x20;
        fields.table.clear();
        fields.vertexFloats.assign(3 * 7, 0.0f);
        Mesh& mesh = Make();
        ASSERT_TRUE(ReadMeshStreamed(mesh, BuildMeshImage(fields, false)));
        EXPECT_EQ(0x81u, mesh.GetAvailableChannels());
    }
    {
        StoredMeshFields fields;
        // The table shrinks from eight entries to five, a count the reader does not know. It
        // reports this and takes over no channels. The indices are removed as well, so none can
        // point past the vertices.
        fields.table.resize(5);
        fields.indices.clear();
        fields.subMeshes = {{0, 0, 0, 0, 0}};
        ConsoleCapture console;
        Mesh& mesh = Make();
        ReadMeshStreamed(mesh, BuildMeshImage(fields, false));
        EXPECT_NE(std::string::npos, console.Text().find("Unknown shader channel count"));
        EXPECT_EQ(0u, mesh.GetAvailableChannels());
    }
}

// ---- the layouts older files use (type-tree-driven read) -----------------------------------------

namespace
{
// Imitates the version 1 sub-mesh, which had isTriStrip where the current record has a topology.
// The value 7 shows that any non-zero number, not just 1, has to be handled.
struct OldSubMesh
{
    uint32_t firstByte = 0, indexCount = 3, isTriStrip = 7, firstVertex = 0, vertexCount = 3;
    static const char* GetTypeString() { return "SubMesh"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(firstByte, "firstByte");
        transfer.Transfer(indexCount, "indexCount");
        transfer.Transfer(isTriStrip, "isTriStrip");
        transfer.Transfer(firstVertex, "firstVertex");
        transfer.Transfer(vertexCount, "vertexCount");
    }
};

// Imitates a version 5 mesh, which kept vertices, texture coordinates and normals in separate
// arrays. One Transfer function produces both the type tree and the bytes, so the two cannot
// disagree. The field names are what the reader matches, so they must stay as spelled.
struct OldMeshVersion5
{
    std::string name = "old";
    dynamic_array<OldSubMesh> subMeshes{1, kMemTempAlloc};
    uint8_t compression = 0;
    dynamic_array<uint8_t> indices;
    dynamic_array<Vector3f> vertices{10, kMemTempAlloc};
    dynamic_array<Vector2f> uv{4, kMemTempAlloc};
    dynamic_array<Vector3f> normals{10, kMemTempAlloc};
    static const char* GetTypeString() { return "Mesh"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(5);
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(subMeshes, "m_SubMeshes");
        transfer.Transfer(compression, "m_MeshCompression");
        // The single compression byte is padded to a word here, as are the 6 index bytes after
        // their array.
        transfer.Align();
        transfer.Transfer(indices, "m_IndexBuffer");
        transfer.Align();
        transfer.Transfer(vertices, "m_Vertices");
        transfer.Transfer(uv, "m_UV");
        transfer.Transfer(normals, "m_Normals");
    }
};
} // namespace

TEST_F(MeshTransferTest, Version5ArraysAndVersion1SubMeshesConvert)
{
    OldMeshVersion5 old;
    old.subMeshes[0] = OldSubMesh{};
    const uint16_t indices[] = {0, 1, 2};
    // The old index buffer is an array of bytes, so the three 16-bit indices are copied in as 6
    // bytes.
    old.indices.AssignRange(reinterpret_cast<const uint8_t*>(indices), reinterpret_cast<const uint8_t*>(indices) + 6);
    for (int i = 0; i < 10; ++i)
    {
        old.vertices[i] = Vector3f(float(i), 0, 0);
        old.normals[i] = Vector3f(0, 1, 0);
    }
    // There are four texture coordinates for ten vertices, so the conversion has to fill in the
    // other six.
    for (int i = 0; i < 4; ++i)
        old.uv[i] = Vector2f(0.5f, float(i));
    TypeTree tree;
    GenerateTypeTree(old, tree);
    std::vector<uint8_t> bytes = WriteStreamed(old);

    Mesh& mesh = Make();
    ByteVectorCacher cacher(bytes);
    SafeReader reader;
    reader.Begin(tree.Root(), 0, bytes.size(), kNoTransferFlags, kMemBaseObject).InitRead(cacher, 0, bytes.size());
    mesh.TransferSafeRead(reader);
    EXPECT_FALSE(reader.GetCachedReader().HasFailed());
    reader.GetCachedReader().EndRead();

    // 11 is 1 + 2 + 8: bits 0, 1 and 3, for position, normal and the first UV set.
    EXPECT_EQ(11u, mesh.GetAvailableChannels());
    ASSERT_EQ(10u, mesh.GetVertexCount());
    EXPECT_EQ(1u, mesh.GetSubMesh(0).topology) << "isTriStrip 7";
    float uv[20];
    ASSERT_TRUE(mesh.GetUV(0, uv, 2, 10));
    // Two floats per vertex put the v of vertex 3 at uv[7], the last stored value. uv[8] belongs
    // to vertex 4, which had none and must read as 0.
    EXPECT_EQ(3.0f, uv[7]);
    EXPECT_EQ(0.0f, uv[8]) << "past the stored texture coordinates";
    Vector3f positions[10];
    ASSERT_TRUE(mesh.ExtractVertices(positions, 10));
    EXPECT_EQ(9.0f, positions[9].x);
}

// ---- stored data that does not hold together ----------------------------------------------------

TEST_F(MeshTransferTest, CorruptStoredDataLeavesTheMeshEmptyWithOneError)
{
    // Each case edits a fresh copy of the default image: three vertices, 6 index bytes and one
    // sub-mesh. Starting at byte 2, three indices need 8 bytes. Starting at byte 1, a single index
    // fits but is split. The huge count 0x80000001, doubled in 32 bits, wraps to 2 and would seem
    // to fit. The short skin has one influence for three vertices, and 8 data bytes cannot hold
    // the 36 that the positions need.
    struct Case
    {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing.
        void (*edit)(StoredMeshFields&);
    } cases[] = {
        {"index past the vertex count", [](StoredMeshFields& s) { s.indices = {0, 1, 3}; }},
        {"index past the vertex count in a long buffer",
         [](StoredMeshFields& s) {
             // The bad value is at position 7 of 12, away from both ends, and is the largest a
             // 16-bit index can hold. The sub-mesh is widened to match, so the index is the sole
             // error.
             s.indices = {0, 1, 2, 0, 1, 2, 0, 65535, 0, 1, 2, 0};
             s.subMeshes = {{0, 12, 0, 0, 3}};
         }},
        {"sub-mesh past the index buffer", [](StoredMeshFields& s) { s.subMeshes = {{2, 3, 0, 0, 3}}; }},
        {"odd sub-mesh start", [](StoredMeshFields& s) { s.subMeshes = {{1, 1, 0, 0, 3}}; }},
        {"huge index count", [](StoredMeshFields& s) { s.subMeshes = {{0, 0x80000001u, 0, 0, 3}}; }},
        {"short skin", [](StoredMeshFields& s) { s.skin = {{1, 0, 0, 0, 0, 0, 0, 0}}; }},
        {"stream above 3", [](StoredMeshFields& s) { s.table[0] = {4, 0, 0, 3}; }},
        {"format above 4", [](StoredMeshFields& s) { s.table[0] = {0, 0, 5, 3}; }},
        {"dimension above 4", [](StoredMeshFields& s) { s.table[0] = {0, 0, 0, 5}; }},
        {"data smaller than the layout", [](StoredMeshFields& s) { s.dataSizeOverride = 8; s.vertexFloats.resize(2); }},
        {"too many vertices",
         [](StoredMeshFields& s) {
             // 70000 is more than 16-bit indices can address. Dropping the channels means the
             // layout needs no vertex data, so the count itself is what has to be refused.
             s.vertexCount = 70000;
             s.table[0] = {0, 0, 0, 0};
             s.channels = 0;
         }},
        {"shape vertex past the vertices",
         [](StoredMeshFields& s) {
             // The record points at vertex 5 of a three-vertex mesh, while its frame, channel and
             // weight agree with each other.
             s.shapeVertexIndices = {5};
             s.shapeFrames = {{0, 1}};
             s.shapeChannels = {{0, 1}};
             s.fullWeights = {100};
         }},
        {"shape frame past its vertices",
         [](StoredMeshFields& s) {
             // The frame claims two records starting at 0, but one is stored.
             s.shapeVertexIndices = {0};
             s.shapeFrames = {{0, 2}};
             s.fullWeights = {100};
         }},
        {"channel past its frames",
         [](StoredMeshFields& s) {
             // The channel claims two frames starting at 0, but one is stored.
             s.shapeVertexIndices = {0};
             s.shapeFrames = {{0, 1}};
             s.shapeChannels = {{0, 2}};
             s.fullWeights = {100};
         }},
        {"weights not increasing",
         [](StoredMeshFields& s) {
             // Both frames are in range, but their weights are equal, and equal is not increasing.
             s.shapeVertexIndices = {0, 1};
             s.shapeFrames = {{0, 1}, {1, 1}};
             s.shapeChannels = {{0, 2}};
             s.fullWeights = {100, 100};
         }},
    };
    for (const Case& c : cases)
    {
        StoredMeshFields fields;
        fields.name = "broken";
        c.edit(fields);
        Mesh& mesh = Make();
        // A new capture for each case ties the message to that case. The read's return value is
        // not used: a refusal is looked for in the mesh state and in the console text, which must
        // contain the name set above.
        ConsoleCapture console;
        ReadMeshStreamed(mesh, BuildMeshImage(fields, false));
        EXPECT_TRUE(IsEmptyMesh(mesh)) << c.what;
        EXPECT_NE(std::string::npos, console.Text().find("Mesh 'broken'")) << c.what << ": " << console.Text();
    }

    // The untouched image is fine.
    Mesh& mesh = Make();
    // The unedited image must load without a message, which shows that the failures above come
    // from the edits and not from the image itself.
    ConsoleCapture console;
    ASSERT_TRUE(ReadMeshStreamed(mesh, BuildMeshImage(StoredMeshFields{}, false)));
    EXPECT_EQ(3u, mesh.GetVertexCount());
    EXPECT_EQ("", console.Text());
}

TEST_F(MeshTransferTest, EmptyArraysReadAsAMeshWithoutBones)
{
    StoredMeshFields fields;
    // An empty sub-mesh list is valid and stays empty. It is not replaced by the single empty
    // sub-mesh that a refused read leaves behind.
    fields.subMeshes.clear();
    Mesh& mesh = Make();
    ASSERT_TRUE(ReadMeshStreamed(mesh, BuildMeshImage(fields, false)));
    EXPECT_EQ(0u, mesh.GetSubMeshCount());
    EXPECT_TRUE(mesh.GetBoneWeights().empty());
    EXPECT_TRUE(mesh.GetSharedMeshData().m_BindPose.empty());
}

TEST_F(MeshTransferTest, ReadingGivesHoldersOfTheOldDataAnUnchangedSnapshot)
{
    Mesh& mesh = MakeFull();
    // The acquired reference keeps the old data alive during the read. Loading must therefore give
    // the mesh new shared data instead of changing this block: the holder still sees 6 vertices
    // while the mesh has 3. The reference has to be given back with Release.
    SharedMeshData* held = mesh.AcquireSharedMeshData();
    const uint32_t before = held->m_VertexData.GetVertexCount();
    ASSERT_TRUE(ReadMeshStreamed(mesh, BuildMeshImage(StoredMeshFields{}, false)));
    EXPECT_EQ(before, held->m_VertexData.GetVertexCount());
    EXPECT_EQ(3u, mesh.GetVertexCount());
    held->Release(kMemVertexData);
}

TEST_F(MeshTransferTest, TypeTreeDrivenReadOfTheOtherByteOrderSwapsIndicesAndVertices)
{
    // The tree comes from an empty mesh in native byte order, yet it describes the swapped image,
    // since it records the layout and not the values. The swap is requested through the flag
    // passed to Begin.
    Mesh& source = Make();
    TypeTree tree;
    GenerateObjectTypeTree(source, tree, kNoTransferFlags);
    StoredMeshFields fields;
    fields.indices = {1, 0, 2};
    std::vector<uint8_t> image = BuildMeshImage(fields, true);

    Mesh& mesh = Make();
    ByteVectorCacher cacher(image);
    SafeReader reader;
    reader.Begin(tree.Root(), 0, image.size(), kTransferByteSwapped, kMemBaseObject).InitRead(cacher, 0, image.size());
    mesh.TransferSafeRead(reader);
    EXPECT_FALSE(reader.GetCachedReader().HasFailed());
    reader.GetCachedReader().EndRead();
    ASSERT_EQ(3u, mesh.GetSharedMeshData().GetIndexCount());
    EXPECT_EQ(1, mesh.GetSharedMeshData().GetIndices()[0]);
    Vector3f positions[3];
    ASSERT_TRUE(mesh.ExtractVertices(positions, 3));
    // The third default position is (0, 1, 0); its 1 comes out right only if the vertex floats
    // were swapped too.
    EXPECT_EQ(Vector3f(0, 1, 0), positions[2]);
}

TEST_F(MeshTransferTest, BakedCollisionDataWithoutAPhysicsModuleIsSkipped)
{
    StoredMeshFields fields;
    // Five bytes are stored with 3 of padding. The read must step over them to reach the last
    // field, and the success check below confirms that it ends at the final byte.
    fields.bakedConvex = {1, 2, 3, 4, 5};
    Mesh& mesh = Make();
    ConsoleCapture console;
    ASSERT_TRUE(ReadMeshStreamed(mesh, BuildMeshImage(fields, false)));
    EXPECT_EQ(3u, mesh.GetVertexCount());
    EXPECT_EQ(nullptr, mesh.GetCollisionCache().PeekConvexMesh());
    EXPECT_EQ("", console.Text());
}

namespace
{
// Stores a name and a compression level of 2 but no compressed record. Version 8 is the current
// one, so the conversions for older versions play no part.
struct CompressedMeshWithoutRecord
{
    std::string name = "partial";
    uint8_t compression = 2;
    static const char* GetTypeString() { return "Mesh"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(8);
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(compression, "m_MeshCompression");
        transfer.Align();
    }
};
} // namespace

TEST_F(MeshTransferTest, TypeTreeDrivenReadWithoutTheCompressedRecordKeepsTheGeometry)
{
    // The target starts with geometry so that a loss would show. The stored level says compressed,
    // but with no record to unpack, the six vertices and two sub-meshes must remain, while the
    // level itself is taken over.
    Mesh& mesh = MakeFull();
    CompressedMeshWithoutRecord stored;
    TypeTree tree;
    GenerateTypeTree(stored, tree);
    std::vector<uint8_t> bytes = WriteStreamed(stored);
    ByteVectorCacher cacher(bytes);
    SafeReader reader;
    reader.Begin(tree.Root(), 0, bytes.size(), kNoTransferFlags, kMemBaseObject).InitRead(cacher, 0, bytes.size());
    ConsoleCapture console;
    mesh.TransferSafeRead(reader);
    reader.GetCachedReader().EndRead();
    EXPECT_EQ(6u, mesh.GetVertexCount());
    EXPECT_EQ(2u, mesh.GetSubMeshCount());
    EXPECT_EQ(2, mesh.GetMeshCompression());
    EXPECT_EQ("", console.Text());
}

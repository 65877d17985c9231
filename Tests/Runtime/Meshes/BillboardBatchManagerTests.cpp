/*
 * Covers grouping billboard trees into batches, from registering a prototype to the bytes of the
 * drawn quads. A source is registered as an entry, entries with equal material keys share a batch
 * of up to 32 images, and each batch has two materials carrying the image data of its slots.
 * Releases and changes to a source take effect only at the next PrepareForCamera. Instances are
 * then collected between BeginBatchForMaterial and FlushBatch and written out as one chunk. A test
 * reader stands in for real billboard assets, and a recording device keeps the vertices and
 * indices for inspection.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/GfxDevice/BillboardQuads.h"
#include "Runtime/Meshes/BillboardBatchManager.h"
#include "Runtime/Objects/ClassID.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Shaders/Material.h"
#include "Tests/Runtime/Meshes/BillboardTestSources.h"
#include "Tests/Runtime/Meshes/MeshesTestSupport.h"

namespace
{
FastPropertyName Name(const char* text)
{
    FastPropertyName name;
    name.Init(text);
    return name;
}

// Owns the manager, the sources and the materials of a test. The recording device is a member, so
// it outlives the manager, which is deleted in TearDown.
class BillboardBatchManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Messages logged only once are remembered across tests; without this an earlier test
        // could swallow the warning that another one expects.
        ClearLogMessageOnceHistory();
        SetBillboardSourceReader(&ReadTestBillboard);
        m_Manager = new BillboardBatchManager();
    }
    void TearDown() override
    {
        // The manager goes first, while the reader, the sources and the materials it refers to
        // still exist.
        delete m_Manager;
        SetBillboardSourceReader(nullptr);
        for (Object* source : m_Sources)
            DeleteTestBillboardSource(source);
        for (Material* material : m_Materials)
            DeleteObject(material);
    }

    Material* NewMaterial()
    {
        Material* material = Material::CreateWithShader(nullptr, 0);
        m_Materials.push_back(material);
        return material;
    }
    // Creates a source that refers to its material by instance ID and returns its own ID, the form
    // AddTreePrototype takes. The flags are given per image.
    int NewSource(int images, Material* material, std::vector<uint8_t> flags = {})
    {
        m_Sources.push_back(NewTestBillboardSource(images, material->GetInstanceID(), flags));
        return m_Sources.back()->GetInstanceID();
    }
    static ColorRGBA Saved(Material& material, const char* name)
    {
        // Uses at() because operator[] would add a missing colour to the material being checked.
        return material.GetSavedProperties().m_Colors.at(Name(name));
    }

    ScopedRecordingDevice m_Device;
    BillboardBatchManager* m_Manager = nullptr;
    std::vector<Object*> m_Sources;
    std::vector<Material*> m_Materials;
};

TEST_F(BillboardBatchManagerTest, ThreePrototypesOf32ImagesShareABatchAndAFourthStartsAnother)
{
    Material* first = NewMaterial();
    // Differs only in a billboard vector: the same key.
    Material* second = NewMaterial();
    second->GetSavedProperties().m_Colors[Name("_TreeInfo0")] = ColorRGBA(9, 9, 9, 9);
    // 8 + 8 + 16 images fill the limit of 32 exactly, so the single image of the fourth source
    // needs a new batch although its key is the same.
    const int sourceA = NewSource(8, first);
    const int a = m_Manager->AddTreePrototype(sourceA);
    const int b = m_Manager->AddTreePrototype(NewSource(8, second));
    const int c = m_Manager->AddTreePrototype(NewSource(16, first));
    const int d = m_Manager->AddTreePrototype(NewSource(1, first));
    EXPECT_EQ(m_Manager->GetBatchIndex(a), m_Manager->GetBatchIndex(b));
    EXPECT_EQ(m_Manager->GetBatchIndex(a), m_Manager->GetBatchIndex(c));
    EXPECT_NE(-1, m_Manager->GetBatchIndex(d));
    EXPECT_NE(m_Manager->GetBatchIndex(a), m_Manager->GetBatchIndex(d));
    // Taking the key left the material's own value alone.
    EXPECT_EQ(9.0f, Saved(*second, "_TreeInfo0").r);
    // A known source is one more use of its entry.
    EXPECT_EQ(a, m_Manager->AddTreePrototype(sourceA));
    EXPECT_EQ(2, m_Manager->GetUseCount(a));
}

TEST_F(BillboardBatchManagerTest, TheBatchKeyCountsTheBillboardVectorsAsZero)
{
    Material* plain = NewMaterial();
    Material* written = NewMaterial();
    written->GetSavedProperties().m_Colors[Name("_ImageTexCoords31")] = ColorRGBA(1, 2, 3, 4);
    Material* zeroed = NewMaterial();
    zeroed->GetSavedProperties().m_Colors[Name("_ImageTexCoords31")] = ColorRGBA(0, 0, 0, 0);
    Material* other = NewMaterial();
    other->GetSavedProperties().m_Colors[Name("_Color")] = ColorRGBA(1, 0, 0, 1);
    // Values, zeros and a missing entry must all give one key, because the batch material supplies
    // these vectors itself. An ordinary property such as _Color must still separate batches.
    EXPECT_EQ(m_Manager->ComputeBatchKey(*written), m_Manager->ComputeBatchKey(*zeroed));
    EXPECT_EQ(m_Manager->ComputeBatchKey(*plain), m_Manager->ComputeBatchKey(*written));
    EXPECT_NE(m_Manager->ComputeBatchKey(*plain), m_Manager->ComputeBatchKey(*other));
    EXPECT_EQ(ColorRGBA(1, 2, 3, 4), Saved(*written, "_ImageTexCoords31"));
    // Computing the key must not leave any of the zeroed vectors behind in a material that had
    // none.
    EXPECT_EQ(0u, plain->GetSavedProperties().m_Colors.size());
}

TEST_F(BillboardBatchManagerTest, APrototypeOfTooManyImagesGetsNoBatchMaterial)
{
    const int source = NewSource(33, NewMaterial());
    LogCapture log;
    // One image over the limit. The source still gets an entry number, but no batch, so callers
    // must be ready for an index of -1 and a null material.
    const int entry = m_Manager->AddTreePrototype(source);
    EXPECT_EQ(std::vector<std::string>{"Tree has too many billboard images (max 32)."}, log.Messages());
    EXPECT_EQ(-1, m_Manager->GetBatchIndex(entry));
    EXPECT_EQ(nullptr, m_Manager->GetBatchMaterial(entry));
}

TEST_F(BillboardBatchManagerTest, TheBatchMaterialCarriesEachSlotsImagesInSlotOrder)
{
    Material* source = NewMaterial();
    source->GetSavedProperties().m_Floats[Name("_Cutoff")] = 0.3f;
    const int a = m_Manager->AddTreePrototype(NewSource(2, source, {0, 1}));
    const int b = m_Manager->AddTreePrototype(NewSource(3, source));
    Material* batch = m_Manager->GetBatchMaterial(a);
    ASSERT_NE(nullptr, batch);
    EXPECT_EQ(batch, m_Manager->GetBatchMaterial(b));
    EXPECT_EQ(std::string("BillboardBatchManager Material"), batch->GetName());
    EXPECT_EQ(61, batch->GetHideFlags());
    EXPECT_EQ(0.3f, batch->GetSavedProperties().m_Floats.at(Name("_Cutoff")));
    // Images per radian: 2 images over a full turn, about 0.318. The comparison is exact, so the
    // constant is built by the same kind of division.
    const float perAngle = 1.0f / (6.2831855f / 2.0f);
    EXPECT_EQ(ColorRGBA(2, perAngle, 0, 0), Saved(*batch, "_TreeInfo0"));
    EXPECT_EQ(3.0f, Saved(*batch, "_TreeInfo1").r);
    // The blue part is the slot's first image. Slot 0 holds two images, so slot 1 starts at 2.
    EXPECT_EQ(2.0f, Saved(*batch, "_TreeInfo1").b);
    EXPECT_EQ(ColorRGBA(4, 6, 5, 0), Saved(*batch, "_TreeSize0"));
    // The flagged image reaches the shader with negative width and height.
    EXPECT_EQ(ColorRGBA(0.0f, 0.5f, 0.25f, 0.125f), Saved(*batch, "_ImageTexCoords0"));
    EXPECT_EQ(ColorRGBA(0.01f, 0.5f, -0.25f, -0.125f), Saved(*batch, "_ImageTexCoords1"));
    // The third image of slot 1 is at 2 + 2 = 4. The test images carry a hundredth of their own
    // number as their first coordinate, here 0.02.
    EXPECT_EQ(ColorRGBA(0.02f, 0.5f, 0.25f, 0.125f), Saved(*batch, "_ImageTexCoords4"));
    // The source keeps none of it.
    EXPECT_EQ(0u, source->GetSavedProperties().m_Colors.count(Name("_TreeInfo0")));
    // The two accessors return different materials of the same batch.
    EXPECT_NE(batch, m_Manager->GetFirstBatchMaterial(a));
}

TEST_F(BillboardBatchManagerTest, TheLastUseReleasedFreesTheEntryAndItsBatchMaterialsAtTheNextCamera)
{
    const int entry = m_Manager->AddTreePrototype(NewSource(4, NewMaterial()));
    // IDs are kept in place of pointers, because the materials are deleted below and may only be
    // looked up afterwards.
    const int first = m_Manager->GetFirstBatchMaterial(entry)->GetInstanceID();
    const int second = m_Manager->GetBatchMaterial(entry)->GetInstanceID();
    m_Manager->ReleaseTreePrototype(entry);
    // Releasing the last use only lowers the count; the entry keeps its batch until a camera is
    // prepared.
    EXPECT_NE(-1, m_Manager->GetBatchIndex(entry));
    m_Manager->PrepareForCamera(Matrix4x4f(Matrix4x4f::IdentityTag{}));
    EXPECT_EQ(-1, m_Manager->GetBatchIndex(entry));
    EXPECT_EQ(nullptr, FindObjectInMap(first));
    EXPECT_EQ(nullptr, FindObjectInMap(second));
}

TEST_F(BillboardBatchManagerTest, ASourceThatStopsBeingABillboardLeavesItsBatchAtTheNextCamera)
{
    const int entry = m_Manager->AddTreePrototype(NewSource(4, NewMaterial()));
    // Turns the source into another class behind the manager's back. The entry is never released,
    // so PrepareForCamera has to notice the change itself.
    m_Sources.back()->SetClassIDBits(kClassTexture2D);
    m_Manager->PrepareForCamera(Matrix4x4f(Matrix4x4f::IdentityTag{}));
    EXPECT_EQ(-1, m_Manager->GetBatchIndex(entry));
    EXPECT_EQ(nullptr, m_Manager->GetBatchMaterial(entry));
}

TEST_F(BillboardBatchManagerTest, ChangedImagesRebuildTheBatchMaterialAtTheNextCamera)
{
    const int source = NewSource(2, NewMaterial());
    const int entry = m_Manager->AddTreePrototype(source);
    Material* batch = m_Manager->GetBatchMaterial(entry);
    // Changes the data the reader returns without telling the manager.
    TestBillboards()[source].rects[0] = 0.75f;
    m_Manager->PrepareForCamera(Matrix4x4f(Matrix4x4f::IdentityTag{}));
    EXPECT_EQ(0.75f, m_Manager->GetTreeEntry(entry).imageTexCoords[0]);
    // The material is refilled in place, so pointers handed out earlier remain valid.
    EXPECT_EQ(batch, m_Manager->GetBatchMaterial(entry));
    EXPECT_EQ(0.75f, Saved(*batch, "_ImageTexCoords0").r);
}

TEST_F(BillboardBatchManagerTest, CameraPropertiesFollowTheViewingDirection)
{
    const FastPropertyName tangent = Name("_BillboardTangent");
    const FastPropertyName normal = Name("_BillboardNormal");
    const FastPropertyName angle = Name("_CameraXZAngle");
    struct Case
    {
        const char* what;
        Matrix4x4f cameraToWorld;
        float tangent[3], normal[3], angle;
    };
    Matrix4x4f forward(Matrix4x4f::IdentityTag{});
    // Looking straight down (z axis to -y) with the x axis tilted: t is that x axis as it is.
    Matrix4x4f down(Matrix4x4f::IdentityTag{});
    // The first column is the camera's x axis, (0, 0, 2), and the third its z axis, (0, -1, 0).
    // The z axis is parallel to world up, so their cross product is zero and gives no tangent. The
    // length of 2 shows that the replacement is not normalised.
    down.Get(0, 0) = 0.0f, down.Get(1, 0) = 0.0f, down.Get(2, 0) = 2.0f;
    down.Get(0, 2) = 0.0f, down.Get(1, 2) = -1.0f, down.Get(2, 2) = 0.0f;
    for (const Case& c : {Case{"along +z", forward, {-1, 0, 0}, {0, 0, 1}, 1.5707964f},
                          Case{"straight down", down, {0, 0, 2}, {1, 0, 0}, 0.0f}})
    {
        SCOPED_TRACE(c.what);
        m_Manager->PrepareForCamera(c.cameraToWorld);
        const ShaderPropertyBlock& block = m_Manager->GetCameraProperties();
        ASSERT_NE(nullptr, block.GetVector(tangent));
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_NEAR(c.tangent[i], block.GetVector(tangent)[i], 1e-6f);
            EXPECT_NEAR(c.normal[i], block.GetVector(normal)[i], 1e-6f);
        }
        // Both angles agree with the normal's direction measured from +x towards +z: (0, 0, 1)
        // gives a quarter turn and (1, 0, 0) gives zero.
        EXPECT_NEAR(c.angle, *block.GetFloat(angle), 1e-6f);
    }
}

// A registered renderer: keeps what it was handed last and how often.
struct HandedMaterial final : BillboardRenderer
{
    void SetBillboardMaterial(Material* batchMaterial) override
    {
        material = batchMaterial;
        // The count tells a renderer that was handed null from one that was never called, since
        // the pointer is null in both cases.
        ++handed;
    }
    Material* material = nullptr;
    int handed = 0;
};

TEST_F(BillboardBatchManagerTest, TheRegistryHandsEachRendererItsEntrysFirstBatchMaterialAndDropsEmptyKeys)
{
    Material* material = NewMaterial();
    const int placed = m_Manager->AddTreePrototype(NewSource(2, material));
    m_Sources.push_back(NewTestBillboardSource(2, 0)); // its material never resolves: in no batch
    const int unplaced = m_Manager->AddTreePrototype(m_Sources.back()->GetInstanceID());
    HandedMaterial first, second, none;
    BillboardRendererRegistry& registry = m_Manager->GetRendererRegistry();
    registry.Register(placed, first);
    registry.Register(placed, second);
    registry.Register(unplaced, none);
    registry.HandOutBatchMaterials(*m_Manager);
    ASSERT_NE(nullptr, first.material);
    EXPECT_EQ(m_Manager->GetFirstBatchMaterial(placed), first.material);
    EXPECT_NE(m_Manager->GetBatchMaterial(placed), first.material) << "the first of the batch's two materials";
    EXPECT_EQ(first.material, second.material);
    EXPECT_EQ(nullptr, none.material);
    // A renderer without a batch is still called, with null.
    EXPECT_EQ(1, none.handed);

    // Unregistering empties the key but does not remove it; the next hand-out does. The count of 1
    // below is the entry without a batch, which still has its renderer.
    registry.Unregister(placed, first);
    registry.Unregister(placed, second);
    registry.HandOutBatchMaterials(*m_Manager);
    EXPECT_EQ(1, first.handed);
    EXPECT_EQ(1u, registry.GetEntryCount()) << "the entry left without renderers is dropped";
    // The renderers are local to the test while the registry lives until TearDown, so none may
    // stay registered.
    registry.Unregister(unplaced, none);
}

TEST_F(BillboardBatchManagerTest, AddToBatchTakesOnlyPositiveScalesOfTheCurrentBatch)
{
    Material* material = NewMaterial();
    const int entry = m_Manager->AddTreePrototype(NewSource(2, material));
    Material* other = NewMaterial();
    // The different _Color gives this entry another key and so another batch than the one begun
    // below.
    other->GetSavedProperties().m_Colors[Name("_Color")] = ColorRGBA(1, 0, 0, 1);
    const int elsewhere = m_Manager->AddTreePrototype(NewSource(2, other));
    EXPECT_FALSE(m_Manager->AddToBatch(entry, 0, 0, 0, 1, 1, 0, 0)); // no batch begun
    ASSERT_TRUE(m_Manager->BeginBatchForMaterial(m_Manager->GetBatchMaterial(entry), VertexChannelBindings{}));
    struct Case
    {
        int entry;
        float p0, p1;
        bool taken;
    };
    // Both scales must be above zero: 0 and -1 are refused, as are entry -1 and an entry of
    // another batch. Only the last case passes.
    for (const Case& c :
         {Case{entry, 0.0f, 1.0f, false}, Case{entry, 1.0f, 0.0f, false}, Case{entry, -1.0f, 1.0f, false},
          Case{-1, 1.0f, 1.0f, false}, Case{elsewhere, 1.0f, 1.0f, false}, Case{entry, 1.0f, 2.0f, true}})
        EXPECT_EQ(c.taken, m_Manager->AddToBatch(c.entry, 1, 2, 3, c.p0, c.p1, 0, 0)) << c.entry << " " << c.p0;
    m_Manager->FlushBatch();
    // Flushing also ends the batch, so a new one has to be begun before instances are accepted
    // again.
    EXPECT_FALSE(m_Manager->AddToBatch(entry, 0, 0, 0, 1, 1, 0, 0));
}

TEST_F(BillboardBatchManagerTest, AFlushDrawsEveryInstanceOfTheBatchInOneChunk)
{
    Material* material = NewMaterial();
    const int a = m_Manager->AddTreePrototype(NewSource(2, material));
    const int b = m_Manager->AddTreePrototype(NewSource(3, material));
    ASSERT_TRUE(m_Manager->BeginBatchForMaterial(m_Manager->GetBatchMaterial(a), VertexChannelBindings{}));
    EXPECT_TRUE(m_Manager->AddToBatch(a, 1, 0, 0, 1, 1, 0, 0));
    EXPECT_TRUE(m_Manager->AddToBatch(b, 2, 0, 0, 1, 1, 0, 0));
    // The two prototypes alternate on purpose: a change of slot must not split the draw.
    EXPECT_TRUE(m_Manager->AddToBatch(a, 3, 0, 0, 1, 1, 0, 0));
    m_Manager->FlushBatch();
    MemoryDynamicVBO& chunks = m_Device.Get().Chunks();
    EXPECT_EQ(1, chunks.chunks);
    EXPECT_EQ(kBillboardVertexStride, chunks.stride);
    // Three quads of 4 vertices and 6 indices each.
    EXPECT_EQ(12u, chunks.releasedVertices);
    EXPECT_EQ(18u, chunks.releasedIndices);
    ASSERT_EQ(1u, chunks.draws.size());
    // The second instance is of slot 1 and starts at vertex 4.
    EXPECT_EQ(4, chunks.indexMemory[6]);
    // Byte 15 is the last colour byte, after 12 bytes of position, and carries the slot number.
    EXPECT_EQ(1, chunks.vertexMemory[4 * kBillboardVertexStride + 15]);
    // A flush without instances draws nothing.
    m_Manager->FlushBatch();
    EXPECT_EQ(1, chunks.chunks);
}

TEST_F(BillboardBatchManagerTest, ASingleBillboardIsDrawnAtTheOriginWithSlotZero)
{
    const int entry = m_Manager->AddTreePrototype(NewSource(2, NewMaterial()));
    // The zero scale is refused before any chunk is requested. No batch has to be begun for this
    // call.
    m_Manager->DrawSingleBillboard(VertexChannelBindings{}, entry, 0.0f, 1.0f, 0, 0);
    MemoryDynamicVBO& chunks = m_Device.Get().Chunks();
    EXPECT_EQ(0, chunks.chunks);
    m_Manager->DrawSingleBillboard(VertexChannelBindings{}, entry, 2.0f, 1.0f, 0, 0);
    ASSERT_EQ(1u, chunks.draws.size());
    EXPECT_EQ(4u, chunks.releasedVertices);
    EXPECT_EQ(6u, chunks.releasedIndices);
    float p0 = 0.0f;
    // The scales start at byte 24, after the position (12), the colour (4) and the mesh vertex
    // (8).
    std::memcpy(&p0, chunks.vertexMemory.data() + 24, 4);
    EXPECT_EQ(2.0f, p0);
}

TEST(BillboardQuads, EveryInstanceWritesItsSlotMeshWholeAfterTheRunningBaseVertex)
{
    // Three triangles over five vertices: an odd index count.
    std::vector<float> vertices = {0, 0, 1, 0, 1, 1, 0, 1, 0.5f, 2};
    std::vector<uint16_t> indices = {0, 1, 2, 0, 2, 3, 3, 2, 4};
    BillboardData slots[kBillboardSlotCount] = {};
    // Only slot 2 is filled, so a wrong slot lookup would find no mesh to write.
    slots[2].vertices = vertices.data();
    slots[2].vertexCount = 5;
    slots[2].indices = indices.data();
    slots[2].indexCount = 9;
    dynamic_array<float> instances(kMemTempAlloc);
    AppendBillboardInstance(instances, 1, 2, 3, 2, 0.5f, 0.25f, 7, 8);
    AppendBillboardInstance(instances, 4, 5, 6, 2, 1, 1, 0, 0);
    AppendBillboardInstance(instances, 9, 9, 9, 255, 1, 1, 0, 0); // in no slot: nothing written
    // Each buffer has room for one element more than the two valid instances need, filled with a
    // marker that reveals writing past the end.
    std::vector<uint8_t> vertexBytes(11 * kBillboardVertexStride, 0xEE);
    std::vector<uint16_t> written(19, 0xEEEE);
    // The base vertex of 10 grows by the 5 vertices of the first instance, so the second one's
    // indices start at 15. They follow directly on the ninth index, with no padding after the odd
    // count.
    const BillboardWriteCounts counts = WriteBillboardQuads(vertexBytes.data(), written.data(), 10, slots,
                                                            kBillboardSlotCount, instances.data(), instances.size());
    EXPECT_EQ(10u, counts.vertices);
    EXPECT_EQ(18u, counts.indices);
    EXPECT_EQ((std::vector<uint16_t>{10, 11, 12, 10, 12, 13, 13, 12, 14, 15, 16, 17, 15, 17, 18, 18, 17, 19, 0xEEEE}),
              written);
    // The second vertex of the first instance: position, colour (0, 0, 0, slot), mesh vertex, p0..p3.
    const uint8_t* vertex = vertexBytes.data() + kBillboardVertexStride;
    float position[3], uv0[2], uv1[4];
    std::memcpy(position, vertex, 12);
    std::memcpy(uv0, vertex + 16, 8);
    std::memcpy(uv1, vertex + 24, 16);
    EXPECT_EQ((std::vector<float>{1, 2, 3}), std::vector<float>(position, position + 3));
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 0, 2}), std::vector<uint8_t>(vertex + 12, vertex + 16));
    EXPECT_EQ((std::vector<float>{1, 0}), std::vector<float>(uv0, uv0 + 2));
    EXPECT_EQ((std::vector<float>{0.5f, 0.25f, 7, 8}), std::vector<float>(uv1, uv1 + 4));
    EXPECT_EQ(0xEE, vertexBytes[10 * kBillboardVertexStride]);
}

TEST(BillboardData, TheHashCoversSizesRectanglesAndFlagsButNotTheMesh)
{
    float rects[8] = {0, 0, 1, 1, 0.5f, 0, 0.5f, 1};
    uint8_t flags[2] = {0, 0};
    float vertices[2] = {0, 0};
    BillboardData data = {1, 2, 3, rects, flags, 2, vertices, 1, nullptr, 0, 0};
    const uint32_t base = HashBillboardData(data);
    BillboardData copy = {};
    CopyBillboardData(copy, data);
    // The copy has its own arrays, yet the hash is the same, so it depends on the contents and not
    // on the pointers.
    EXPECT_NE(rects, copy.imageTexCoords);
    EXPECT_EQ(base, HashBillboardData(copy));
    copy.vertices[0] = 5.0f;
    // A change to the mesh alone leaves the hash as it was, so comparing hashes cannot reveal it.
    EXPECT_EQ(base, HashBillboardData(copy));
    copy.imageFlags[1] = 1;
    EXPECT_NE(base, HashBillboardData(copy));
    // Only the copy is freed, because data and swapped point at arrays on the stack.
    FreeBillboardData(copy);
    EXPECT_EQ(nullptr, copy.imageTexCoords);
    // size1 and size2 are hashed in the order size2, size1.
    BillboardData swapped = data;
    std::swap(swapped.size1, swapped.size2);
    EXPECT_NE(base, HashBillboardData(swapped));
}
} // namespace

/*
 * Exercises MeshRenderer together with MeshFilter on bare game objects: a mesh set on the filter
 * reaches the renderer, whose bounds, batch keys and batched drawing are then read back. The
 * fixture records game objects and components in one list and meshes in another, because the two
 * are deleted at different times. Each test builds a mesh, adds the components in the order it
 * wants to study, then changes the mesh or the filter. The last test hands prepared render nodes
 * to a batched draw, which the recording device keeps for inspection.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Camera/RenderNodeBatcher.h"
#include "Runtime/GfxDevice/VertexChannelBindings.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageData.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Tests/Runtime/Meshes/MeshesTestSupport.h"

namespace
{
class MeshRendererTest : public testing::Test
{
protected:
    void TearDown() override
    {
        // Newest first: added components go before the transform, and the transform before its
        // game object. The meshes are deleted later, in the destructor, so they outlive the
        // renderers and filters that refer to them.
        for (auto it = m_Made.rbegin(); it != m_Made.rend(); ++it)
            DeleteObject(*it);
    }
    GameObject& NewGameObject()
    {
        auto* gameObject =
            static_cast<GameObject*>(ProduceObject(kClassGameObject, 0, kMemBaseObject, kCreateObjectDefault));
        gameObject->Reset();
        m_Made.push_back(gameObject);
        // The transform is recorded after the game object so that the reverse walk in TearDown
        // reaches it first.
        Object* transform = ProduceObject(kClassTransform, 0, kMemBaseObject, kCreateObjectDefault);
        gameObject->AddComponentInternal(static_cast<Component*>(transform));
        m_Made.push_back(transform);
        return *gameObject;
    }
    template <class T> T& Add(GameObject& gameObject, int classID)
    {
        // As AddComponent does: attached, awoken, then the others hear of it.
        auto* component = static_cast<T*>(ProduceObject(classID, 0, kMemBaseObject, kCreateObjectDefault));
        component->Reset();
        // This helper sends no kOnDidAddComponent; a test that depends on the message sends it
        // itself.
        gameObject.AddComponentInternal(component);
        m_Made.push_back(component); // deleted before its game object
        return *component;
    }
    // A mesh of four sub-meshes, each one triangle at x = 10 * index.
    Mesh* NewFourPartMesh()
    {
        Mesh* mesh = NewMesh();
        std::vector<Vector3f> positions;
        for (int part = 0; part < 4; ++part)
            for (const Vector3f& corner : {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)})
                positions.push_back(corner + Vector3f(10.0f * float(part), 0, 0));
        EXPECT_TRUE(mesh->SetVertices(positions.data(), uint32_t(positions.size())));
        // A new mesh has one sub-mesh, so the count is raised before parts 1 to 3 are filled.
        mesh->SetSubMeshCount(4, false);
        for (uint16_t part = 0; part < 4; ++part)
        {
            // No vertex is shared between parts: part 2 uses vertices 6, 7 and 8, at x 20 to 21.
            const uint16_t triangle[3] = {uint16_t(part * 3), uint16_t(part * 3 + 1), uint16_t(part * 3 + 2)};
            EXPECT_TRUE(mesh->SetTriangles16Bit(triangle, 3, part, kPrimitiveTriangles));
        }
        m_Meshes.push_back(mesh);
        return mesh;
    }
    AABB LocalBounds(MeshRenderer& renderer)
    {
        // The box is recomputed first, so the value read reflects the current mesh and subset
        // indices.
        renderer.UpdateLocalAABB();
        return renderer.GetTransformInfo().localAABB;
    }

    // Declared first and so destroyed last: the device still exists while the destructor body
    // deletes the meshes.
    ScopedRecordingDevice m_Device;
    std::vector<Object*> m_Made;
    std::vector<Mesh*> m_Meshes;

public:
    ~MeshRendererTest() override
    {
        for (Mesh* mesh : m_Meshes)
            DeleteObject(mesh);
    }
};

TEST_F(MeshRendererTest, TheFilterHandsItsMeshToTheMeshRendererOnlyAndFollowsChanges)
{
    Mesh* mesh = NewFourPartMesh();
    GameObject& gameObject = NewGameObject();
    MeshFilter& filter = Add<MeshFilter>(gameObject, kClassMeshFilter);
    filter.SetMesh(mesh);
    // A renderer added afterwards hears "OnDidAddComponent" through the filter.
    MeshRenderer& renderer = Add<MeshRenderer>(gameObject, kClassMeshRenderer);
    // The renderer arrived after SetMesh and has missed the mesh; the message makes the filter
    // pass it on.
    MessageData data(&renderer, kClassComponent);
    gameObject.SendMessageToComponents(kOnDidAddComponent, data);
    EXPECT_EQ(mesh, renderer.GetCachedMesh());
    EXPECT_EQ(0, renderer.GetStaticBatchKey()) << "not statically batched";
    EXPECT_EQ(int(mesh->GetMeshID()), renderer.GetMeshKey());

    // With no mesh the local box collapses to a point at the origin instead of keeping the old
    // extent.
    filter.SetMesh(nullptr);
    EXPECT_EQ(nullptr, renderer.GetCachedMesh());
    const AABB empty = LocalBounds(renderer);
    EXPECT_EQ(Vector3f(0, 0, 0), empty.m_Center);
    EXPECT_EQ(Vector3f(0, 0, 0), empty.m_Extent);

    filter.SetMesh(mesh);
    DeleteObject(mesh);
    // The mesh is already deleted, so its pointer must leave the list or the destructor would
    // delete it twice.
    m_Meshes.clear();
    EXPECT_EQ(nullptr, renderer.GetCachedMesh()) << "the deleted mesh is forgotten";
}

TEST_F(MeshRendererTest, BoundsFollowTheSubsetIndicesAndANewMeshClearsThem)
{
    Mesh* mesh = NewFourPartMesh();
    GameObject& gameObject = NewGameObject();
    MeshRenderer& renderer = Add<MeshRenderer>(gameObject, kClassMeshRenderer);
    MeshFilter& filter = Add<MeshFilter>(gameObject, kClassMeshFilter);
    // The renderer is already attached when the mesh is set, so no message has to be sent by hand.
    filter.SetMesh(mesh);
    EXPECT_EQ(mesh->GetLocalAABB().m_Center, LocalBounds(renderer).m_Center);

    renderer.SetMaterialCount(2);
    // The first argument is the material slot, the second the sub-mesh it draws.
    renderer.SetSubsetIndex(0, 2);
    renderer.SetSubsetIndex(1, 3);
    // Sub-mesh 2 spans x 20..21, sub-mesh 3 x 30..31.
    AABB bounds = LocalBounds(renderer);
    // The union runs from x 20 to 31, so the centre is 25.5 and the half size 5.5.
    EXPECT_EQ(Vector3f(25.5f, 0.5f, 0), bounds.m_Center);
    EXPECT_EQ(Vector3f(5.5f, 0.5f, 0), bounds.m_Extent);
    EXPECT_EQ(mesh->GetInstanceID(), renderer.GetStaticBatchKey()) << "statically batched";

    // A stored index past the mesh's sub-meshes is left out of the union.
    renderer.SetSubsetIndex(1, 9);
    bounds = LocalBounds(renderer);
    EXPECT_EQ(Vector3f(20.5f, 0.5f, 0), bounds.m_Center);

    // The new mesh has the same shape as the old one, so it is the change of mesh itself that
    // drops the indices.
    filter.SetMesh(NewFourPartMesh());
    EXPECT_TRUE(renderer.GetSubsetIndices().empty()) << "the old mesh's static batch no longer applies";
    EXPECT_EQ(0, renderer.GetStaticBatchKey());
}

TEST_F(MeshRendererTest, MeshEditsMarkTheBoundsAndATreeTurnsBatchingOff)
{
    Mesh* mesh = NewFourPartMesh();
    GameObject& gameObject = NewGameObject();
    MeshRenderer& renderer = Add<MeshRenderer>(gameObject, kClassMeshRenderer);
    MeshFilter& filter = Add<MeshFilter>(gameObject, kClassMeshFilter);
    filter.SetMesh(mesh);
    AABB world;
    // Asking for the world box leaves it up to date, so the dirty mark seen later must come from
    // RecalculateBounds and not from SetMesh.
    renderer.GetWorldAABB(world);
    ASSERT_FALSE(renderer.IsBoundsDirty());
    mesh->RecalculateBounds();
    EXPECT_TRUE(renderer.IsBoundsDirty()) << "through OnDidModifyMeshBounds";

    renderer.SetBatchingDisabled(true);
    EXPECT_FALSE(renderer.CanRenderBatched());
}

TEST_F(MeshRendererTest, SmallMeshesOfARunMergeIntoOneDrawInWorldSpace)
{
    Mesh* mesh = NewMesh();
    m_Meshes.push_back(mesh);
    const Vector3f corners[3] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
    ASSERT_TRUE(mesh->SetVertices(corners, 3));
    const uint16_t triangle[3] = {0, 1, 2};
    ASSERT_TRUE(mesh->SetTriangles16Bit(triangle, 3, 0, kPrimitiveTriangles));
    std::vector<BatchedRenderNode> nodes(3);
    for (int i = 0; i < 3; ++i)
    {
        GameObject& gameObject = NewGameObject();
        MeshRenderer& renderer = Add<MeshRenderer>(gameObject, kClassMeshRenderer);
        Add<MeshFilter>(gameObject, kClassMeshFilter).SetMesh(mesh);
        nodes[size_t(i)].worldMatrix = Matrix4x4f(Matrix4x4f::IdentityTag{});
        // The node's matrix places the copy, not the game object's transform. Element (0, 3) is
        // the x translation: 0, 10 and 20.
        nodes[size_t(i)].worldMatrix.Get(0, 3) = 10.0f * float(i);
        nodes[size_t(i)].renderer = &renderer;
    }
    VertexChannelBindings positions{};
    // Position alone is requested, so a merged vertex is three floats, or 12 bytes.
    positions.sourceMask = kShaderChannelVertexMask;

    // The first node's renderer draws the whole run, its own node included.
    nodes[0].renderer->RenderBatched(RenderNodeBatch{nodes.data(), 3, true}, positions);

    const auto& draws = m_Device.Get().Chunks().draws;
    ASSERT_EQ(1u, draws.size());
    // The copies lie end to end in one vertex array, so copy i has its indices raised by 3 * i.
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 3, 4, 5, 6, 7, 8}), draws[0].indices);
    ASSERT_EQ(9u * 12u, draws[0].vertices.size());
    float x[3];
    // For copy 2 the offset is 2 * 36 + 12 = 84 bytes, where x is 1 + 20 = 21.
    for (int i = 0; i < 3; ++i)
        std::memcpy(&x[i], draws[0].vertices.data() + size_t(i) * 3 * 12 + 12, 4); // each copy's second corner
    EXPECT_EQ((std::vector<float>{1, 11, 21}), std::vector<float>(x, x + 3));
    EXPECT_EQ(3u, m_Device.Get().GetFrameStats().GetCounters().dynamicBatching.objects);
}
} // namespace

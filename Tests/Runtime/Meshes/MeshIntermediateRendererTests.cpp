/*
 * Checks the renderers queued for a scene from a mesh and a matrix: which sub-mesh they draw, what
 * they do when the mesh is absent or deleted first, and how their memory returns to the pool. The
 * fixture's getter counts requests and returns null, so s_DrawableRequests shows whether Render
 * reached the mesh without anything being drawn. The pools must exist before the first renderer is
 * created, and TearDown clears the renderers before it deletes the mesh.
 */
#include <gtest/gtest.h>

#include "Runtime/Core/Utilities/FixedSizePool.h"
#include "Runtime/GfxDevice/VertexChannelBindings.h"
#include "Runtime/Meshes/MeshIntermediateRenderer.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Tests/Runtime/Meshes/MeshesTestSupport.h"

namespace
{
int s_DrawableRequests = 0;

class MeshIntermediateRendererTest : public testing::Test
{
protected:
    void SetUp() override
    {
        CreateIntermediateRendererPools();
        CreateMeshIntermediateRendererPool();
        // The counter is a static and outlives the fixture, so it restarts for each test.
        s_DrawableRequests = 0;
        // Counts the draws that reach the mesh; no device form is needed to see whether one is asked.
        SetDrawableMeshGetter([](Mesh&) -> DrawableMesh* {
            ++s_DrawableRequests;
            return nullptr;
        });
        m_Mesh = NewMesh();
        m_Mesh->SetSubMeshCount(2, false);
    }
    void TearDown() override
    {
        ClearSceneIntermediateRenderers();
        // Tests that delete the mesh themselves set the member to null, which prevents a second
        // deletion here.
        if (m_Mesh != nullptr)
            DeleteObject(m_Mesh);
        SetDrawableMeshGetter(nullptr);
    }

    MeshIntermediateRenderer* Create(Mesh* mesh, int subMesh)
    {
        Matrix4x4f matrix;
        matrix.SetTranslate(Vector3f(0, 0, 10));
        return CreateMeshIntermediateRenderer(matrix, mesh, 42, 40, 1, true, subMesh, nullptr);
    }

    Mesh* m_Mesh = nullptr;
};

TEST_F(MeshIntermediateRendererTest, SubMeshIndicesOutsideTheMeshDrawSubMeshZero)
{
    struct Case
    {
        int requested;
        int used;
    } cases[] = {{1, 1}, {3, 0}, {2, 0}, {-1, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(c.used, Create(m_Mesh, c.requested)->GetSubsetIndex(0)) << c.requested;
    MeshIntermediateRenderer* renderer = Create(m_Mesh, 0);
    EXPECT_EQ(0u, renderer->GetLayer());
    EXPECT_EQ(m_Mesh, renderer->GetMesh());
    EXPECT_TRUE(renderer->CanRenderBatched());
    // Four renderers from the loop and one made after it: a bad index does not keep a renderer out
    // of the scene.
    EXPECT_EQ(5u, GetSceneIntermediateRenderers().GetCount());
}

TEST_F(MeshIntermediateRendererTest, AMeshDeletedBeforeRenderingLeavesARendererThatDrawsNothing)
{
    MeshIntermediateRenderer* renderer = Create(m_Mesh, 1);
    ScopedRecordingDevice recording;
    VertexChannelBindings channels{};
    renderer->Render(0, channels);
    EXPECT_EQ(1, s_DrawableRequests);

    DeleteObject(m_Mesh);
    m_Mesh = nullptr;
    EXPECT_EQ(nullptr, renderer->GetMesh());
    EXPECT_FALSE(renderer->CanRenderBatched());
    renderer->Render(0, channels);
    EXPECT_EQ(1, s_DrawableRequests);
    // Clearing after the mesh went must not reach back into it.
    ClearSceneIntermediateRenderers();
    EXPECT_EQ(0u, GetSceneIntermediateRenderers().GetCount());
}

TEST_F(MeshIntermediateRendererTest, WithoutAMeshTheBoundsAreZeroAndNothingIsDrawn)
{
    MeshIntermediateRenderer* renderer = Create(nullptr, 5);
    EXPECT_EQ(0, renderer->GetSubsetIndex(0));
    EXPECT_EQ(Vector3f(0, 0, 0), renderer->GetTransformInfo().localAABB.m_Extent);
    // The centre is the translation that Create puts in the matrix.
    EXPECT_EQ(Vector3f(0, 0, 10), renderer->GetTransformInfo().worldAABB.m_Center);
    ScopedRecordingDevice recording;
    VertexChannelBindings channels{};
    renderer->Render(0, channels);
    EXPECT_EQ(0, s_DrawableRequests);
}

TEST_F(MeshIntermediateRendererTest, ClearedRenderersLeaveTheMeshAndReturnTheirBlocks)
{
    // After the clear this pointer serves as an address to compare and is not dereferenced.
    // Getting the same address again shows that the block went back to the pool.
    MeshIntermediateRenderer* first = Create(m_Mesh, 0);
    ClearSceneIntermediateRenderers();
    // The mesh no longer lists the renderer: deleting it now touches no freed renderer.
    EXPECT_EQ(static_cast<void*>(first), static_cast<void*>(Create(m_Mesh, 0)));
    EXPECT_EQ(1u, GetMeshIntermediateRendererPool()->GetChunkCount());
    ClearSceneIntermediateRenderers();
    DeleteObject(m_Mesh);
    m_Mesh = nullptr;
}
} // namespace

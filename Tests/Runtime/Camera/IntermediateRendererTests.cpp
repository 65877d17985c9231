/*
 * Covers renderers that live only until their list is cleared: how creation fills them in, which
 * cameras see them, how they draw and how their memory is reused. Passing no camera puts a
 * renderer in the scene's list, which both cameras of the visibility test see, while passing one
 * puts it in that camera's own list. The camera's list is emptied when its rendering ends, the
 * scene's list by an explicit clear. The scene and the pools have to exist before a renderer is
 * created, so SetUp makes them.
 */
#include <gtest/gtest.h>

#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Core/Utilities/FixedSizePool.h"
#include "Runtime/GfxDevice/VertexChannelBindings.h"
#include "Runtime/Shaders/ShaderGlobalState.h"
#include "Tests/Runtime/Camera/CameraTestSupport.h"

namespace
{
class IntermediateRendererTest : public CameraTest
{
protected:
    void SetUp() override
    {
        CameraTest::SetUp();
        CreateRendererScene();
        CreateIntermediateRendererPools();
    }
    void TearDown() override
    {
        // Renderers created without a camera stay until they are cleared, so one test's leftovers
        // would otherwise show up in the next.
        ClearSceneIntermediateRenderers();
        DeleteSharedDefaultMaterial();
        CameraTest::TearDown();
    }

    CanvasBatchIntermediateRenderer* NewCanvasBatch(const Vector3f& position, int layer, Camera* camera)
    {
        Matrix4x4f matrix;
        matrix.SetTranslate(position);
        // Several tests read these numbers back: 20 is the vertex stride, 7 the canvas sort value
        // and 42 the material. The local bounds are centred on the origin, so the world bounds are
        // centred on the position.
        return CreateCanvasBatchIntermediateRenderer(nullptr, nullptr, 20, nullptr, matrix, 7,
                                                     AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)), 42, layer, 1, true,
                                                     camera);
    }

    // Culls without rendering, so the camera's own list is still there afterwards.
    std::vector<BaseRenderer*> Visible(Camera& camera)
    {
        CullResults results;
        camera.Cull(results);
        // The visible nodes may be read only after the culling work has finished.
        results.SyncFences();
        std::vector<BaseRenderer*> visible;
        for (const VisibleNode& node : results.visibleNodes)
            visible.push_back(node.renderer);
        return visible;
    }

    void CullAndRender(Camera& camera, int flags)
    {
        CullResults results;
        camera.Cull(results);
        camera.RenderAfterCull(results, GetShaderGlobalState(), flags);
        // The results are a local, so outstanding work has to end before they go out of scope.
        results.SyncFences();
    }
};

TEST_F(IntermediateRendererTest, InitializeFixesLayerTransformAndVisibility)
{
    // Layer 40 lies outside the 32 bits of a layer mask. It falls back to layer 0, whose mask is 1
    // << 0 = 1.
    CanvasBatchIntermediateRenderer* renderer = NewCanvasBatch(Vector3f(0, 0, 10), 40, nullptr);
    ASSERT_NE(nullptr, renderer);
    EXPECT_EQ(0u, renderer->GetLayer());
    EXPECT_EQ(1u, renderer->GetLayerMask());
    EXPECT_EQ(kRendererTypeIntermediate, renderer->GetRendererType());
    EXPECT_TRUE(renderer->IsVisibleInScene());
    // Transform and bounds are final at creation, so nothing has to update them before culling.
    EXPECT_FALSE(renderer->IsTransformInfoDirty());
    EXPECT_FALSE(renderer->IsBoundsDirty());
    EXPECT_EQ(Vector3f(0, 0, 10), renderer->GetTransformInfo().worldAABB.m_Center);
    EXPECT_EQ(42, renderer->GetMaterial(0));
    EXPECT_EQ(7, renderer->GetCanvasSortValue());
    EXPECT_EQ(1u, GetSceneIntermediateRenderers().GetCount());
    EXPECT_EQ(Vector3f(0, 0, 10), GetSceneIntermediateRenderers().GetBounds()[0].m_Center);
}

TEST_F(IntermediateRendererTest, SceneLevelRenderersAreSeenByEveryCameraAndCameraRenderersByTheirOwn)
{
    Camera& main = NewCamera("Main");
    Camera& other = NewCamera("Other", 1.0f);
    CanvasBatchIntermediateRenderer* shared = NewCanvasBatch(Vector3f(0, 0, 10), 3, nullptr);
    CanvasBatchIntermediateRenderer* own = NewCanvasBatch(Vector3f(1, 0, 10), 3, &main);
    NewCanvasBatch(Vector3f(0, 0, -10), 3, &main); // behind the camera

    // Scene-level renderers come before the camera's own. The third renderer is culled like any
    // other, by its bounds.
    EXPECT_EQ((std::vector<BaseRenderer*>{shared, own}), Visible(main));
    EXPECT_EQ((std::vector<BaseRenderer*>{shared}), Visible(other));

    // The camera's list goes at the end of its rendering, unless another eye still draws it.
    CullAndRender(main, Camera::kRenderFlagKeepIntermediateRenderers);
    EXPECT_EQ(2u, main.GetIntermediateRenderers().GetCount());
    // Without the keep flag the same call empties the camera's list. The shared renderer is not
    // touched, as the next cull shows.
    CullAndRender(main, 0);
    EXPECT_EQ(0u, main.GetIntermediateRenderers().GetCount());
    EXPECT_EQ((std::vector<BaseRenderer*>{shared}), Visible(main));

    RendererScene::ClearIntermediateRenderers();
    EXPECT_EQ(0u, GetSceneIntermediateRenderers().GetCount());
    EXPECT_TRUE(Visible(other).empty());
}

TEST_F(IntermediateRendererTest, ACameraThatRendersNothingStillDropsItsOwnRenderers)
{
    Camera& empty = NewCamera("Empty");
    empty.SetNormalizedViewportRect(Rectf{0.0f, 0.0f, 0.0f, 1.0f}); // not valid to render: never culled
    NewCanvasBatch(Vector3f(0, 0, 10), 3, &empty);
    // This goes through the manager because a camera that is skipped never reaches the end of its
    // own rendering, where the list is normally emptied.
    Manager().RenderCameras();
    EXPECT_EQ(0u, empty.GetIntermediateRenderers().GetCount());
}

TEST_F(IntermediateRendererTest, CanvasBatchesDrawEachRangeWithTheirOwnStreamAndAreReturnedToThePool)
{
    CanvasBatchIntermediateRenderer* renderer = NewCanvasBatch(Vector3f(0, 0, 10), 0, nullptr);
    DrawBuffersRange first{}, second{};
    first.firstIndexByte = 0;
    first.indexCount = 6;
    // Byte 12 is where six two-byte indices end, so the second range follows directly on the
    // first.
    second.firstIndexByte = 12;
    second.indexCount = 3;
    renderer->AddBatch(first, nullptr);
    renderer->AddBatch(second, nullptr);
    VertexChannelBindings channels{};
    // Cleared so that only the draws made by Render are counted.
    Device().draws.clear();
    renderer->Render(0, channels);
    // Each batch makes its own draw, even though the two ranges touch.
    ASSERT_EQ(2u, Device().draws.size());
    EXPECT_EQ(20u, Device().draws[0].streams[0].stride);
    EXPECT_EQ(6u, Device().draws[0].ranges[0].indexCount);
    EXPECT_EQ(12u, Device().draws[1].ranges[0].firstIndexByte);

    // A cleared renderer's block is the next one handed out.
    ClearSceneIntermediateRenderers();
    // The old pointer is only compared, never followed, since its renderer is gone by now.
    EXPECT_EQ(static_cast<void*>(renderer), static_cast<void*>(NewCanvasBatch(Vector3f(0, 0, 0), 0, nullptr)));
    EXPECT_EQ(1u, GetCanvasBatchIntermediateRendererPool()->GetChunkCount());
}
} // namespace

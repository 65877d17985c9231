/*
 * Checks the bookkeeping of RendererScene: handles, bounds, visibility notifications and removals
 * that must wait. A handle is a position in a dense node array, so removing a node can move
 * another one and change its handle, and much of what is tested follows from that. Fake renderers
 * record their handle and count their notifications. The last two tests use the engine's global
 * scene and have to leave it empty, while the others work on the fixture's own.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Tests/Runtime/Camera/FakeRenderer.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
class RendererSceneTest : public testing::Test
{
protected:
    void SetUp() override { InstallFakeRendererHandles(); }
    // The callback is static and would otherwise stay installed after the fixture is gone.
    void TearDown() override { RendererScene::SetSceneHandleChangedCallback(nullptr); }

    // One camera's cull that saw the given dynamic nodes.
    void SeeNodes(RendererScene& scene, std::vector<int32_t> handles)
    {
        // The index list points into the by-value vector, so the output is good only for this
        // call. All other cull sources stay zeroed and contribute nothing.
        CullingOutput output{};
        output.visible[kCullSourceDynamicScene] = IndexList{handles.data(), int32_t(handles.size()),
                                                            int32_t(handles.size())};
        scene.MarkVisibleAndNotify(output);
    }

    RendererScene scene{kMemRenderer};
};

TEST_F(RendererSceneTest, AddAppendsNodesWithBoundsLayerAndAnEmptyState)
{
    FakeRenderer a(Vector3f(1, 0, 0), 3), b(Vector3f(0, 5, 0), 7);
    // Handles are given out in order of addition, starting at 0, and also index the bounds and
    // visibility arrays.
    EXPECT_EQ(0, AddFake(scene, a));
    EXPECT_EQ(1, AddFake(scene, b));
    ASSERT_EQ(2, scene.GetNodeCount());
    EXPECT_EQ(&b, scene.GetNode(1).renderer);
    EXPECT_EQ(7u, scene.GetNode(1).layer);
    EXPECT_EQ(-1, scene.GetNode(1).scratchIndex);
    EXPECT_EQ(0, scene.GetNode(1).lodGroupIndex);
    EXPECT_EQ(Vector3f(0, 5, 0), scene.GetBounds()[1].m_Center);
    EXPECT_EQ(0, scene.GetVisibilityStates()[1]);
    EXPECT_EQ(0, scene.GetStaticNodeCount());
    EXPECT_EQ(2, scene.GetDynamicNodeCount());
}

TEST_F(RendererSceneTest, InvalidHandlesAreRefusedWithAnError)
{
    FakeRenderer a;
    AddFake(scene, a);
    // One handle below the range, one just past the single node and one far outside; each must
    // return null and leave the count alone.
    for (int handle : {-1, 1, 100})
    {
        ConsoleCapture console;
        EXPECT_EQ(nullptr, scene.RemoveRenderer(handle));
        EXPECT_NE(std::string::npos, console.Text().find("Invalid SceneHandle")) << handle;
    }
    EXPECT_EQ(1, scene.GetNodeCount());
}

TEST_F(RendererSceneTest, RemovingTheLastNodeOnlyShrinks)
{
    FakeRenderer a, b;
    AddFake(scene, a);
    AddFake(scene, b);
    EXPECT_EQ(&b, scene.RemoveRenderer(1));
    EXPECT_EQ(1, scene.GetNodeCount());
    EXPECT_EQ(0, a.handle);
    EXPECT_EQ(1, b.handle); // nobody rewrote it; the owner clears its own handle
}

TEST_F(RendererSceneTest, RemovingAMiddleNodeMovesTheLastIntoItsPlace)
{
    FakeRenderer a(Vector3f(1, 0, 0)), b(Vector3f(2, 0, 0), 4), c(Vector3f(3, 0, 0), 9);
    AddFake(scene, a);
    AddFake(scene, b);
    AddFake(scene, c);
    // With handles a 0, b 1 and c 2, removing 0 moves c into the gap and rewrites its handle to 0.
    // Layer and bounds must move along with it, and b keeps handle 1.
    EXPECT_EQ(&a, scene.RemoveRenderer(0));
    ASSERT_EQ(2, scene.GetNodeCount());
    EXPECT_EQ(0, c.handle);
    EXPECT_EQ(&c, scene.GetNode(0).renderer);
    EXPECT_EQ(9u, scene.GetNode(0).layer);
    EXPECT_EQ(Vector3f(3, 0, 0), scene.GetBounds()[0].m_Center);
    EXPECT_EQ(1, b.handle);
}

TEST_F(RendererSceneTest, AMovedNodeWithDirtyBoundsIsQueuedUnderItsNewHandle)
{
    FakeRenderer a, b;
    AddFake(scene, a);
    AddFake(scene, b);
    // The queue holds b as handle 1. Removing a moves b to 0 and leaves one node, so an entry
    // still saying 1 would be out of range and the new bounds would never arrive.
    b.MoveTo(Vector3f(0, 0, 8));
    scene.SetDirtyBounds(b.handle);
    scene.SetDirtyBounds(b.handle); // queued once
    EXPECT_EQ(1, scene.GetDirtyBoundsCount());
    scene.RemoveRenderer(0);
    EXPECT_EQ(0, b.handle);
    scene.UpdateDirtyBounds();
    EXPECT_EQ(Vector3f(0, 0, 8), scene.GetBounds()[0].m_Center);
    EXPECT_EQ(0, scene.GetNode(0).boundsDirty);
    EXPECT_EQ(0, scene.GetDirtyBoundsCount());
}

TEST_F(RendererSceneTest, MovedVisibleNodeKeepsItsStateAndIsNotAnnouncedTwice)
{
    FakeRenderer a, b, c;
    AddFake(scene, a);
    AddFake(scene, b);
    AddFake(scene, c);
    SeeNodes(scene, {2});
    ASSERT_EQ(1, c.becameVisible);
    scene.RemoveRenderer(0); // c moves to 0 within the same frame
    // The state travels with the node. Without the sent flag in slot 0, the next camera would
    // announce c a second time.
    EXPECT_EQ(RendererScene::kVisibleThisFrame | RendererScene::kBecameVisibleSent, scene.GetVisibilityStates()[0]);
    SeeNodes(scene, {0}); // a second camera this frame
    // One ageing step ends the frame but does not yet make c invisible, so being seen again brings
    // neither notification.
    scene.AgeVisibility();
    SeeNodes(scene, {0}); // seen again in the next frame
    EXPECT_EQ(1, c.becameVisible);
    EXPECT_EQ(0, c.becameInvisible);
}

TEST_F(RendererSceneTest, WhileLockedAdditionsAreRefusedAndRemovalsWaitHighestHandleFirst)
{
    FakeRenderer a, b, c, d, late;
    for (FakeRenderer* renderer : {&a, &b, &c, &d})
        AddFake(scene, *renderer);
    scene.LockForCulling(true);
    EXPECT_EQ(-1, scene.AddRenderer(late));
    // A locked removal still returns the renderer and empties its node at once; only the slot
    // itself stays until later.
    EXPECT_EQ(&b, scene.RemoveRenderer(1));
    EXPECT_EQ(&d, scene.RemoveRenderer(3));
    EXPECT_EQ(nullptr, scene.RemoveRenderer(3)); // asked twice: queued once, the node is already empty
    scene.LockForCulling(false);
    // Unlocking alone applies nothing: all four slots remain, two of them waiting for removal.
    EXPECT_EQ(4, scene.GetNodeCount());
    EXPECT_EQ(1, scene.GetNode(1).pendingRemoval);
    EXPECT_EQ(nullptr, scene.GetNode(1).renderer);
    EXPECT_EQ(2, scene.GetPendingRemovalCount());

    // Lowest first would move d into slot 1 and then find handle 3 out of range.
    ConsoleCapture console;
    // Handle 3 goes first and just shrinks the array to three. Handle 1 follows, and c moves from
    // slot 2 into it, leaving a and c. The empty console shows that neither handle was refused.
    scene.ApplyPendingRemovals();
    EXPECT_EQ("", console.Text());
    ASSERT_EQ(2, scene.GetNodeCount());
    EXPECT_EQ(&a, scene.GetNode(0).renderer);
    EXPECT_EQ(&c, scene.GetNode(1).renderer);
    EXPECT_EQ(1, c.handle);
    EXPECT_EQ(0, scene.GetPendingRemovalCount());
}

TEST_F(RendererSceneTest, ARemovalDeferredByTheLockNeverReachesTheDestroyedRenderer)
{
    FakeRenderer a;
    auto doomed = std::make_unique<FakeRenderer>();
    AddFake(scene, a);
    AddFake(scene, *doomed);
    // A script in a became-visible call destroys the other renderer.
    a.onBecameVisible = [&](FakeRenderer&) {
        // The handle has to be read before the renderer is destroyed. The removal arrives in the
        // middle of the scene's own walk, so it is deferred.
        scene.RemoveRenderer(doomed->handle);
        doomed.reset();
    };
    // Handle 0 is visited first, so the other renderer is already gone when the walk comes to
    // handle 1.
    SeeNodes(scene, {0, 1});
    EXPECT_EQ(1, a.becameVisible);
    EXPECT_EQ(nullptr, doomed);
    // Later walks of this frame (another camera, the ageing) skip the emptied node.
    SeeNodes(scene, {0, 1});
    // The first step only ages the state, and the second sends a its became-invisible call.
    scene.AgeVisibility();
    scene.AgeVisibility();
    scene.ApplyPendingRemovals();
    EXPECT_EQ(1, scene.GetNodeCount());
    EXPECT_EQ(1, a.becameInvisible);
}

TEST_F(RendererSceneTest, ABecameInvisibleScriptThatRemovesItsRendererDoesNotHideTheMovedOne)
{
    FakeRenderer a, b;
    AddFake(scene, a);
    AddFake(scene, b);
    SeeNodes(scene, {0, 1});
    // Brings both nodes to the point where the next ageing step reports them invisible.
    scene.AgeVisibility();
    a.onBecameInvisible = [&](FakeRenderer& self) {
        scene.RemoveRenderer(self.handle);
        // The scene does not touch the handle of a removed renderer, so its owner clears it.
        self.handle = -1;
    };
    // Removing a puts b into slot 0, a place the walk has already dealt with. Both must still be
    // told exactly once, and the state left in slot 0 must be b's finished one.
    scene.AgeVisibility();
    EXPECT_EQ(1, a.becameInvisible);
    EXPECT_EQ(1, b.becameInvisible);
    ASSERT_EQ(1, scene.GetNodeCount());
    EXPECT_EQ(0, scene.GetVisibilityStates()[0]);
}

TEST_F(RendererSceneTest, DirtyBoundsSkipHandlesBeyondTheNodeCount)
{
    FakeRenderer a, b;
    AddFake(scene, a);
    AddFake(scene, b);
    b.MoveTo(Vector3f(5, 5, 5));
    // Handle 1 is queued and then removed, leaving a count of 1. The update must pass over the
    // stale entry and still empty the queue.
    scene.SetDirtyBounds(1);
    scene.RemoveRenderer(1);
    scene.UpdateDirtyBounds();
    EXPECT_EQ(1, scene.GetNodeCount());
    EXPECT_EQ(0, scene.GetDirtyBoundsCount());
}

// The engine's scene, reached through the culling-output list as a camera's cull reaches it.
TEST_F(RendererSceneTest, OneBecameVisiblePerFrameAndBecameInvisibleTwoFramesLater)
{
    RendererScene& global = GetRendererScene();
    // A renderer left behind by another test would show up here first.
    ASSERT_EQ(0, global.GetNodeCount());
    FakeRenderer renderer;
    AddFake(global, renderer);
    int32_t index = renderer.handle;
    CullingOutput output{};
    output.visible[kCullSourceDynamicScene] = IndexList{&index, 1, 1};
    RendererCullData sources[kCullSourceCount] = {};

    // Frame n: two cameras see it.
    RendererScene::ProcessPendingNodes();
    GetGlobalCallbacks().sceneCullingOutputReady.Invoke(output, sources);
    GetGlobalCallbacks().sceneCullingOutputReady.Invoke(output, sources);
    EXPECT_EQ(1, renderer.becameVisible);
    EXPECT_TRUE(renderer.IsVisibleInScene());
    // Frame n+1: nobody sees it; its state only ages.
    RendererScene::ProcessPendingNodes();
    EXPECT_EQ(0, renderer.becameInvisible);
    // Frame n+2.
    RendererScene::ProcessPendingNodes();
    EXPECT_EQ(1, renderer.becameInvisible);
    EXPECT_FALSE(renderer.IsVisibleInScene());
    // A further frame must not repeat the notification.
    RendererScene::ProcessPendingNodes();
    EXPECT_EQ(1, renderer.becameInvisible);

    // The renderer lives on this function's stack, so the global scene has to let go of it before
    // the test returns.
    global.RemoveRenderer(renderer.handle);
}

TEST_F(RendererSceneTest, DiscardFrameRenderersAppliesDeferredRemovalsAndBounds)
{
    RendererScene& global = GetRendererScene();
    FakeRenderer a, b;
    AddFake(global, a);
    AddFake(global, b);
    a.MoveTo(Vector3f(0, 3, 0));
    global.SetDirtyBounds(a.handle);
    // The lock covers just this removal. It leaves b's slot pending after the unlock, next to a's
    // queued bounds, so the one call below has both kinds of work to do.
    global.LockForCulling(true);
    global.RemoveRenderer(b.handle);
    global.LockForCulling(false);
    DiscardFrameRenderers();
    EXPECT_EQ(1, global.GetNodeCount());
    EXPECT_EQ(Vector3f(0, 3, 0), global.GetBounds()[0].m_Center);
    // b had the last slot, so a never moved and is still at handle 0.
    global.RemoveRenderer(0);
}
} // namespace

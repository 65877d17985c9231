/*
 * Checks the manager's on-screen and off-screen camera lists and the walks that render them.
 * Enabling a camera or changing its depth or target texture moves it within or between the lists,
 * and during a walk such changes wait until the walk is over. Tests read the lists as camera names
 * and the walks as calls recorded by the device. The off-screen walk runs a callback through which
 * a test can act in mid-walk. The last tests draw meshes at once and look at the matrices the
 * device holds at that moment.
 */
#include <gtest/gtest.h>

#include <functional>

#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Camera/HaloManager.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/MeshDrawing.h"
#include "Runtime/Objects/GameObject.h"
#include "Tests/Runtime/Camera/CameraTestSupport.h"
#include "Tests/Runtime/Camera/FakeRenderer.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
typedef std::vector<std::string> Names_t;

// Runs the given code while the off-screen walk is under way (where scripts would run).
std::function<void()> s_DuringWalk;
// Registered by address and passes the call on to s_DuringWalk, which can hold a lambda that
// captures a test's locals. The check is needed because calling an empty std::function throws.
void RunDuringWalk()
{
    if (s_DuringWalk)
        s_DuringWalk();
}

// Message text and the instance ID it was logged with, in the order they came.
std::vector<std::pair<std::string, int>> s_Logged;
void RecordMessageAndContext(const ScratchString& message, ScratchString&, ScratchString&, int, ScratchString&, int*,
                             unsigned, int instanceID)
{
    s_Logged.emplace_back(message.c_str(), instanceID);
}

class RenderManagerTest : public CameraTest
{
protected:
    void SetUp() override
    {
        CameraTest::SetUp();
        RenderManager::SetAfterOffscreenCallback(&RunDuringWalk);
    }
    void TearDown() override
    {
        RenderManager::SetAfterOffscreenCallback(nullptr);
        // The stored lambda refers to locals of a test that has ended, so it must be gone before
        // another walk can call it.
        s_DuringWalk = nullptr;
        CameraTest::TearDown();
    }
};

TEST_F(RenderManagerTest, ListsAscendByDepthAndEqualDepthsKeepEnablingOrder)
{
    Camera& a = NewCamera("A", 0.0f);
    NewCamera("B", -1.0f);
    NewCamera("C", 0.0f);
    NewCamera("D", 2.0f);
    // B comes first with -1, A and C share depth 0 in the order they were enabled, and D follows
    // with 2.
    EXPECT_EQ((Names_t{"B", "A", "C", "D"}), Names(Manager().GetOnscreenCameras()));
    // Setting a depth re-inserts the camera behind the others of that depth.
    a.SetDepth(0.0f);
    EXPECT_EQ((Names_t{"B", "C", "A", "D"}), Names(Manager().GetOnscreenCameras()));
}

TEST_F(RenderManagerTest, CamerasWithATargetTextureFormTheOffscreenListAndAllCamerasListsOnscreenFirst)
{
    FakeRenderTexture texture(9001, 256, 128);
    Camera& a = NewCamera("A", 5.0f);
    Camera& b = NewCamera("B", 1.0f);
    NewCamera("C", 3.0f);
    a.SetTargetTexture(&texture);
    b.SetTargetTexture(&texture);
    // Sorted by depth, 1 before 5, although A got its texture first.
    EXPECT_EQ((Names_t{"B", "A"}), Names(Manager().GetOffscreenCameras()));
    EXPECT_EQ((Names_t{"C"}), Names(Manager().GetOnscreenCameras()));

    // Any pointer other than null will do as filler: it shows both an entry that was cleared and
    // one that was not touched.
    Camera* dummy = &b;
    Camera* all[4] = {dummy, dummy, dummy, dummy};
    ASSERT_EQ(3, Manager().GetAllCamerasCount());
    ASSERT_EQ(3, Manager().GetAllCameras(all, 4));
    EXPECT_STREQ("C", all[0]->GetGameObject().GetName());
    EXPECT_STREQ("B", all[1]->GetGameObject().GetName());
    EXPECT_STREQ("A", all[2]->GetGameObject().GetName());
    EXPECT_EQ(nullptr, all[3]) << "the rest of a longer array is cleared";
    Camera* two[2] = {dummy, dummy};
    EXPECT_EQ(-1, Manager().GetAllCameras(two, 2));
    EXPECT_EQ(dummy, two[0]) << "a short array is left untouched";
    EXPECT_EQ(' ', kLayerCullDistancesNeed32Floats[0]);
}

TEST_F(RenderManagerTest, ChangesDuringAWalkWaitForItsEndAndRemovalsApplyFirst)
{
    FakeRenderTexture texture(9002, 64, 64);
    Camera& offscreen = NewCamera("Off", 0.0f);
    offscreen.SetTargetTexture(&texture);
    Camera& a = NewCamera("A", 0.0f);
    Camera& b = NewCamera("B", 1.0f);
    // Captures by reference and runs inside the walk below. The checks in it see the lists as they
    // were before the walk, while the changes are already requested.
    s_DuringWalk = [&] {
        EXPECT_TRUE(Manager().IsRendering());
        b.SetEnabled(false);
        a.SetDepth(5.0f);
        // Added then removed in the same walk: the removal came last, so it stays removed.
        offscreen.SetEnabled(false);
        offscreen.SetEnabled(true);
        offscreen.SetEnabled(false);
        EXPECT_EQ((Names_t{"A", "B"}), Names(Manager().GetOnscreenCameras())) << "nothing moves mid-walk";
        EXPECT_EQ((Names_t{"Off"}), Names(Manager().GetOffscreenCameras()));
    };
    Manager().RenderOffscreenCameras();
    EXPECT_FALSE(Manager().IsRendering());
    // B's removal has been applied, and A is still listed although its depth change takes it out
    // and puts it back.
    EXPECT_EQ((Names_t{"A"}), Names(Manager().GetOnscreenCameras()));
    EXPECT_EQ((Names_t{}), Names(Manager().GetOffscreenCameras()));
}

TEST_F(RenderManagerTest, ReleasingATargetLogsOncePerCameraAndMovesThemOnscreenInDepthOrder)
{
    FakeRenderTexture texture(9003, 32, 32);
    Camera& a = NewCamera("A", 3.0f);
    Camera& b = NewCamera("B", 1.0f);
    NewCamera("C", 2.0f);
    a.SetTargetTexture(&texture);
    b.SetTargetTexture(&texture);
    s_Logged.clear();
    // Hooked only around the release, so no other message gets into the list.
    SetLogMessageHook(&RecordMessageAndContext);
    texture.Release();
    SetLogMessageHook(nullptr);
    const std::string text = "Releasing render texture that is set as Camera.targetTexture!";
    // The messages follow the off-screen list, which is sorted by depth: B with 1, then A with 3.
    EXPECT_EQ((std::vector<std::pair<std::string, int>>{{text, b.GetInstanceID()}, {text, a.GetInstanceID()}}),
              s_Logged);
    // C was on screen all along with depth 2, so the two returning cameras have to be sorted in on
    // either side of it.
    EXPECT_EQ((Names_t{"B", "C", "A"}), Names(Manager().GetOnscreenCameras()));
    EXPECT_TRUE(Manager().GetOffscreenCameras().empty());
    EXPECT_EQ(0, a.GetTargetTextureInstanceID());
}

TEST_F(RenderManagerTest, WalksSetUpAndClearEachCameraOffscreenFirstInDepthOrder)
{
    FakeRenderTexture texture(9004, 256, 128);
    Camera& back = NewCamera("Back", 0.0f);
    back.SetClearFlags(Camera::kClearSolidColor);
    back.SetBackgroundColor(ColorRGBA(0.25f, 0.5f, 0.75f, 1.0f));
    Camera& inset = NewCamera("Inset", 1.0f);
    inset.SetClearFlags(Camera::kClearDepthOnly);
    // On the 1280 x 720 screen this is a viewport of 640 x 360 that starts at 640, 360.
    inset.SetNormalizedViewportRect(Rectf{0.5f, 0.5f, 0.5f, 0.5f});
    Camera& toTexture = NewCamera("Texture", 7.0f);
    toTexture.SetTargetTexture(&texture);
    toTexture.SetClearFlags(Camera::kClearNothing);
    Camera& invalid = NewCamera("Invalid", 2.0f);
    // A width of 0 makes the viewport empty.
    invalid.SetNormalizedViewportRect(Rectf{0.0f, 0.0f, 0.0f, 1.0f});

    // The walk, not the path loops' drawing, is what this test watches.
    const RenderLoopHooks savedHooks = GetRenderLoopHooks();
    GetRenderLoopHooks().renderObjects = nullptr;
    // Setting up the cameras may have recorded calls too; only those of the two walks count.
    Device().calls.clear();
    Manager().RenderOffscreenCameras();
    Manager().RenderCameras();
    GetRenderLoopHooks() = savedHooks;
    // The texture camera comes first in spite of its depth of 7, as the off-screen walk runs
    // first. A solid colour clears with flags 7 and depth only with 6, which leaves out the colour
    // bit 1, so the colour in the inset's line has no effect.
    const Names_t expected = {
        // The first camera opens the device frame. Off screen: the texture's whole size; clear flags 4
        // clear nothing.
        "BeginFrame", "SetViewport 0 0 256 128", "SetProjectionMatrix", "SetViewMatrix",
        "SetViewport 0 0 1280 720", "SetProjectionMatrix", "SetViewMatrix", "SetScissorRect 0 0 1280 720",
        "Clear 7 0.25 0.5 0.75 1 1 0", "DisableScissor",
        "SetViewport 640 360 640 360", "SetProjectionMatrix", "SetViewMatrix", "SetScissorRect 640 360 640 360",
        "Clear 6 0.192157 0.301961 0.47451 0.0196078 1 0", "DisableScissor",
        // The camera with an empty viewport renders nothing and says nothing.
    };
    Names_t calls;
    // Target changes are left out of the ordered list and counted separately below.
    for (const std::string& call : Device().calls)
        if (call.rfind("SetRenderTargets", 0) != 0)
            calls.push_back(call);
    EXPECT_EQ(expected, calls);
    // Texture, Back and Inset make three; Invalid sets no target.
    EXPECT_EQ(3u, Device().CallsStartingWith("SetRenderTargets 1").size()) << "one per camera that renders";
    EXPECT_EQ(&invalid, Manager().GetCurrentCamera()) << "the last camera of the walk stays current";
}

TEST_F(RenderManagerTest, OffscreenWalkAppliesTheScenesDeferredRemovalsAfterEachCamera)
{
    FakeRenderTexture texture(9005, 16, 16);
    Camera& camera = NewCamera("Off");
    camera.SetTargetTexture(&texture);
    ASSERT_NE(nullptr, GetRendererScenePtr()) << "made by the start-up callbacks";
    RendererScene& scene = GetRendererScene();
    FakeRenderer renderer(Vector3f(0, 0, 0), 0);
    const int handle = AddFake(scene, renderer);
    // A removal requested while the scene is locked for culling is queued, and unlocking does not
    // apply it: one is still pending below. The walk has to do that.
    scene.LockForCulling(true);
    scene.RemoveRenderer(handle);
    scene.LockForCulling(false);
    ASSERT_EQ(1, scene.GetPendingRemovalCount());
    Manager().RenderOffscreenCameras();
    EXPECT_EQ(0, scene.GetPendingRemovalCount());
    // The renderer is a local of this test, so its node must be out of the scene before the test
    // ends.
    EXPECT_EQ(0, scene.GetNodeCount());
}

TEST_F(RenderManagerTest, RemovingTheCurrentCameraMakesTheFirstOnscreenCameraCurrent)
{
    Camera& a = NewCamera("A", 1.0f);
    Camera& b = NewCamera("B", 0.0f);
    // A is made current on purpose although B comes first in the list, so removing A forces a new
    // choice.
    Manager().SetCurrentCamera(&a);
    a.SetEnabled(false);
    EXPECT_EQ(&b, Manager().GetCurrentCamera());
    // No on-screen camera is left to take over, so the current camera becomes null.
    b.SetEnabled(false);
    EXPECT_EQ(nullptr, Manager().GetCurrentCamera());
}

TEST_F(RenderManagerTest, DestroyedCameraIsSkippedByTheWalk)
{
    Camera& a = NewCamera("A");
    NewCamera("B", 1.0f);
    Device().calls.clear();
    DeleteCamera(a);
    Manager().RenderCameras();
    // Exactly one clear, from B; the reference to A must not be used after its deletion.
    EXPECT_EQ(1u, Device().CallsStartingWith("Clear").size());
}

TEST_F(RenderManagerTest, RenderablesKeepInsertionOrderWithinAnOrder)
{
    // Does nothing when rendered. The test only compares the addresses of the three objects.
    struct Noop : Renderable
    {
        void RenderRenderable(const CullResults&) override {}
    } first, second, late;
    Renderable* halos = GetHaloManagerPtr(); // made with the manager, at 3000
    ASSERT_NE(nullptr, halos);
    // Added first but expected last: 2501 sorts before 3000, and within 3000 the halo manager was
    // there earlier.
    Manager().AddCameraRenderable(&late, 3000);
    Manager().AddCameraRenderable(&first, 2501);
    Manager().AddCameraRenderable(&second, 2501);
    std::vector<Renderable*> order;
    for (const auto& entry : Manager().GetRenderables())
        order.push_back(entry.second);
    EXPECT_EQ((std::vector<Renderable*>{&first, &second, halos, &late}), order);
    // The manager keeps plain pointers to these locals, so they have to be taken out before they
    // go out of scope.
    Manager().RemoveCameraRenderable(&first);
    Manager().RemoveCameraRenderable(&late);
    Manager().RemoveCameraRenderable(&second);
    ASSERT_EQ(1u, Manager().GetRenderables().size());
    EXPECT_EQ(halos, Manager().GetRenderables().begin()->second);
}

// A mesh without buffers that notes the device's view matrix each time a draw asks for them.
class ViewNotingMesh : public DrawableMesh
{
public:
    int GetSubMeshCount() const override { return 1; }
    uint32_t GetVertexCount() const override { return 3; }
    DrawBuffersRange GetSubMeshRange(int, bool) const override { return DrawBuffersRange{}; }
    bool PrepareBuffers(GfxDevice& device, uint32_t, MeshBuffers&) override
    {
        views.push_back(device.GetViewMatrix());
        worlds.push_back(device.GetWorldMatrix());
        // Reports that there are no buffers to draw from; the matrices have been noted by then.
        return false;
    }
    uint32_t GetChannelFlags() const override { return 0; }
    bool GetBatchingData(int, uint32_t, MeshBatchingData&) override { return false; }
    std::vector<Matrix4x4f> views;
    std::vector<Matrix4x4f> worlds;
};

// Notes the transform type and passes the call on, so the base device still stores the world
// matrix that the mesh reads back.
class ScaleTypeNotingDevice : public RecordingDevice
{
public:
    void SetWorldMatrixAndType(const Matrix4x4f& matrix, uint32_t transformType) override
    {
        types.push_back(transformType);
        RecordingDevice::SetWorldMatrixAndType(matrix, transformType);
    }
    std::vector<uint32_t> types;
};

TEST_F(RenderManagerTest, MeshesDrawnAtOnceAreSeenFromTheCurrentCamera)
{
    Camera& camera = NewCamera("A");
    Matrix4x4f cameraView(Matrix4x4f::IdentityTag{});
    // The camera's view moves x by 5 and the device's moves y by 2. As they use different
    // elements, each noted matrix shows whose view it is.
    cameraView.Get(0, 3) = 5.0f;
    camera.SetWorldToCameraMatrix(cameraView);
    Matrix4x4f deviceView(Matrix4x4f::IdentityTag{});
    deviceView.Get(1, 3) = 2.0f;
    Device().SetViewMatrix(deviceView);
    ViewNotingMesh mesh;
    VertexChannelBindings channels;
    const Matrix4x4f world(Matrix4x4f::IdentityTag{});

    Manager().SetCurrentCamera(nullptr);
    DrawMeshNow(Device(), channels, mesh, world, 0, -1);
    Manager().SetCurrentCamera(&camera);
    DrawMeshNow(Device(), channels, mesh, world, 0, -1);

    ASSERT_EQ(2u, mesh.views.size());
    EXPECT_EQ(2.0f, mesh.views[0].Get(1, 3)) << "without a camera the device's view stays";
    EXPECT_EQ(5.0f, mesh.views[1].Get(0, 3));
    // The 2 is gone, so the camera's view replaced the device's view and was not combined with it.
    EXPECT_EQ(0.0f, mesh.views[1].Get(1, 3));
    EXPECT_EQ(2.0f, Device().GetViewMatrix().Get(1, 3)) << "the device's view is restored";
}

TEST_F(RenderManagerTest, MeshesDrawnAtOnceFromATransformTakeItsMatrixAndScaleType)
{
    // The camera serves only as an object that has a transform.
    Transform& transform = NewCamera("A").GetGameObject().GetTransform();
    transform.SetPosition(Vector3f(1.0f, 2.0f, 3.0f));
    // A device of its own, so the list of types holds nothing but the two draws below.
    ScaleTypeNotingDevice device;
    ViewNotingMesh mesh;
    VertexChannelBindings channels;

    DrawMeshNow(device, channels, mesh, transform, -1);
    // Changes the scale between the draws: the first is made with type 0, the second with the type
    // of a scaled transform.
    transform.SetLocalScale(Vector3f(2.0f, 1.0f, 1.0f));
    DrawMeshNow(device, channels, mesh, transform, -1);

    ASSERT_EQ(2u, mesh.worlds.size());
    EXPECT_EQ(Vector3f(1.0f, 2.0f, 3.0f), mesh.worlds[0].GetPosition());
    EXPECT_EQ(2.0f, mesh.worlds[1].Get(0, 0));
    Matrix4x4f world;
    // Asks the transform itself for the type, so the test compares the two and does not fix a
    // number. The call also fills in the matrix, which is not needed here.
    const uint32_t scaled = uint32_t(transform.GetLocalToWorldMatrix(world));
    EXPECT_NE(0u, scaled);
    ASSERT_EQ(2u, device.types.size());
    EXPECT_EQ(0u, device.types[0]);
    EXPECT_EQ(scaled, device.types[1]);
}
} // namespace

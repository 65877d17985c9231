/*
 * Checks culling at three depths: single node tests on hand-made nodes, whole culls of a scene of
 * fake renderers, and the building of per-object light lists from a fixed set of lights. Full
 * culls go through CullScene and then sync their fences, because jobs fill the results; light
 * lists are scheduled directly and synced in the same way. Runs with different worker counts must
 * agree with each other, and for scene culling also with a plain loop over all nodes. The renderer
 * scene, job queue, light services and callbacks are global, so fixtures and tests undo what they
 * install.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/Camera/ObjectLightLists.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Core/Threads/JobQueue.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Player/QualitySettings.h"
#include "Tests/Runtime/Camera/CameraTestSupport.h"
#include "Tests/Runtime/Camera/FakeRenderer.h"

namespace
{
// All nodes share one static renderer, which merely has to be non-null to pass as occupied. A
// lodMask of 0 means no level restricts the node.
SceneNode CullTestNode(uint32_t layer, uint32_t lodMask = 0, uint16_t group = 0)
{
    static FakeRenderer s_Renderer;
    SceneNode node{};
    node.renderer = &s_Renderer;
    node.layer = layer;
    node.scratchIndex = -1;
    node.lodMask = lodMask;
    node.lodGroupIndex = group;
    return node;
}

TEST(CullingKernelsTest, LayerAndLODTestKeepsVisibleLayersAndShownLevelsOnly)
{
    // One entry per LOD group with the bits of the levels now shown: group 1 shows bit 1 and group
    // 2 shows bit 2. So mask 2 fails in group 1 (2 & 1 = 0) but passes in group 2 (2 & 2 = 2).
    const uint8_t masks[3] = {0, 1, 2};
    const CameraLODData lod{masks, nullptr, 3};
    SceneCullingParameters parameters{};
    // Only layer 3 is visible, so the layer 4 case fails before LOD can matter.
    parameters.cullingMask = 1u << 3;
    parameters.lodData = &lod;
    parameters.lodDataCount = 1;
    SceneNode removed = CullTestNode(3);
    removed.pendingRemoval = 1;
    SceneNode empty = CullTestNode(3);
    empty.renderer = nullptr;
    SceneNode otherManager = CullTestNode(3, 1, 1);
    // Its mask and group would pass under manager 0. With lodDataCount at 1, index 4 has no data
    // and the node must be rejected. Group 7 with only three entries is the same check one level
    // down.
    otherManager.lodManagerIndex = 4;
    struct Case
    {
        SceneNode node;
        bool passes;
    } cases[] = {
        {CullTestNode(3), true},       {CullTestNode(4), false},       {removed, false},
        {empty, false},                {CullTestNode(3, 1, 1), true},  {CullTestNode(3, 2, 1), false},
        {CullTestNode(3, 2, 2), true}, {CullTestNode(3, 1, 7), false}, {otherManager, false},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(cases[i].passes, PassesLayerAndLOD(cases[i].node, parameters)) << "case " << i;
}

TEST(CullingKernelsTest, LayerCullDistanceBySphereOrFarPlaneOffset)
{
    SceneCullingParameters parameters{};
    parameters.cullingPosition = Vector3f(0, 0, 0);
    // Only layer 1 gets a distance; the others keep 0 from the initialisation.
    parameters.layerCullDistances[1] = 10.0f;
    // The far plane faces back towards the camera, which looks along +z.
    parameters.cullingPlanes[kFarCullingPlane] = Plane(Vector3f(0, 0, -1), 100.0f);
    // The second vector holds half sizes: this box spans z from 8.5 to 9.5 and the next from 10.5
    // to 11.5.
    const AABB near(Vector3f(0, 0, 9), Vector3f(0.5f, 0.5f, 0.5f));
    const AABB far(Vector3f(0, 0, 11), Vector3f(0.5f, 0.5f, 0.5f));
    // The box spans 9.9 to 10.9. Its centre is past 10 but its near side is not, so the planar
    // test must keep it.
    const AABB straddling(Vector3f(0, 0, 10.4f), Vector3f(0.5f, 0.5f, 0.5f));
    struct Case
    {
        int32_t mode;
        uint32_t layer;
        AABB bounds;
        bool passes;
    } cases[] = {
        {kLayerCullSpherical, 1, near, true},  {kLayerCullSpherical, 1, far, false},
        {kLayerCullSpherical, 0, far, true},   // distance 0: no distance culling for the layer
        {kLayerCullPlanar, 1, near, true},     {kLayerCullPlanar, 1, far, false},
        {kLayerCullPlanar, 1, straddling, true}, {kLayerCullNone, 1, far, true},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        parameters.layerCullMode = cases[i].mode;
        EXPECT_EQ(cases[i].passes, PassesLayerCullDistance(CullTestNode(cases[i].layer), cases[i].bounds, parameters))
            << "case " << i;
    }
}

// Owns the fakes and, on request, a job queue. The scene refers to the fakes by pointer, so they
// must leave the scene before they are destroyed.
class SceneCullingTest : public CameraTest
{
protected:
    void SetUp() override
    {
        CameraTest::SetUp();
        InstallFakeRendererHandles();
        CreateRendererScene();
    }
    void TearDown() override
    {
        // Each handle is read at the moment of removal. The handle callback is taken away only
        // afterwards, as removals may still change handles.
        for (auto it = m_Renderers.rbegin(); it != m_Renderers.rend(); ++it)
            GetRendererScene().RemoveRenderer((*it)->handle);
        m_Renderers.clear();
        RendererScene::SetSceneHandleChangedCallback(nullptr);
        SetWillRenderObjectSender(nullptr);
        SetLightCullingServices(nullptr);
        // A queue that this fixture did not create is left alone.
        if (m_OwnsJobQueue)
            DestroyJobQueue();
        CameraTest::TearDown();
    }

    // May be called several times in a test, each time replacing the fixture's own queue. It has
    // to return void because ASSERT_FALSE leaves a function with a plain return.
    void UseWorkers(int workers)
    {
        if (m_OwnsJobQueue)
            DestroyJobQueue();
        ASSERT_FALSE(JobQueueExists());
        CreateJobQueue(workers);
        m_OwnsJobQueue = true;
    }

    FakeRenderer& AddRenderer(const Vector3f& position, uint32_t layer = 0)
    {
        // Held by unique_ptr so that a fake keeps its address when the vector grows; the scene
        // nodes and the returned references rely on it.
        m_Renderers.push_back(std::make_unique<FakeRenderer>(position, layer));
        AddFake(GetRendererScene(), *m_Renderers.back());
        return *m_Renderers.back();
    }

    // A grid around the camera at the origin (looking along +z): in front, behind, beside, in other
    // layers.
    void AddGrid(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            // Spreads x from -120 to 132 in 37 columns.
            const float x = float(i % 37) * 7.0f - 120.0f;
            // Spreads z from -150 to 210 in 41 rows, then starts over after 37 * 41 = 1517
            // renderers. Renderer 1517 shares x and z with renderer 0 but has y = 0 instead of -2
            // and layer 1 instead of 0.
            const float z = float(i / 37 % 41) * 9.0f - 150.0f;
            AddRenderer(Vector3f(x, float(i % 5) - 2.0f, z), uint32_t(i % 4));
        }
    }

    std::vector<BaseRenderer*> Cull(Camera& camera, CullResults& results, uint32_t flags = kCullLights)
    {
        CullingRequest request{&camera, nullptr, -1, flags, nullptr, 0};
        CullScene(request, results);
        // Jobs may still be writing the results when CullScene returns, so they have to finish
        // before visibleNodes is read.
        results.SyncFences();
        std::vector<BaseRenderer*> visible;
        for (const VisibleNode& node : results.visibleNodes)
            visible.push_back(node.renderer);
        return visible;
    }

    std::vector<std::unique_ptr<FakeRenderer>> m_Renderers;
    bool m_OwnsJobQueue = false;
};

TEST_F(SceneCullingTest, WorkerCountsGiveTheSameVisibleListsAsABruteForceTest)
{
    AddGrid(3000);
    Camera& camera = NewCamera("Main");
    // Hides layer 2, a quarter of the grid, so that the layer test takes part as well as the
    // frustum.
    camera.SetCullingMask(0xFFFFFFFFu & ~(1u << 2));
    camera.SetFar(200.0f);

    std::vector<std::vector<BaseRenderer*>> byWorkers;
    for (int workers : {0, 2, 8})
    {
        UseWorkers(workers);
        CullResults results;
        byWorkers.push_back(Cull(camera, results));
        EXPECT_TRUE(results.culled);
        const IndexList& list = results.cullingOutput.visible[kCullSourceDynamicScene];
        // The list has room for the entire scene, enough even if every renderer turned out
        // visible.
        EXPECT_EQ(int32_t(m_Renderers.size()), list.reservedSize);
        // Indices must stay in ascending order however the jobs divided the scene; the comparison
        // with the brute-force list depends on it.
        EXPECT_TRUE(std::is_sorted(list.indices, list.indices + list.size)) << workers << " workers";
    }

    // Every renderer whose box the frustum meets, in a visible layer.
    Plane planes[kFrustumPlaneCount];
    // Tests the same frustum without jobs. Walking the nodes by ascending index gives the order of
    // a sorted visible list, so the vectors can be compared directly.
    ExtractFrustumPlanes(camera.GetWorldToClipMatrix(), planes);
    std::vector<BaseRenderer*> expected;
    const RendererScene& scene = GetRendererScene();
    for (int i = 0; i < scene.GetNodeCount(); ++i)
    {
        const SceneNode& node = scene.GetNode(i);
        if (node.layer != 2 && IntersectAABBFrustum(scene.GetBounds()[i], planes))
            expected.push_back(node.renderer);
    }
    // Guards against an empty comparison: more than 20 renderers must be visible, but fewer than
    // 1500 of the 3000.
    ASSERT_GT(expected.size(), 20u);
    ASSERT_LT(expected.size(), m_Renderers.size() / 2);
    // Compares order as well as membership.
    for (const auto& visible : byWorkers)
        EXPECT_EQ(expected, visible);
}

// Nothing visible is still a completed cull: culled is true, while no light offsets are made and
// no light job is left pending.
TEST_F(SceneCullingTest, CullingMaskZeroCullsEveryRendererButCompletes)
{
    AddRenderer(Vector3f(0, 0, 10));
    Camera& camera = NewCamera("Main");
    camera.SetCullingMask(0);
    CullResults results;
    EXPECT_TRUE(Cull(camera, results).empty());
    EXPECT_TRUE(results.culled);
    EXPECT_TRUE(results.objectLightOffsets.empty());
    EXPECT_TRUE(results.objectLightFence.IsEmpty());
}

TEST_F(SceneCullingTest, AnInvalidOrDisabledCameraLeavesTheResultsUnculled)
{
    AddRenderer(Vector3f(0, 0, 10));
    Camera& camera = NewCamera("Main");
    // A disabled camera must leave culled false, which tells a skipped cull from one that found
    // nothing.
    camera.SetEnabled(false);
    {
        CullResults results;
        EXPECT_TRUE(Cull(camera, results).empty());
        EXPECT_FALSE(results.culled);
    }
    CullResults forced;
    // The flag overrides the disabled state; it also replaces the helper's default of kCullLights.
    EXPECT_EQ(1u, Cull(camera, forced, kCullEvenIfInactive).size());
    EXPECT_TRUE(forced.culled);
    camera.SetEnabled(true);
    CullResults viaCamera;
    camera.Cull(viaCamera);
    EXPECT_TRUE(viaCamera.culled);
    EXPECT_EQ(1u, viaCamera.visibleNodes.size());
}

FakeRenderer* s_MovedInWillRender = nullptr;
// Starts at -1 so that a callback that never ran differs from one that got zero renderers.
int s_TypeCallbackCount = -1;
const CullResults* s_CullInProgress = nullptr;
size_t s_VisibleNodesAtOutputReady = 0;

// A renderer may move while it is told that it will be rendered, so its transform must be copied
// into the visible nodes after that message.
TEST_F(SceneCullingTest, ARendererMovedInWillRenderIsCopiedAtItsNewPlace)
{
    UseWorkers(2);
    FakeRenderer& moved = AddRenderer(Vector3f(0, 0, 10));
    FakeRenderer& still = AddRenderer(Vector3f(1, 0, 10));
    // Only this renderer asks for the message, so willRenderRenderers must end up with one entry
    // and the other fake must stay put.
    GetRendererScene().GetNode(moved.handle).wantsWillRender = 1;
    s_MovedInWillRender = &moved;
    // The scene is locked while the message is sent, yet moving a renderer has to work. The move
    // from y = 0 to y = 3 is what the copied bounds must show.
    SetWillRenderObjectSender([](BaseRenderer& renderer) {
        EXPECT_TRUE(GetRendererScene().IsLocked());
        static_cast<FakeRenderer&>(renderer).MoveTo(Vector3f(0, 3, 10));
    });
    s_TypeCallbackCount = -1;
    auto onMeshes = [](BaseRenderer* const*, size_t count, Camera&) { s_TypeCallbackCount = int(count); };
    GetGlobalCallbacks().rendererTypeCulled[kRendererTypeMesh].Register(onMeshes);
    // Output-ready callbacks run became-visible scripts: the visible nodes are complete by then.
    auto onOutput = [](const CullingOutput&, const RendererCullData*) {
        s_VisibleNodesAtOutputReady = s_CullInProgress->visibleNodes.size();
    };
    GetGlobalCallbacks().sceneCullingOutputReady.Register(onOutput);

    Camera& camera = NewCamera("Main");
    CullResults results;
    // Must be set before the cull, because the output-ready callback reads the node count through
    // it.
    s_CullInProgress = &results;
    const std::vector<BaseRenderer*> visible = Cull(camera, results);
    // Unregistered before the checks, because a failing ASSERT leaves the test at once and would
    // keep the callbacks in the global lists.
    GetGlobalCallbacks().rendererTypeCulled[kRendererTypeMesh].Unregister(onMeshes);
    GetGlobalCallbacks().sceneCullingOutputReady.Unregister(onOutput);
    EXPECT_EQ(2u, s_VisibleNodesAtOutputReady);

    ASSERT_EQ((std::vector<BaseRenderer*>{&moved, &still}), visible);
    EXPECT_EQ(2, s_TypeCallbackCount);
    ASSERT_EQ(1u, results.willRenderRenderers.size());
    EXPECT_EQ(Vector3f(0, 3, 10), results.visibleNodes[0].transformInfo.worldAABB.m_Center);
    EXPECT_EQ(Vector3f(1, 0, 10), results.visibleNodes[1].transformInfo.worldAABB.m_Center);
    EXPECT_FALSE(GetRendererScene().IsLocked());
    // The copy used a refreshed transform, so no update may be outstanding after the cull.
    EXPECT_FALSE(moved.IsTransformInfoDirty());
}

// A light service that hands the cull a fixed set of lights.
std::vector<CulledLight> s_ServiceLights;
// The number of lights per group. The lights lie in group order in s_ServiceLights, so the counts
// must match that list.
size_t s_ServiceGroups[kCulledLightGroupCount];
// Each entry is a range of shadowed lights, with the end exclusive.
std::vector<std::pair<size_t, size_t>> s_CasterCalls;

// The entries capture nothing and so work on the static variables above. The first gives the light
// count, the second copies lights and group sizes into the results, and the third just notes the
// range it was asked to handle.
const LightCullingServices kFixedLights = {
    [] { return int(s_ServiceLights.size()); },
    [](const SceneCullingParameters&, CullResults& results) {
        for (const CulledLight& light : s_ServiceLights)
            results.culledLights.lights.push_back(light);
        std::copy(std::begin(s_ServiceGroups), std::end(s_ServiceGroups), results.culledLights.groupSizes);
    },
    [](const SceneCullingParameters&, CullResults&, size_t first, size_t end, bool) {
        s_CasterCalls.emplace_back(first, end);
    }};

// Makes a light of range 20 that reaches all layers and has no shadows. worldToLocal stays the
// identity whatever the position, so a test that moves or turns a spot has to set it itself.
CulledLight TestLight(CulledLightType type, float importance, const Vector3f& position = Vector3f(0, 0, 0))
{
    CulledLight light{};
    light.type = type;
    light.baseImportance = importance;
    light.cullingMask = 0xFFFFFFFFu;
    light.position = position;
    light.range = 20.0f;
    light.spotAngle = 60.0f;
    light.bounds = AABB(position, Vector3f(20, 20, 20));
    light.worldToLocal.SetIdentity();
    return light;
}

// Works on its own copy, so the light passed in stays without shadows.
CulledLight Shadowed(CulledLight light)
{
    light.castsShadows = light.shadowsOnScreen = light.hasShadowType = 1;
    return light;
}

TEST_F(SceneCullingTest, SpotAndPointShadowsNeedQualityShadowsAndALitPath)
{
    AddRenderer(Vector3f(0, 0, 10));
    // In group order: two directional lights, of which only the first has shadows, then a spot and
    // a point light with shadows.
    s_ServiceLights = {Shadowed(TestLight(kCulledLightDirectional, 1)), TestLight(kCulledLightDirectional, 1),
                       Shadowed(TestLight(kCulledLightSpot, 1, Vector3f(0, 0, 5))),
                       Shadowed(TestLight(kCulledLightPoint, 1, Vector3f(0, 0, 5)))};
    // The sizes are static and keep the values of an earlier test, so they are cleared before
    // three of them are set.
    std::fill(std::begin(s_ServiceGroups), std::end(s_ServiceGroups), 0);
    s_ServiceGroups[kDirectionalLights] = 2;
    s_ServiceGroups[kOnScreenSpotLights] = 1;
    s_ServiceGroups[kOnScreenPointLights] = 1;
    SetLightCullingServices(&kFixedLights);
    Camera& camera = NewCamera("Main");
    // The quality level's shadows setting decides; a manager of the test's own stands in slot 11.
    ASSERT_EQ(nullptr, GetQualitySettingsOrNull());
    QualitySettings* quality =
        static_cast<QualitySettings*>(ProduceClassInstance<QualitySettings>(kMemBaseObject, kCreateObjectDefault));
    quality->Reset();
    SetManagerInSlot(kQualitySettingsSlot, quality);

    struct Case
    {
        int shadows;
        int path;
        size_t shadowedLights;
    } cases[] = {{2, Camera::kRenderPathForward, 3}, {0, Camera::kRenderPathForward, 1},
                 {2, Camera::kRenderPathVertexLit, 1}};
    for (const Case& c : cases)
    {
        // Changes the level in use, which the next cull reads through the manager slot.
        quality->GetQualitySettingsForEditing()[size_t(quality->GetCurrentIndex())].shadows = c.shadows;
        camera.SetRenderingPath(c.path);
        s_CasterCalls.clear();
        CullResults results;
        Cull(camera, results);
        ASSERT_EQ(c.shadowedLights, results.shadowedLights.size()) << c.shadows << " " << c.path;
        EXPECT_EQ(0u, results.shadowedLights[0].culledLightIndex);
        // The link works both ways: the shadowed entry holds the light's index and the light
        // points back at the entry. The second light has no shadows and so no entry.
        EXPECT_EQ(&results.shadowedLights[0], results.culledLights.lights[0].shadowedLight);
        EXPECT_EQ(nullptr, results.culledLights.lights[1].shadowedLight);
        // Three shadowed lights arrive in two ranges, a single one in one.
        EXPECT_EQ(c.shadowedLights == 3 ? 2u : 1u, s_CasterCalls.size());
        // Every visible node has a list, ending at the pair count.
        ASSERT_EQ(results.visibleNodes.size() + 1, results.objectLightOffsets.size());
        EXPECT_EQ(results.objectLightIndices.size(), results.objectLightOffsets.back());
    }
    // The slot is emptied first so that it never holds a pointer to a deleted manager.
    SetManagerInSlot(kQualitySettingsSlot, nullptr);
    delete quality;
}

TEST(ObjectLightListsTest, JobTargetAimsAt500TestsPerJobWithoutOverflow)
{
    // 3 * 100 = 300 tests still need one job, and 3 * 300 = 900 need two, so a part-filled job
    // counts as a whole one.
    EXPECT_EQ(1, ObjectLightJobTarget(3, 100));
    EXPECT_EQ(2, ObjectLightJobTarget(3, 300));
    // 100 000 lights by 100 000 nodes overflow 32 bits.
    EXPECT_EQ(20000000, ObjectLightJobTarget(100000, 100000));
}

// Drives the light-list scheduling without a scene or camera. The nodes and both outputs are
// members because jobs use them until the fence is synced.
class ObjectLightListsFixture : public testing::Test
{
protected:
    void TearDown() override
    {
        // Catches a queue left behind when a test ends early; tests that run to their end destroy
        // their own.
        if (JobQueueExists())
            DestroyJobQueue();
    }

    VisibleNode NodeAt(FakeRenderer& renderer)
    {
        // The transform is refreshed before the copy, or the node would carry outdated bounds. The
        // node keeps a pointer, so the renderer must outlive it.
        renderer.UpdateTransformInfo();
        VisibleNode node{};
        node.renderer = &renderer;
        node.transformInfo = renderer.GetTransformInfo();
        return node;
    }

    // Light lists of the nodes: per node the light indices in list order.
    std::vector<std::vector<uint32_t>> Lists(const CulledLightSet& lights, int path = Camera::kRenderPathForward)
    {
        JobFence fence;
        ScheduleObjectLightLists(fence, path, nodes, lights, offsets, indices);
        SyncFence(fence);
        std::vector<std::vector<uint32_t>> lists;
        // No offsets at all means that no lists were made, which is different from nodes whose
        // lists are empty.
        if (offsets.empty())
            return lists;
        EXPECT_EQ(nodes.size() + 1, offsets.size());
        EXPECT_EQ(indices.size(), offsets.back());
        for (size_t n = 0; n < nodes.size(); ++n)
        {
            lists.emplace_back();
            // Node n owns the pairs from offsets[n] up to, but not including, offsets[n + 1]. With
            // offsets {0, 3, 5}, node 1 has pairs 3 and 4.
            for (uint32_t k = offsets[n]; k < offsets[n + 1]; ++k)
                lists.back().push_back(indices[k].culledLightIndex);
        }
        return lists;
    }

    dynamic_array<VisibleNode> nodes{kMemCulling};
    dynamic_array<uint32_t> offsets{kMemCulling};
    dynamic_array<ObjectLightPair> indices{kMemCulling};
};

// Joins the groups into one list: directional, spot, on-screen point and off-screen point. A
// light's index in the expected lists is its position in that order, and the group sizes mark
// where each group ends.
CulledLightSet MakeLightSet(std::initializer_list<CulledLight> directional, std::initializer_list<CulledLight> spots,
                            std::initializer_list<CulledLight> points, std::initializer_list<CulledLight> offPoints = {})
{
    CulledLightSet set(kMemCulling);
    for (auto group : {directional, spots, points})
        for (const CulledLight& light : group)
            set.lights.push_back(light);
    for (const CulledLight& light : offPoints)
        set.lights.push_back(light);
    set.groupSizes[kDirectionalLights] = directional.size();
    set.groupSizes[kOnScreenSpotLights] = spots.size();
    set.groupSizes[kOnScreenPointLights] = points.size();
    set.groupSizes[kOffScreenPointLights] = offPoints.size();
    return set;
}

TEST_F(ObjectLightListsFixture, ImportanceOrdersShadowsAndRenderModes)
{
    FakeRenderer renderer(Vector3f(0, 0, 10));
    nodes.push_back(NodeAt(renderer));
    CulledLight tenPlain = TestLight(kCulledLightDirectional, 10);
    CulledLight oneShadowed = TestLight(kCulledLightDirectional, 1);
    // Base importance 1 with shadows must outrank 10 without; the check below expects it to come
    // out as 16.
    oneShadowed.castsShadows = 1;
    CulledLight notImportant = TestLight(kCulledLightDirectional, 100);
    // Comes last in spite of its 100, behind even the automatic light of 0.001.
    notImportant.renderMode = kLightRenderNotImportant;
    CulledLight tinyAuto = TestLight(kCulledLightPoint, 0.001f, Vector3f(0, 0, 12));
    // With a range of 20 at z = 100 it does not reach the renderer at z = 10, so index 4 is absent
    // from the list.
    CulledLight farPoint = TestLight(kCulledLightPoint, 5, Vector3f(0, 0, 100));
    const CulledLightSet lights = MakeLightSet({tenPlain, oneShadowed, notImportant}, {}, {tinyAuto, farPoint});
    EXPECT_EQ((std::vector<std::vector<uint32_t>>{{1, 0, 3, 2}}), Lists(lights));
    EXPECT_FLOAT_EQ(16.0f, indices[0].importance);
    EXPECT_EQ(0, nodes[0].litByOffScreenLights);
}

TEST_F(ObjectLightListsFixture, LayersBakedLightsAndOffScreenLightsAreHonoured)
{
    FakeRenderer inLayer5(Vector3f(0, 0, 10), 5), lightmapped(Vector3f(0, 0, 10), 0);
    // Makes this renderer count as lightmapped, so a baked light must not light it a second time.
    lightmapped.SetLightmapIndexChecked(0, kStaticLightmap);
    nodes.push_back(NodeAt(inLayer5));
    nodes.push_back(NodeAt(lightmapped));
    CulledLight noLayer5 = TestLight(kCulledLightDirectional, 1);
    noLayer5.cullingMask = ~(1u << 5);
    CulledLight baked = TestLight(kCulledLightDirectional, 2);
    baked.bakeState = 1;
    CulledLight spot = TestLight(kCulledLightSpot, 1, Vector3f(0, 0, 0)); // looks along +z at both
    CulledLight spotAway = TestLight(kCulledLightSpot, 1, Vector3f(0, 0, 0));
    // Flips z, so the renderers at z = 10 lie behind this spot; index 3 must be in neither list.
    spotAway.worldToLocal.SetScale(Vector3f(1, 1, -1)); // turned round
    CulledLight offScreen = TestLight(kCulledLightPoint, 1, Vector3f(0, 5, 10));
    // The indices become 0 for noLayer5, 1 for baked, 2 and 3 for the spots and 4 for the
    // off-screen point light.
    const CulledLightSet lights = MakeLightSet({noLayer5, baked}, {spot, spotAway}, {}, {offScreen});
    const auto lists = Lists(lights);
    ASSERT_EQ(2u, lists.size());
    // The order by importance is not the subject here, so both lists are sorted before comparing.
    auto sorted = [](std::vector<uint32_t> v) {
        std::sort(v.begin(), v.end());
        return v;
    };
    // The renderer in layer 5 loses light 0 to the culling mask and keeps the baked light 1. The
    // lightmapped one is the reverse.
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 4}), sorted(lists[0]));
    EXPECT_EQ((std::vector<uint32_t>{0, 2, 4}), sorted(lists[1]));
    // An off-screen light in the list must also be flagged on the node itself.
    EXPECT_EQ(1, nodes[0].litByOffScreenLights);
}

TEST_F(ObjectLightListsFixture, ManyNodesGiveTheSameListsWithAnyWorkerCount)
{
    std::vector<std::unique_ptr<FakeRenderer>> renderers;
    // A grid of 50 by 40 renderers one unit apart. With seven lights that makes 14,000 tests, or
    // 28 jobs by the measure of ObjectLightJobTarget, enough to split the work.
    for (int i = 0; i < 2000; ++i)
        renderers.push_back(std::make_unique<FakeRenderer>(Vector3f(float(i % 50), 0, float(i / 50)), 0));
    std::vector<CulledLight> points;
    // The importances run from 1 to 6 and the lights spread over the grid, so the lists differ
    // from node to node.
    for (int l = 0; l < 6; ++l)
        points.push_back(TestLight(kCulledLightPoint, float(l + 1), Vector3f(float(l * 9), 0, float(l * 7))));
    const CulledLightSet lights =
        MakeLightSet({TestLight(kCulledLightDirectional, 1)}, {}, {points[0], points[1], points[2], points[3], points[4], points[5]});
    std::vector<std::vector<std::vector<uint32_t>>> results;
    for (int workers : {0, 2, 8})
    {
        CreateJobQueue(workers);
        // The nodes are built afresh for each round, so nothing written to them in the round
        // before can carry over.
        nodes.clear();
        for (auto& renderer : renderers)
            nodes.push_back(NodeAt(*renderer));
        results.push_back(Lists(lights));
        DestroyJobQueue();
    }
    // The run with no workers is the reference for the other two; each node's light order has to
    // match too.
    EXPECT_EQ(results[0], results[1]);
    EXPECT_EQ(results[0], results[2]);
}

TEST(ObjectLightListsTest, DeferredPathsGiveListsOnlyToRenderersThatNeedThem)
{
    // Without materials, nothing on the renderer can ask for forward lighting, so the rendering
    // path alone decides: vertex-lit and forward need lists, the two deferred paths do not.
    FakeRenderer noMaterials;
    EXPECT_TRUE(RendererNeedsObjectLights(noMaterials, Camera::kRenderPathVertexLit));
    EXPECT_TRUE(RendererNeedsObjectLights(noMaterials, Camera::kRenderPathForward));
    EXPECT_FALSE(RendererNeedsObjectLights(noMaterials, Camera::kRenderPathDeferredShading));
    EXPECT_FALSE(RendererNeedsObjectLights(noMaterials, Camera::kRenderPathLegacyDeferred));
}
} // namespace

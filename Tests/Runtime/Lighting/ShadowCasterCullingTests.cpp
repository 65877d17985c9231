/*
 * Checks which objects are kept as shadow casters, from the plane geometry up to the jobs that
 * apply it. The first tests call the plane, sphere, filter and job count functions directly with
 * values that can be worked out by hand. The fixture tests then run the whole path: nodes and
 * culled lights are set up by hand, shadowed lights are created from them, and jobs fill a list of
 * node indices per light and source. Those lists may be read only after the matching fence has
 * been synced. The last tests pin down which lights wait for the scene culling and which must not.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Core/Threads/JobQueue.h"
#include "Runtime/Lighting/ShadowCasterCulling.h"
#include "Tests/Runtime/Camera/FakeRenderer.h"
#include "Tests/Runtime/Lighting/LightingTestSupport.h"

namespace
{
// Keeps the camera parameters together with the cull data prepared from them, so a test can pass
// both around as one value.
struct CameraPlanes
{
    SceneCullingParameters camera;
    ShadowCullData data;
};

CameraPlanes HorizontalCamera()
{
    CameraPlanes result{LightTestCamera(), {}};
    result.camera.lodParameters.fieldOfView = 60.0f;
    PrepareShadowCasterCulling(nullptr, result.camera, result.data);
    return result;
}

// Runs the plane calculation with no excluded planes and the prepared shadow distance ratio. The
// light vector is the direction of travel for a directional light and the position for a point
// light. Only the first entries of planes, up to the returned count, may be read.
int CasterPlanes(const ShadowCullData& data, int lightType, const Vector3f& lightVector, Plane planes[10])
{
    return CalculateShadowCasterCullingPlanes(false, data.planes, data.clipToWorld, data.cullingPosition, lightType,
                                              lightVector, nullptr, 1.0f, data.shadowDistanceOverFar, planes);
}

// A point exactly on a plane counts as inside, and a count of 0 accepts every point, so callers
// check the count as well.
bool InsideAll(const Plane* planes, int count, const Vector3f& point)
{
    for (int i = 0; i < count; ++i)
    {
        if (planes[i].GetDistanceToPoint(point) < 0.0f)
            return false;
    }
    return true;
}

// The point at signed distance s from the frustum plane, starting from a point and moving along the
// plane's normal.
Vector3f AtPlaneDistance(const Plane& plane, const Vector3f& from, float s)
{
    // Works because the normal has unit length: a point at distance -1 asked for 0.5 moves 1.5
    // along the normal and lands on the wanted distance.
    return from + plane.normal * (s - plane.GetDistanceToPoint(from));
}
} // namespace

TEST(ShadowCasterPlanesTest, ASunStraightDownKeepsTheLitPlaneAndAddsSilhouetteEdgesOnly)
{
    const CameraPlanes view = HorizontalCamera();
    Plane planes[10];
    // The light travels against the bottom plane's inward normal, so that plane is kept. The top
    // plane is not among the five, which is why a caster 500 units up still passes.
    const int count = CasterPlanes(view.data, kCulledLightDirectional, Vector3f(0, -1, 0), planes);
    // The bottom plane, the edges it shares with left and right, and with the near and far planes.
    EXPECT_EQ(5, count);
    // Above the visible region, between it and the light: kept. Below the ground under the view, behind
    // the camera or beyond the shadow distance: culled.
    EXPECT_TRUE(InsideAll(planes, count, Vector3f(0, 500, 50)));
    EXPECT_FALSE(InsideAll(planes, count, Vector3f(0, -200, 50)));
    EXPECT_FALSE(InsideAll(planes, count, Vector3f(0, 10, -20)));
    EXPECT_FALSE(InsideAll(planes, count, Vector3f(0, 10, 200)));
}

TEST(ShadowCasterPlanesTest, ObliqueLightsNeverGiveMoreThanTenPlanes)
{
    const CameraPlanes view = HorizontalCamera();
    for (int i = 0; i < 64; ++i)
    {
        // The two angles step at different rates to spread the 64 directions around the sphere.
        // The vector built from them has unit length, since cos²a cos²b + sin²a cos²b + sin²b = 1.
        const float a = float(i) * 0.41f, b = float(i) * 0.23f;
        const Vector3f direction(std::cos(a) * std::cos(b), std::sin(b), std::sin(a) * std::cos(b));
        Plane planes[10];
        // Ten is also the size of the arrays callers pass in, so the limit checked here is what
        // keeps the results within them.
        const int count = CasterPlanes(view.data, kCulledLightDirectional, direction, planes);
        EXPECT_LE(count, 10) << i;
        EXPECT_GE(count, 1) << i;
        // The middle of the visible region always stays.
        EXPECT_TRUE(InsideAll(planes, count, Vector3f(0, 0, 50))) << i;
    }
}

TEST(ShadowCasterPlanesTest, APointLightInsideTheViewTakesTheSixPlanesAndNoEdges)
{
    const CameraPlanes view = HorizontalCamera();
    Plane planes[10];
    // An edge plane joins a plane that has the light on its inner side to one that does not. From
    // inside the view the light is on the inner side of all six, so there is nothing to join.
    EXPECT_EQ(6, CasterPlanes(view.data, kCulledLightPoint, Vector3f(0, 0, 20), planes));
    for (int i = 0; i < 6; ++i)
    {
        // Compared exactly: with the light well away from the planes, they must be copied without
        // being moved.
        EXPECT_EQ(view.data.planes[i].normal, planes[i].normal);
        EXPECT_EQ(view.data.planes[i].distance, planes[i].distance);
    }
}

TEST(ShadowCasterPlanesTest, ALightOnAPlaneMakesItUnusableForEdgesAndMovesItOntoTheLight)
{
    const CameraPlanes view = HorizontalCamera();
    const Plane& left = view.data.planes[0];
    const Vector3f behind(0, 0, -2);
    // Behind the camera and inside the left plane only: the left and far planes face the light, and
    // edges join them to the planes that do not (left with bottom, top and near; far with bottom, right
    // and top): 2 + 6.
    Plane planes[10];
    EXPECT_EQ(2 + 6, CasterPlanes(view.data, kCulledLightPoint, AtPlaneDistance(left, behind, 0.5f), planes));
    // On the left plane (within 0.01) the plane is kept but gives no edges: 2 + 3.
    EXPECT_EQ(2 + 3, CasterPlanes(view.data, kCulledLightPoint, AtPlaneDistance(left, behind, 0.005f), planes));
    // Just outside it: still kept, moved so that the light lies on it.
    const Vector3f light = AtPlaneDistance(left, behind, -0.005f);
    const int count = CasterPlanes(view.data, kCulledLightPoint, light, planes);
    EXPECT_EQ(2 + 3, count);
    // Unmoved, the plane would put the light at -0.005, far beyond the 1e-5 allowed, so this
    // passes only if the plane was shifted.
    EXPECT_NEAR(0.0f, planes[0].GetDistanceToPoint(light), 1e-5f);
}

TEST(ShadowCasterPlanesTest, ExcludedPlanesAreNeitherAddedNorEdges)
{
    const CameraPlanes view = HorizontalCamera();
    // Entry i belongs to frustum plane i, and 1 leaves it out. The light is inside the view, so
    // six planes less four gives 2. If an excluded plane were treated as facing away from the
    // light, edges to it would raise the count.
    const uint8_t excluded[6] = {1, 1, 1, 1, 0, 0};
    Plane planes[10];
    const int count =
        CalculateShadowCasterCullingPlanes(false, view.data.planes, view.data.clipToWorld, view.data.cullingPosition,
                                           kCulledLightPoint, Vector3f(0, 0, 20), excluded, 1.0f, 1.0f, planes);
    EXPECT_EQ(2, count);
}

TEST(ShadowSphereTest, TheShiftFollowsTheFieldOfView)
{
    struct Case
    {
        bool orthographic;
        float fieldOfView;
        float shift;
    };
    // The values fit 0.4 * (1 - fieldOfView / 180) with the angle held to 0..180: 60 gives 0.4 *
    // 2/3 = 0.2667. Unclamped, 200 would give a negative shift and -10 more than 0.4. An
    // orthographic camera takes the full 0.4 whatever its angle.
    const Case cases[] = {{false, 60.0f, 0.26666668f}, {false, 180.0f, 0.0f}, {false, 200.0f, 0.0f},
                          {false, -10.0f, 0.4f},       {true, 60.0f, 0.4f},   {false, 0.0f, 0.4f}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(c.shift, GetShadowSphereShift(c.orthographic, c.fieldOfView)) << c.fieldOfView;
}

TEST(ShadowSphereTest, StableFitGivesASphereAheadOfTheCameraAndCloseFitNone)
{
    // Marker values, so that the close-fit call can be seen to leave both outputs untouched when
    // it returns false.
    Vector3f center(7, 7, 7);
    float radius = -1.0f;
    EXPECT_FALSE(CalculateShadowSphere(0, false, 60.0f, Vector3f(1, 2, 3), Vector3f(0, 0, 1), 100.0f, center, radius));
    EXPECT_EQ(Vector3f(7, 7, 7), center);
    EXPECT_EQ(-1.0f, radius);
    ASSERT_TRUE(CalculateShadowSphere(1, false, 60.0f, Vector3f(1, 2, 3), Vector3f(0, 0, 1), 100.0f, center, radius));
    // The shift is 0.26667 * 100 = 26.667 along the view direction, and the radius is the rest,
    // 100 - 26.667 = 73.333. The sphere therefore still ends exactly at the shadow distance in
    // front of the camera.
    EXPECT_NEAR(3.0f + 26.666668f, center.z, 1e-4f);
    EXPECT_NEAR(73.333336f, radius, 1e-4f);
    // At 180 degrees the shift is 0, so the sphere is centred on the camera with the whole
    // distance as its radius.
    ASSERT_TRUE(CalculateShadowSphere(1, false, 180.0f, Vector3f(1, 2, 3), Vector3f(0, 0, 1), 100.0f, center, radius));
    EXPECT_EQ(Vector3f(1, 2, 3), center);
    EXPECT_EQ(100.0f, radius);
}

TEST(ShadowCasterTest, CastingModeLightmapsLayersAndCullDistances)
{
    FakeRenderer renderer;
    SceneNode node{};
    node.renderer = &renderer;
    node.layer = 3;
    ShadowCasterFilter filter{};
    filter.layerMask = 1u << 3;
    filter.farPlaneNormal = Vector3f(0, 0, -1); // camera at the origin looking along +z
    const AABB farBox(Vector3f(0, 0, 5000), Vector3f(1, 1, 1));
    // Cull distance 0 never rejects, however far.
    EXPECT_TRUE(PassesShadowCasterTest(node, farBox, filter));
    filter.layerCullDistances[3] = 100.0f;
    EXPECT_FALSE(PassesShadowCasterTest(node, farBox, filter));
    // The centre is past 100 but the near face is at 100.5 - 1 = 99.5; a box is rejected only when
    // it lies wholly beyond the distance.
    EXPECT_TRUE(PassesShadowCasterTest(node, AABB(Vector3f(0, 0, 100.5f), Vector3f(1, 1, 1)), filter));
    filter.sphericalLayerCulling = true;
    // The depth of 60 alone would pass. Measured from the camera, the centre is sqrt(90² + 60²) =
    // 108 away, too far even allowing for the box's size; the next box is at about 85.
    EXPECT_FALSE(PassesShadowCasterTest(node, AABB(Vector3f(0, 90, 60), Vector3f(1, 1, 1)), filter));
    EXPECT_TRUE(PassesShadowCasterTest(node, AABB(Vector3f(0, 60, 60), Vector3f(1, 1, 1)), filter));
    // Switches distance rejection off again, so the checks below depend on the layer, casting mode
    // and lightmap alone.
    filter.layerCullDistances[3] = 0.0f;

    filter.layerMask = 1u << 4;
    EXPECT_FALSE(PassesShadowCasterTest(node, farBox, filter)) << "a layer outside the mask";
    filter.layerMask = 1u << 3;
    renderer.SetShadowCastingMode(0);
    EXPECT_FALSE(PassesShadowCasterTest(node, farBox, filter)) << "casts no shadows";
    renderer.SetShadowCastingMode(3);
    EXPECT_TRUE(PassesShadowCasterTest(node, farBox, filter)) << "shadows only";
    renderer.SetLightmapIndexChecked(2, kStaticLightmap);
    filter.skipLightmapped = true;
    EXPECT_FALSE(PassesShadowCasterTest(node, farBox, filter)) << "lightmapped under a mixed light";
    // Index -1 means no lightmap. The skip flag is still set, so the caster passes because of the
    // index.
    renderer.SetLightmapIndexChecked(-1, kStaticLightmap);
    EXPECT_TRUE(PassesShadowCasterTest(node, farBox, filter));
}

TEST(ShadowCasterJobsTest, TenThousandNodesOnTwoWorkersTakeThreeJobs)
{
    // The job count depends on the queue, so it must exist for the next three checks and be gone
    // for the one after: the same 10000 nodes drop from 3 jobs to 1.
    CreateJobQueue(2);
    EXPECT_EQ(3, ShadowCasterJobCount(10000));
    EXPECT_EQ(1, ShadowCasterJobCount(4096));
    EXPECT_EQ(0, ShadowCasterJobCount(0));
    DestroyJobQueue();
    EXPECT_EQ(1, ShadowCasterJobCount(10000)) << "one job without worker threads";
    RendererCullData lists[kCullSourceCount] = {};
    EXPECT_EQ(0, CountNonEmptyNodeLists(lists));
    lists[1].count = 3;
    lists[4].count = 1;
    // Lists are counted, not nodes: 3 + 1 nodes in two lists give 2.
    EXPECT_EQ(2, CountNonEmptyNodeLists(lists));
}

namespace
{
// A camera's culling results with culled lights and nodes put in place by hand, so that the caster
// culling runs as the light culling would start it.
class CasterCullingTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // Some tests leave their queue for this to destroy and others destroy it themselves or
        // create none, hence the check. A queue left behind would give the next test worker
        // threads it did not ask for.
        if (JobQueueExists())
            DestroyJobQueue();
    }
    // Nodes are numbered in the order they are added, and these numbers are what the caster lists
    // contain. Nodes and bounds are parallel arrays and must grow together. Add all nodes before
    // culling: the culling is given pointers into both arrays, which a later addition could move.
    void AddNode(const Vector3f& position, uint8_t castShadows = 1, uint32_t layer = 0)
    {
        // Held through a pointer, so a renderer stays where it is when the vector grows and the
        // raw pointer in its node remains valid.
        m_Renderers.push_back(std::make_unique<FakeRenderer>(position, layer));
        m_Renderers.back()->SetShadowCastingMode(castShadows);
        SceneNode node{};
        node.renderer = m_Renderers.back().get();
        node.layer = layer;
        node.scratchIndex = -1;
        m_Nodes.push_back(node);
        m_Bounds.push_back(AABB(position, Vector3f(1, 1, 1)));
    }
    CulledLight Light(int type, const Vector3f& position, float range)
    {
        CulledLight light{};
        light.type = uint8_t(type);
        light.position = position;
        light.range = range;
        light.spotAngle = 60.0f;
        light.cullingMask = 0xFFFFFFFFu;
        light.castsShadows = light.shadowsOnScreen = light.hasShadowType = 1;
        // A translation without rotation leaves the light's axes equal to the world's, so
        // directional and spot lights shine along +z.
        light.worldToLocal.SetTranslate(position * -1.0f);
        return light;
    }
    // Culls the casters of the given lights; answers the sorted node indices each light kept.
    std::vector<std::vector<int>> CullCasters(const std::vector<CulledLight>& lights, CullResults& results)
    {
        // A reference into the results, so the parameters live as long as the results the jobs
        // write to.
        SceneCullingParameters& parameters = results.sceneCullParameters;
        parameters = LightTestCamera();
        parameters.renderingPath = 1;
        parameters.isForward = 1;
        // Must follow the camera setup, because the planes are derived from it.
        PrepareCullingPlanes(parameters);
        parameters.renderers[kCullSourceDynamicScene] = RendererCullData{m_Bounds.data(), m_Nodes.data(), m_Nodes.size()};
        for (const CulledLight& light : lights)
            results.culledLights.lights.push_back(light);
        // Room for the shadowed lights has to exist before they are created from the culled ones.
        results.shadowedLights.Reserve(lights.size());
        CreateShadowedLights(results.culledLights, results.shadowedLights, 0, lights.size());
        CullShadowCasters(parameters, results, 0, results.shadowedLights.size(), true);
        // The lists are filled by jobs, so reading them before this sync would race with the
        // writers.
        results.SyncFences();
        std::vector<std::vector<int>> kept;
        for (const ShadowedLight& shadowed : results.shadowedLights)
        {
            const IndexList& list = shadowed.casterLists[kCullSourceDynamicScene];
            // Copies the indices out, so the answer does not depend on how long the results live.
            kept.emplace_back(list.indices, list.indices + list.size);
        }
        return kept;
    }

    std::vector<std::unique_ptr<FakeRenderer>> m_Renderers;
    std::vector<SceneNode> m_Nodes;
    std::vector<AABB> m_Bounds;
};
} // namespace

TEST_F(CasterCullingTest, EachLightKeepsTheCastersThatCanShadowTheView)
{
    AddNode(Vector3f(0, 0, 20));       // 0: in view
    AddNode(Vector3f(0, 0, 20), 0);    // 1: does not cast
    AddNode(Vector3f(0, 40, 30));      // 2: above the view: shadows it under a sun from above
    AddNode(Vector3f(0, -300, 30));    // 3: far below the view
    AddNode(Vector3f(3, 0, 22));       // 4: near the point light
    AddNode(Vector3f(0, 0, -40));      // 5: behind the camera
    CullResults results;
    const auto kept = CullCasters({Light(kCulledLightDirectional, Vector3f(0, 0, 0), 0.0f),
                                   Light(kCulledLightPoint, Vector3f(0, 0, 20), 5.0f)},
                                  results);
    ASSERT_EQ(2u, kept.size());
    // The sun shines along +z from behind the camera: what lies before the shadow distance inside the
    // view's far rectangle, extruded back towards the sun, stays.
    EXPECT_EQ((std::vector<int>{0, 2, 4, 5}), kept[0]);
    // Node 4 is sqrt(3² + 2²) = 3.6 from the light, inside its range of 5. Node 2 is about 41 away
    // and node 5 is 60 away.
    EXPECT_EQ((std::vector<int>{0, 4}), kept[1]);
}

TEST_F(CasterCullingTest, WorkerCountsGiveTheSameListsOverManyRanges)
{
    for (int i = 0; i < 20000; ++i)
        AddNode(Vector3f(float(i % 200) - 100.0f, float(i % 13) - 6.0f, float(i / 200) * 2.0f - 20.0f), i % 5 != 0);
    std::vector<std::vector<int>> reference;
    for (int workers : {0, 2, 7})
    {
        if (workers > 0)
            CreateJobQueue(workers);
        CullResults results;
        const auto kept = CullCasters({Light(kCulledLightDirectional, Vector3f(0, 0, 0), 0.0f),
                                       Light(kCulledLightPoint, Vector3f(0, 0, 60), 30.0f),
                                       Light(kCulledLightSpot, Vector3f(0, 0, 10), 40.0f)},
                                      results);
        if (workers == 0)
        {
            reference = kept;
            EXPECT_GT(reference[0].size(), 1000u);
            EXPECT_GT(reference[1].size(), 10u);
            EXPECT_GT(reference[2].size(), 10u);
            EXPECT_TRUE(std::is_sorted(reference[0].begin(), reference[0].end()));
        }
        else
        {
            EXPECT_EQ(reference, kept) << workers;
        }
        if (workers > 0)
            DestroyJobQueue();
    }
}

TEST_F(CasterCullingTest, LocalLightsWaitForTheSceneCullingAndVertexLitCullsNothing)
{
    CreateJobQueue(2);
    for (int i = 0; i < 3; ++i)
        AddNode(Vector3f(float(i), 0, 20), 0);
    // The scene culling (still running) is what settles which renderers cast: a point light's jobs must
    // only look once it has finished.
    static std::atomic<FakeRenderer**> s_Renderers{nullptr};
    std::vector<FakeRenderer*> renderers;
    for (auto& renderer : m_Renderers)
        renderers.push_back(renderer.get());
    renderers.push_back(nullptr);
    s_Renderers = renderers.data();
    CullResults results;
    ScheduleJob(results.rendererCullingFence, [](void*) {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        for (FakeRenderer** r = s_Renderers.load(); *r != nullptr; ++r)
            (*r)->SetShadowCastingMode(1);
    }, nullptr);
    const auto kept = CullCasters({Light(kCulledLightPoint, Vector3f(0, 0, 20), 5.0f)}, results);
    EXPECT_EQ((std::vector<int>{0, 1, 2}), kept[0]);

    CullResults vertexLit;
    vertexLit.sceneCullParameters.renderingPath = 0;
    vertexLit.culledLights.lights.push_back(Light(kCulledLightPoint, Vector3f(0, 0, 20), 5.0f));
    vertexLit.shadowedLights.Reserve(1);
    CreateShadowedLights(vertexLit.culledLights, vertexLit.shadowedLights, 0, 1);
    CullShadowCasters(vertexLit.sceneCullParameters, vertexLit, 0, 1, false);
    EXPECT_EQ(nullptr, vertexLit.shadowedLights[0].casterLists[kCullSourceDynamicScene].indices);
}

TEST_F(CasterCullingTest, ADirectionalLightsJobsDoNotWaitForTheSceneCulling)
{
    CreateJobQueue(2);
    AddNode(Vector3f(0, 0, 20));
    // The scene culling runs until the sun's casters are known (or gives up after two seconds): the sun's
    // jobs must finish without it.
    static std::atomic<bool> s_SunDone{false};
    static std::atomic<bool> s_GaveUp{false};
    s_SunDone = false;
    s_GaveUp = false;
    CullResults results;
    ScheduleJob(results.rendererCullingFence, [](void*) {
        const auto start = std::chrono::steady_clock::now();
        while (!s_SunDone)
        {
            if (std::chrono::steady_clock::now() - start > std::chrono::seconds(2))
            {
                s_GaveUp = true;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }, nullptr);
    SceneCullingParameters& parameters = results.sceneCullParameters;
    parameters = LightTestCamera();
    parameters.renderingPath = 1;
    PrepareCullingPlanes(parameters);
    parameters.renderers[kCullSourceDynamicScene] = RendererCullData{m_Bounds.data(), m_Nodes.data(), m_Nodes.size()};
    results.culledLights.lights.push_back(Light(kCulledLightDirectional, Vector3f(0, 0, 0), 0.0f));
    results.shadowedLights.Reserve(1);
    CreateShadowedLights(results.culledLights, results.shadowedLights, 0, 1);
    CullShadowCasters(parameters, results, 0, 1, true);
    SyncFence(results.shadowedLights[0].casterFence);
    s_SunDone = true;
    SyncFence(results.rendererCullingFence);
    EXPECT_FALSE(s_GaveUp);
    EXPECT_EQ(1, results.shadowedLights[0].casterLists[kCullSourceDynamicScene].size);
}
